# What the Debian cross toolchain files share: the cross compiler for
# VANTOR_TRIPLE (Debian: g++-<triple with dashes>), the target's libraries
# and headers below /usr/<triple>, and qemu-user to run what is built there,
# the unit tests' discovery included. Sets VANTOR_QEMU, or leaves it unset
# where qemu-user is not installed (the tests then say so).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VANTOR_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VANTOR_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTOR_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VANTOR_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(VANTOR_QEMU)
  # -L: where the emulated program's dynamic loader and libraries are.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_QEMU} -L /usr/${VANTOR_TRIPLE})
endif()

# What the Debian package depends on, which dpkg-shlibdeps cannot work out
# from the target's libraries here: what it gives the native build with the
# same release's compiler and C library (GCC 12, glibc 2.36), whose symbol
# versions are the same on these processors.
set(VANTOR_DEB_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 10.2)")
