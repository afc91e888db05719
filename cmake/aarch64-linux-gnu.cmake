# Cross build for Linux on aarch64 with Debian's cross compiler
# (g++-aarch64-linux-gnu), tests under qemu-user (qemu-user: qemu-aarch64).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VANTOR_TRIPLE aarch64-linux-gnu)
set(VANTOR_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
