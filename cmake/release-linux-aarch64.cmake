# Toolchain file: the Linux release for 64-bit ARM, compiled by Debian's cross compiler (g++-aarch64-linux-gnu)
# against a Debian 11 root for arm64 (CMAKE_SYSROOT, made by scripts/debian-root), so that it runs on glibc 2.31
# and later. scripts/build-linux.sh drives it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(VESPERINE_LINUX_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/release-linux-sysroot.cmake)
