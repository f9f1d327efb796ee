#!/usr/bin/env bash
# Installs the Debian packages that `make test` needs, when they are missing.
# The Windows build needs the mingw-w64 cross compiler, its tests Wine with
# its 32-bit loader (wine32, a package of the i386 architecture) and the
# locale sources that localedef makes ja_JP from (locales); the fuzz
# target needs clang and its sanitizer and libFuzzer runtimes; the raw image
# converter's self-test reads its images back with bchunk; the patch tests
# apply patches with xdelta3 and compare checksums with crc32
# (libarchive-zip-perl), the disc map is rendered by rsvg-convert, and the
# killed-run tests stop the program at a chosen call with strace.
#   install-deps.sh          what `make test` needs
#   install-deps.sh bench    what `make bench` needs besides the build
set -euo pipefail

case ${1:-test} in
  test)
    packages=(cmake g++ libgtest-dev googletest genisoimage xorriso python3 python3-pycdlib
      7zip udftools bchunk xdelta3 libarchive-zip-perl librsvg2-bin strace g++-mingw-w64-i686 wine
      wine32:i386 locales clang libclang-rt-14-dev)
    ;;
  bench)
    packages=(hyperfine time genisoimage python3 python3-pycdlib)
    ;;
  *)
    echo "usage: $0 [test|bench]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for p in "${missing[@]}"; do
  if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture"
    dpkg --add-architecture i386
    break
  fi
done
apt-get update -qq
apt-get install -y -qq "${missing[@]}" </dev/null
