#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes for the given seconds (default 60),
# starting from the committed seed corpus, which it leaves unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKESTROM_BUILD_FUZZ=ON -DKESTROM_BUILD_TESTS=OFF \
  -DKESTROM_BUILD_FORTRAN=OFF -DKESTROM_SANITIZE=address,undefined -DKESTROM_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_protocol >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-fuzz/fuzz/fuzz_protocol -max_total_time="$seconds" -print_final_stats=1 "$work" fuzz/corpus 2>&1 | tail -15
