#!/usr/bin/env bash
# Makes a sample PlayStation 2 image and a patch folder in demo/, runs the
# program on them from inside demo/ and shows log.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf demo
python3 tools/make-demo.py demo
cd demo
echo "\$ discgraft sample.iso patch"
status=0
../build/discgraft sample.iso patch </dev/null || status=$?
echo
echo
echo "Exit status: $status"
if [ -f log.txt ]; then
  echo "--- log.txt ---"
  tr -d '\r' <log.txt
fi
exit "$status"
