#!/usr/bin/env bash
# Compiles the Windows backend of the platform layer with the mingw-w64
# cross compiler, warnings as errors, to catch breakage without a full
# Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=${CXX_WIN32:-i686-w64-mingw32-g++}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for source in platform/*-win32.cpp platform/faults.cpp; do
  echo "$CXX $source"
  "$CXX" -std=c++17 -Wall -Wextra -Werror -I. -c "$source" -o "$out/$(basename "$source").o"
done
