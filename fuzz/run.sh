#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own
# build directory. The catalogue scan: replays every input of
# fuzz/regressions/, then fuzzes for the given number of seconds from the
# seeds of fuzz/corpus/. The StringExp call sequences: fuzzed as long again,
# from nothing. Then the image map, the cue sheets, the UDF walk and the
# names: each replays fuzz/regressions/TARGET/ and fuzzes from
# fuzz/seeds/TARGET/ for a twelfth of that time (at least 5 s).
#   fuzz/run.sh BUILD_DIR SECONDS
# New inputs go to BUILD_DIR/corpus (BUILD_DIR/string-exp-corpus,
# BUILD_DIR/TARGET-corpus); a failing input is kept as
# BUILD_DIR/artifacts/crash-* (or timeout-*, oom-*, leak-*): copy it into
# fuzz/regressions/ (fuzz/regressions/TARGET/) once it is understood.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${2:-300}
short=$((seconds / 12 > 5 ? seconds / 12 : 5))
targets=(image_map cue_sheet udf unicode_text)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DDISCGRAFT_FUZZ=ON -DDISCGRAFT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target catalogue_fuzz string_exp_fuzz \
  "${targets[@]/%/_fuzz}"

options=(-timeout=10 -rss_limit_mb=2048)

# Replays the files (not the folders, nor the notes) of a folder of regressions.
replay() {
  local fuzzer=$1 folder=$2 log=$3
  local inputs=() input
  for input in "$folder"/*; do
    if [ -f "$input" ] && [[ $input != *.md ]]; then
      inputs+=("$input")
    fi
  done
  if [ ${#inputs[@]} -gt 0 ]; then
    echo "Replaying ${#inputs[@]} regression inputs of $(basename "$fuzzer")"
    "$fuzzer" "${options[@]}" "${inputs[@]}" 2>"$log" || {
      cat "$log" >&2
      exit 1
    }
  fi
}

# Fuzzes for the given seconds from the corpus folders given.
fuzz() {
  local fuzzer=$1 what=$2 time=$3 log=$4
  shift 4
  echo "Fuzzing $what for $time s"
  if ! "$fuzzer" "${options[@]}" -max_total_time="$time" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/" "$@" 2>"$log"; then
    tail -n 60 "$log" >&2
    echo "The fuzz target $(basename "$fuzzer") failed; the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep '^stat::' "$log" || true
}

mkdir -p "$build/corpus" "$build/artifacts" "$build/string-exp-corpus"
replay "$build/catalogue_fuzz" fuzz/regressions "$build/regressions.log"
fuzz "$build/catalogue_fuzz" "the catalogue scan" "$seconds" "$build/fuzz.log" \
  "$build/corpus" fuzz/corpus
fuzz "$build/string_exp_fuzz" "the StringExp call sequences" "$seconds" \
  "$build/string-exp-fuzz.log" "$build/string-exp-corpus"
for target in "${targets[@]}"; do
  mkdir -p "$build/$target-corpus"
  replay "$build/${target}_fuzz" "fuzz/regressions/$target" "$build/$target-regressions.log"
  fuzz "$build/${target}_fuzz" "$target" "$short" "$build/$target-fuzz.log" \
    "$build/$target-corpus" "fuzz/seeds/$target"
done
