#!/bin/sh
# The whole test suite: the native build, the same under the sanitizers, a
# bounded fuzzing run, then the Windows build under Wine.
# Where the cross tools are missing the Windows part is skipped, saying so.
set -e
cd "$(dirname "$0")/.."

cmake --workflow --preset test
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz

missing=
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$missing g++-mingw-w64-x86-64"
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing googletest"
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || missing="$missing wine64"
if [ -n "$missing" ]; then
  echo "*** Windows tests SKIPPED: not installed:$missing (apt-get install$missing)" >&2
  exit 0
fi
cmake --workflow --preset test-windows
