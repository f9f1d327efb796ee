#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own
# build directory. The catalogue scan: replays every input of
# fuzz/regressions/, then fuzzes for the given number of seconds from the
# seeds of fuzz/corpus/. The StringExp call sequences: fuzzed as long again,
# from nothing.
#   fuzz/run.sh BUILD_DIR SECONDS
# New inputs go to BUILD_DIR/corpus (BUILD_DIR/string-exp-corpus); a failing
# input is kept as BUILD_DIR/artifacts/crash-* (or timeout-*, oom-*,
# leak-*): copy a catalogue input into fuzz/regressions/ once it is
# understood.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${2:-300}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DDISCGRAFT_FUZZ=ON -DDISCGRAFT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target catalogue_fuzz string_exp_fuzz

fuzzer=$build/catalogue_fuzz
options=(-timeout=10 -rss_limit_mb=2048)

regressions=()
for input in fuzz/regressions/*; do
  case $input in
    *.md | "fuzz/regressions/*") ;;
    *) regressions+=("$input") ;;
  esac
done
if [ ${#regressions[@]} -gt 0 ]; then
  echo "Replaying ${#regressions[@]} regression inputs"
  "$fuzzer" "${options[@]}" "${regressions[@]}" 2>"$build/regressions.log" || {
    cat "$build/regressions.log" >&2
    exit 1
  }
fi

mkdir -p "$build/corpus" "$build/artifacts"
echo "Fuzzing the catalogue scan for $seconds s"
if ! "$fuzzer" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/corpus" fuzz/corpus 2>"$build/fuzz.log"; then
  tail -n 60 "$build/fuzz.log" >&2
  echo "The fuzz target failed; the input is in $build/artifacts/" >&2
  exit 1
fi
grep '^stat::' "$build/fuzz.log" || true

mkdir -p "$build/string-exp-corpus"
echo "Fuzzing the StringExp call sequences for $seconds s"
if ! "$build/string_exp_fuzz" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/string-exp-corpus" 2>"$build/string-exp-fuzz.log"; then
  tail -n 60 "$build/string-exp-fuzz.log" >&2
  echo "The StringExp fuzz target failed; the input is in $build/artifacts/" >&2
  exit 1
fi
grep '^stat::' "$build/string-exp-fuzz.log" || true
