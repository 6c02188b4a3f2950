# Cross-compiling for 64-bit Windows with Debian's mingw-w64, the POSIX-threads variant of GCC (whose C++
# library has std::thread, std::mutex and the rest on top of winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESPERINE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESPERINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESPERINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESPERINE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VESPERINE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VESPERINE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the target's own root (and from any prefix a build names, as SDL's); the
# build machine's programs stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/${VESPERINE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
