#!/usr/bin/env bash
# Runs every libFuzzer target of fuzz/ (or the ones named) for N seconds each
# and reports executions and findings per target. Builds the clang build in
# build-fuzz/ first when needed.
#
# usage: tools/fuzz.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [-n] [TARGET...]
#   -t  seconds per target (default 10)
#   -j  targets run at the same time (default 1)
#   -b  build folder of the fuzzing build (default build-fuzz)
#   -n  run the targets as built, without building them first
# Findings (crashes, leaks, timeouts, running out of memory) are written to
# <build>/fuzz-findings/<target>/ beside the inputs slower than 10 s
# ("slow-unit-*", not counted); a target's new
# corpus entries stay in <build>/fuzz-corpus/<target>/ (the seeds in
# fuzz/corpus/ are not changed). Exit status 1 when any target found a fault.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=10
parallel=1
build="$root/build-fuzz"
no_build=
while getopts "t:j:b:nh" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    b) build=$OPTARG ;;
    n) no_build=1 ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

cc=${CC:-clang-19}
cxx=${CXX:-clang++-19}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz.sh: $cxx not found (install the packages of tools/deps/fuzz.test.debian)" >&2
  exit 2
fi
if [ ! -f "$build/build.ninja" ]; then
  CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -G Ninja -DQUELVARA_FUZZ=ON -DQUELVARA_TESTS=OFF \
    -DQUELVARA_BENCH=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O2 >/dev/null
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^quelvara_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt")
fi
[ -n "$no_build" ] || cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/#/fuzz_}" >/dev/null

run_one() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target"
  local findings="$build/fuzz-findings/$target"
  local log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # The checked-in seeds, and those the configure step makes from files kept
  # elsewhere in the tree (fuzz/CMakeLists.txt).
  local seeds=() folder
  for folder in "$root/fuzz/corpus/$target" "$build/fuzz/seeds/$target"; do
    if [ -d "$folder" ]; then seeds+=("$folder"); fi
  done
  local before
  before=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  # Each input may take 25 s and 2 GB at most; a longer or larger one is a finding.
  "$build/fuzz/fuzz_$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || true
  local runs after
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  after=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  printf '%-16s %12s executions  %d new finding(s)\n' "$target" "${runs:-?}" $((after - before))
}

export -f run_one
export build root seconds
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}' || status=1
total=$(find "$build/fuzz-findings" -type f ! -name 'slow-unit-*' 2>/dev/null | wc -l)
if [ "$total" -gt 0 ]; then
  echo "findings so far (all runs): $total, in $build/fuzz-findings/"
  status=1
fi
exit $status
