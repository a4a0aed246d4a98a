#!/usr/bin/env bash
# The program on a surface mesh against the same model as binary MSH: a glass
# cube of about a million triangles (dielectric_cube.geo, n = 290), meshed
# into binary MSH 4.1 and written as a binary STL of one body, each run whole
# with --no-view, the two in turn (farm-bench --vs), then each once under
# callgrind for its instruction count (the reader's child included).
#   bench/program/surface.sh [n]
# KESTROM_BENCH_BUILD names the build folder (build-bench-program by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${KESTROM_BENCH_BUILD:-build-bench-program}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF >/dev/null
cmake --build "$build" -j 4 --target kestrom_program >/dev/null
program="$build/program/kestrom"
meshes="$build/program-meshes"
mkdir -p "$meshes"
n="${1:-290}"
msh="$meshes/binary-dielectric_cube-$n.msh"
stl="$meshes/binary-dielectric_cube-$n.stl"
if [[ ! -f "$msh" ]]; then
  gmsh -2 bench/program/dielectric_cube.geo -setnumber n "$n" -format msh41 -bin -o "$msh" -v 1 >&2
fi
if [[ ! -f "$stl" ]]; then
  "$program" "$msh" -o "$meshes/prepared-$n" --prepare-only --quiet
  /usr/bin/python3 bench/program/write_stl.py "$meshes/prepared-$n" "$stl"
fi
work="$build/program-work"
mkdir -p "$work"
farm-bench -n 5 --timeout 600 --vs "$program $msh -o $work/msh --quiet --no-view" -- \
  "$program" "$stl" -o "$work/stl" --quiet --no-view
for input in "$stl" "$msh"; do
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/callgrind.%p" \
    "$program" "$input" -o "$work/grind" --quiet --no-view >/dev/null 2>"$work/grind.log"
  total=$(grep -h "^summary:" "$work"/callgrind.* | awk '{s += $2} END {print s}')
  echo "instructions, $(basename "$input"): $total"
  rm -f "$work"/callgrind.*
done
