#!/usr/bin/env bash
# Builds nothing: runs the program from build/ and shows what it prints.
set -euo pipefail
./build/discgraft </dev/null || true
echo
