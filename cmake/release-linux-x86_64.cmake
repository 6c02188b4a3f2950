# Toolchain file: the Linux release for x86-64, compiled by the build machine's GCC against a Debian 11 root
# (CMAKE_SYSROOT, made by scripts/debian-root), so that it runs on glibc 2.31 and later. scripts/build-linux.sh
# drives it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(VESPERINE_LINUX_TRIPLE x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/release-linux-sysroot.cmake)
