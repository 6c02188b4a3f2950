# The capture for another Linux architecture (cmake/aarch64-linux.cmake): the show's code compiled for it, the
# content made by a native build's generators and embedded as it is, as the web build does. No SDL library: the
# capture links none, and the show's code takes only SDL's types, from the build machine's headers.
set(VESPERINE_CONTENT_DIR "" CACHE PATH "The content folder of a native build (module.mod, clip0.bin, ...)")
if(NOT EXISTS ${VESPERINE_CONTENT_DIR}/module.mod)
    message(FATAL_ERROR "VESPERINE_CONTENT_DIR must name a native build's content folder (build/content)")
endif()
set(VESPERINE_CROSS_LINUX ON)
set(VESPERINE_TESTS OFF)
set(VESPERINE_BENCH OFF)

add_library(PkgConfig::SDL INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL SYSTEM INTERFACE /usr/include/SDL)
add_library(vesperine_sdl_headers INTERFACE)
target_include_directories(vesperine_sdl_headers SYSTEM INTERFACE /usr/include/SDL)
