# The Linux release build (cmake/release-linux-*.cmake, by scripts/build-linux.sh). SDL 1.2 is sdl12-compat
# over SDL2, both built from third_party/ into VESPERINE_SDL_PREFIX and shipped beside the programs; the
# content generators are native build-time tools, so the files they wrote into a native build are embedded as
# they are.
set(VESPERINE_CONTENT_DIR "" CACHE PATH "The content folder of a native build (module.mod, clip0.bin, ...)")
if(NOT EXISTS ${VESPERINE_CONTENT_DIR}/module.mod)
    message(FATAL_ERROR "VESPERINE_CONTENT_DIR must name a native build's content folder (build/content)")
endif()
set(VESPERINE_SDL_PREFIX "" CACHE PATH "Where SDL2 and sdl12-compat for this release are installed")
if(NOT EXISTS ${VESPERINE_SDL_PREFIX}/lib/libSDL-1.2.so.0)
    message(FATAL_ERROR "VESPERINE_SDL_PREFIX must name the installed SDL for the release (scripts/build-linux.sh)")
endif()
set(VESPERINE_TESTS OFF)
set(VESPERINE_BENCH OFF)

add_library(PkgConfig::SDL SHARED IMPORTED)
set_target_properties(PkgConfig::SDL PROPERTIES
    IMPORTED_LOCATION ${VESPERINE_SDL_PREFIX}/lib/libSDL-1.2.so.0
    IMPORTED_SONAME libSDL-1.2.so.0)
target_include_directories(PkgConfig::SDL INTERFACE ${VESPERINE_SDL_PREFIX}/include/SDL)
target_compile_definitions(PkgConfig::SDL INTERFACE _REENTRANT)
add_library(vesperine_sdl_headers INTERFACE)
target_include_directories(vesperine_sdl_headers SYSTEM INTERFACE ${VESPERINE_SDL_PREFIX}/include/SDL)

# The programs find SDL beside themselves, wherever the folder is unpacked; the C++ runtime is linked in and
# libgcc_s comes from the system, as the C library does; no symbols, and no path of the machine that built
# them, so that the same sources give the same release, byte for byte.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN")
add_link_options(-static-libstdc++ -s)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
