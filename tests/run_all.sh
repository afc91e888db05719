#!/bin/sh
# The whole test suite: the native build, the same under the sanitizers, the
# tests of the worker threads under ThreadSanitizer, a
# bounded fuzzing run, the Windows build under Wine, then the Linux builds for
# aarch64 and for s390x (big-endian) under qemu-user, each the steps of the
# CMake workflow of that name. Each part's output goes to
# build/<part>.log; the terminal gets what failed, one line per part, each
# skipped case with its reason and a total.
#     tests/run_all.sh            run it all; the status is 1 if anything failed
#     tests/run_all.sh --install  install the Debian packages it needs first, then run it all
#     tests/run_all.sh --missing  print the packages it needs that are not installed
set -u
cd "$(dirname "$0")/.."

# The architectures whose libraries the cross builds link, and their triples.
foreign_architectures="arm64 s390x"
triple_of() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
  esac
}

# What the parts need beyond the program's own build: <package> <check...>.
need() {
  package=$1
  shift
  "$@" >/dev/null 2>&1 || missing="$missing $package"
}
find_missing() {
  missing=
  need cmake command -v cmake
  need make command -v make
  need g++ command -v g++
  need clang-format command -v clang-format
  need python3 test -x /usr/bin/python3
  need libgtest-dev test -f /usr/include/gtest/gtest.h
  need python3-mido /usr/bin/python3 -c 'import mido'
  need midicsv command -v midicsv
  need bchunk command -v bchunk
  need bindfs command -v bindfs
  need dpkg-dev command -v dpkg-shlibdeps
  need file command -v file
  need lintian command -v lintian
  need clang command -v clang++
  need libclang-rt-dev sh -c 'ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a'
  need g++-mingw-w64-x86-64 command -v x86_64-w64-mingw32-g++-posix
  need binutils-mingw-w64-x86-64 command -v x86_64-w64-mingw32-windres
  need googletest test -f /usr/src/googletest/CMakeLists.txt
  need wine64 sh -c '[ -x /usr/lib/wine/wine64 ] || command -v wine64'
  need locales test -f /usr/share/i18n/locales/ja_JP
  need qemu-user sh -c 'command -v qemu-aarch64 && command -v qemu-s390x'
  need g++-aarch64-linux-gnu command -v aarch64-linux-gnu-g++
  need g++-s390x-linux-gnu command -v s390x-linux-gnu-g++
  need zlib1g-dev test -f /usr/lib/x86_64-linux-gnu/libz.so
  need libz-mingw-w64-dev test -f /usr/x86_64-w64-mingw32/lib/libz.a
  need liblzma-dev test -f /usr/lib/x86_64-linux-gnu/liblzma.so
  need libflac-dev test -f /usr/lib/x86_64-linux-gnu/libFLAC.so
  need mame-tools command -v chdman
  need zip command -v zip
  need flac command -v flac
  # The other processors' own libraries, from Debian's packages of their
  # architecture (see install_missing).
  for arch in $foreign_architectures; do
    triple=$(triple_of "$arch")
    need "zlib1g-dev:$arch" test -f "/usr/lib/$triple/libz.so"
    need "liblzma-dev:$arch" test -f "/usr/lib/$triple/liblzma.so"
    need "libflac-dev:$arch" test -f "/usr/lib/$triple/libFLAC.so"
  done
}
find_missing

# Installs what find_missing found missing: the host's packages, then those
# of the other architectures (zlib1g-dev:arm64 ...), for which dpkg must know
# the architecture. The release's security archive carries no s390x, and a
# package built for several architectures must have one version on all of
# them, so the other architectures' packages, and what they share with the
# host's (linux-libc-dev, which their libc6-dev needs), come from the release
# itself.
install_missing() {
  host='' foreign=''
  for package in $missing; do
    case $package in
      *:*) foreign="$foreign $package" ;;
      *) host="$host $package" ;;
    esac
  done
  if [ -n "$foreign" ]; then
    for arch in $foreign_architectures; do
      $as_root dpkg --add-architecture "$arch" || return 1
    done
  fi
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # shellcheck disable=SC2086 # one word per package
  $as_root apt-get update &&
    { [ -z "$host" ] || $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y $host; } &&
    { [ -z "$foreign" ] ||
        $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
                 --allow-downgrades -t "$release" "linux-libc-dev/$release" $foreign; }
}

case "${1:-}" in
  --missing)
    echo $missing
    exit 0
    ;;
  --install)
    if [ -n "$missing" ]; then
      echo "tests/run_all.sh: installing:$missing"
      # As root, or through sudo for anyone else.
      as_root=
      [ "$(id -u)" -eq 0 ] || as_root=sudo
      install_missing || exit 1
      # What is still missing is reported below.
      find_missing
    fi
    ;;
  "") ;;
  *)
    echo "usage: tests/run_all.sh [--install | --missing]" >&2
    exit 2
    ;;
esac
if [ -n "$missing" ]; then
  echo "tests/run_all.sh: not installed:$missing" >&2
  echo "Install them first: tests/run_all.sh --install (or apt-get install$missing," \
       "after dpkg --add-architecture for each :architecture)" >&2
  exit 1
fi

mkdir -p build
# run_part <part> <preset>: configure, build and test, leaving
# build/<part>.log, build/<part>.junit.xml and build/<part>.status.
run_part() {
  out=build/$1
  rm -f "$out.junit.xml"
  echo "$1: configure, build and test (output in $out.log)"
  {
    cmake --preset "$2" && cmake --build --preset "$2" &&
      ctest --preset "$2" --output-junit "$PWD/$out.junit.xml" \
            --test-output-size-passed 1048576 --test-output-size-failed 1048576
  } >"$out.log" 2>&1
  echo $? >"$out.status"
}

run_part test werror
run_part sanitize sanitize
run_part tsan tsan
run_part fuzz fuzz
run_part test-windows windows
run_part test-aarch64 aarch64
run_part test-s390x s390x
exec /usr/bin/python3 tests/summarize.py build test sanitize tsan fuzz test-windows test-aarch64 test-s390x
