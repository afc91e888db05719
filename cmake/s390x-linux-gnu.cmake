# Cross build for Linux on s390x (64-bit, big-endian) with Debian's cross compiler
# (g++-s390x-linux-gnu), tests under qemu-user (qemu-user: qemu-s390x).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VANTOR_TRIPLE s390x-linux-gnu)
set(VANTOR_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
