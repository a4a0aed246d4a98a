#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them; extra arguments go to the
# benchmark binary (e.g. --benchmark_filter=edges:10000/). Writes the JSON to
# build-bench/results.json and prints the library/skeleton ratios. The runs
# are pinned to one core where taskset is available.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_BENCHMARKS=ON \
  -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF >/dev/null
cmake --build build-bench -j 4 --target bench_protocol >/dev/null
# One core, the same for every benchmark, when the machine lets us choose.
pin=()
if command -v taskset >/dev/null && taskset -c 1 true 2>/dev/null; then pin=(taskset -c 1); fi
"${pin[@]}" build-bench/bench/bench_protocol --benchmark_out=build-bench/results.json \
  --benchmark_out_format=json "$@"
/usr/bin/python3 bench/report.py build-bench/results.json
