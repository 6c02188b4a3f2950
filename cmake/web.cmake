# The WebAssembly build (emcmake, into build-web/ by scripts/build-web.sh). The content generators are native
# build-time tools: the files they wrote into a native build are embedded as they are.
set(VESPERINE_CONTENT_DIR "" CACHE PATH "The content folder of a native build (module.mod, clip0.bin, ...)")
if(NOT EXISTS ${VESPERINE_CONTENT_DIR}/module.mod)
    message(FATAL_ERROR "VESPERINE_CONTENT_DIR must name a native build's content folder (build/content)")
endif()
set(VESPERINE_TESTS OFF)
set(VESPERINE_BENCH OFF)
# WebAssembly's 128-bit vectors, for the mixer's vector path: in every current Chromium, Firefox and Safari,
# and in node.
target_compile_options(vesperine_options INTERFACE -msimd128)

# Emscripten's own SDL 1.2 over a canvas and Web Audio, under the name the native build gets from pkg-config.
add_library(PkgConfig::SDL INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL INTERFACE ${EMSCRIPTEN_SYSROOT}/include/SDL)

# Programs that run under node get the machine's real files (NODERAWFS) and no size limit on memory. Their
# WebAssembly is read from the file and compiled at once: the loader's asynchronous way would hand the file's
# path to node's fetch, which takes URLs only.
set(VESPERINE_NODE_LINK_OPTIONS -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node
    -sWASM_ASYNC_COMPILATION=0)
# The same headers for code that uses SDL's types but never calls it.
add_library(vesperine_sdl_headers INTERFACE)
target_include_directories(vesperine_sdl_headers INTERFACE ${EMSCRIPTEN_SYSROOT}/include/SDL)
