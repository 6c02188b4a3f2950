# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake, by scripts/build-windows.sh). SDL 1.2
# is sdl12-compat over SDL2, both built from third_party/ into VESPERINE_SDL_PREFIX; the content generators
# are native build-time tools, so the files they wrote into a native build are embedded as they are.
set(VESPERINE_CONTENT_DIR "" CACHE PATH "The content folder of a native build (module.mod, clip0.bin, ...)")
if(NOT EXISTS ${VESPERINE_CONTENT_DIR}/module.mod)
    message(FATAL_ERROR "VESPERINE_CONTENT_DIR must name a native build's content folder (build/content)")
endif()
set(VESPERINE_SDL_PREFIX "" CACHE PATH "Where SDL2 and sdl12-compat for Windows are installed")
if(NOT EXISTS ${VESPERINE_SDL_PREFIX}/lib/libSDL.dll.a)
    message(FATAL_ERROR "VESPERINE_SDL_PREFIX must name the installed SDL for Windows (scripts/build-windows.sh)")
endif()
set(VESPERINE_TESTS OFF)
set(VESPERINE_BENCH OFF)

# SDL 1.2's API from sdl12-compat, under the name the native build gets from pkg-config. The programs start at
# their own main, without SDLmain, which would send stdout and stderr to files beside the program.
add_library(PkgConfig::SDL SHARED IMPORTED)
set_target_properties(PkgConfig::SDL PROPERTIES
    IMPORTED_IMPLIB ${VESPERINE_SDL_PREFIX}/lib/libSDL.dll.a
    IMPORTED_LOCATION ${VESPERINE_SDL_PREFIX}/bin/SDL.dll)
target_include_directories(PkgConfig::SDL INTERFACE ${VESPERINE_SDL_PREFIX}/include/SDL)
add_library(vesperine_sdl_headers INTERFACE)
target_include_directories(vesperine_sdl_headers SYSTEM INTERFACE ${VESPERINE_SDL_PREFIX}/include/SDL)

# No DLLs beyond SDL's: the C++ and GCC runtimes and winpthreads linked into each program, which ship
# without their symbols, and without the link's time in their headers, so that the same sources give the
# same release, byte for byte.
add_link_options(-static -s -Wl,--no-insert-timestamp)

# GCC for Windows keeps the stack aligned to 16 bytes only, yet spills 32-byte AVX registers with aligned moves,
# which fault on an address that is not a multiple of 32: the assembler makes every aligned vector move an
# unaligned one, which is as fast on an aligned address and never faults.
add_compile_options(-Wa,-muse-unaligned-vector-move)
