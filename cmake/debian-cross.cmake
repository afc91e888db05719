# What the Debian cross toolchain files share: the cross compiler for
# VANTOR_TRIPLE (Debian: g++-<triple with dashes>) and Debian's name for its
# architecture, VANTOR_DEBIAN_ARCHITECTURE, the target's libraries and
# headers, and qemu-user to run what is built there,
# the unit tests' discovery included. Sets VANTOR_QEMU, or leaves it unset
# where qemu-user is not installed (the tests then say so).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VANTOR_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VANTOR_TRIPLE}-g++)

# The target's libraries are found where its compiler keeps them and where
# Debian's multiarch packages of its architecture put them (zlib1g-dev:arm64:
# /usr/lib/aarch64-linux-gnu, headers in /usr/include, shared by every
# architecture); only there, so never the host's in /usr/lib/x86_64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/${VANTOR_TRIPLE} /usr/lib/${VANTOR_TRIPLE} /usr/include)
set(CMAKE_LIBRARY_PATH /usr/lib/${VANTOR_TRIPLE})
set(CMAKE_INCLUDE_PATH /usr/include/${VANTOR_TRIPLE} /usr/include)
# pkg-config too reads only the target's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VANTOR_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(VANTOR_ZLIB_PACKAGE zlib1g-dev:${VANTOR_DEBIAN_ARCHITECTURE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VANTOR_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(VANTOR_QEMU)
  # -L: where the emulated program's dynamic loader and libraries are. The
  # loader there belongs to the cross compiler's C library, which must come
  # first (LD_LIBRARY_PATH): the target's multiarch packages bring a C library
  # of another build to /lib/<triple> (libc6:s390x, with zlib1g-dev:s390x),
  # and a loader with another build's C library crashes. What the cross
  # compiler lacks, zlib, comes from there.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_QEMU} -L /usr/${VANTOR_TRIPLE}
      -E LD_LIBRARY_PATH=/usr/${VANTOR_TRIPLE}/lib)
endif()

# What the Debian package depends on, which dpkg-shlibdeps cannot work out
# from the target's libraries here: what it gives the native build with the
# same release's compiler, C library and zlib (GCC 12, glibc 2.36, zlib
# 1.2.13), whose symbol versions are the same on these processors; with the
# C++ runtime linked in, the C library and zlib alone.
if(VANTOR_STATIC_RUNTIME)
  set(VANTOR_DEB_DEPENDS "libc6 (>= 2.34), zlib1g (>= 1:1.2.11.dfsg)")
else()
  set(VANTOR_DEB_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 10.2), zlib1g (>= 1:1.2.11.dfsg)")
endif()
