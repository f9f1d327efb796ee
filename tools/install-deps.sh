#!/usr/bin/env bash
# Installs the Debian packages that `make test` needs, when they are missing.
set -euo pipefail

packages=(cmake g++ libgtest-dev googletest genisoimage xorriso python3 python3-pycdlib)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" </dev/null
