# The part the Linux release's toolchain files share: headers and libraries from the root in CMAKE_SYSROOT, the
# compiler's own (its C++ headers, libstdc++ and libgcc) from the build machine.
if(NOT CMAKE_SYSROOT OR NOT EXISTS ${CMAKE_SYSROOT}/usr/lib/${VESPERINE_LINUX_TRIPLE}/crt1.o)
    message(FATAL_ERROR "CMAKE_SYSROOT must name a Debian root for ${VESPERINE_LINUX_TRIPLE} (scripts/debian-root)")
endif()
set(VESPERINE_LINUX_RELEASE ON)

# The build machine's GCC looks for the C library's start files and libraries in its own folders, which are
# the build machine's, before the root's: -B puts the root's first.
set(root_libraries "-B${CMAKE_SYSROOT}/usr/lib/${VESPERINE_LINUX_TRIPLE}/")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${root_libraries})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${root_libraries})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${root_libraries})

set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (SDL's build asks it for X11, Wayland and the sound libraries) reads the root's files only.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    ${CMAKE_SYSROOT}/usr/lib/${VESPERINE_LINUX_TRIPLE}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
