# The Debian package of a Linux build: named vantor_<version>_<architecture>.deb
# for the architecture of the processor built for, its dependencies read from
# the binary by dpkg-shlibdeps. A cross build, whose libraries dpkg-shlibdeps
# cannot see, takes them from VANTOR_DEB_DEPENDS, which its toolchain file sets
# (cmake/debian-cross.cmake); without it the build makes no Debian package.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# Debian's name for the processor built for.
set(architecture "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(architecture amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(architecture arm64)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
  set(architecture s390x)
endif()

if(CMAKE_CROSSCOMPILING)
  if(NOT architecture OR NOT VANTOR_DEB_DEPENDS)
    message(STATUS "Debian package left out: no Debian architecture or fixed dependencies"
                   " for a cross build for ${CMAKE_SYSTEM_PROCESSOR}")
    return()
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VANTOR_DEB_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Natively, a processor without a name here takes the system's (dpkg --print-architecture).
if(architecture)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${architecture})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
list(APPEND CPACK_GENERATOR DEB)
