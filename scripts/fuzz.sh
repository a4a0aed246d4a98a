#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes for the given seconds in all
# (default 60), starting from the committed seed corpora, which it leaves
# unchanged: half the time the whole protocol, a quarter the compact-row
# writer against the writer for any layout, an eighth the --material parser,
# and a sixteenth each the preparation's look at an MSH file's elements and
# the STL reader with the regions found from its shells.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKESTROM_BUILD_FUZZ=ON -DKESTROM_BUILD_TESTS=OFF \
  -DKESTROM_BUILD_FORTRAN=OFF -DKESTROM_SANITIZE=address,undefined -DKESTROM_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_protocol fuzz_fast_path fuzz_material fuzz_msh_scan fuzz_stl >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
protocol_seconds=$(( seconds / 2 ))
fast_path_seconds=$(( seconds / 4 ))
material_seconds=$(( seconds / 8 ))
stl_seconds=$(( seconds / 16 ))
msh_seconds=$(( seconds - protocol_seconds - fast_path_seconds - material_seconds - stl_seconds ))
mkdir "$work/protocol" "$work/fast_path" "$work/material" "$work/msh" "$work/stl"
build-fuzz/fuzz/fuzz_protocol -max_total_time="$protocol_seconds" -print_final_stats=1 \
  "$work/protocol" fuzz/corpus 2>&1 | tail -15
build-fuzz/fuzz/fuzz_fast_path -max_total_time="$fast_path_seconds" -print_final_stats=1 \
  "$work/fast_path" fuzz/corpus 2>&1 | tail -15
build-fuzz/fuzz/fuzz_material -max_total_time="$material_seconds" -print_final_stats=1 \
  "$work/material" fuzz/corpus_material 2>&1 | tail -15
build-fuzz/fuzz/fuzz_msh_scan -max_total_time="$msh_seconds" -print_final_stats=1 \
  "$work/msh" fuzz/corpus_msh 2>&1 | tail -15
build-fuzz/fuzz/fuzz_stl -max_total_time="$stl_seconds" -max_len=4096 -print_final_stats=1 \
  "$work/stl" fuzz/corpus_stl 2>&1 | tail -15
