#!/usr/bin/env bash
# Builds the program and its benchmark (Release), makes the million-triangle
# meshes (ASCII and binary MSH 4.1) from a model, runs the benchmark once and
# prints the ratios and each stage's time and share.
#   bench/program/run.sh [n [MODEL]]
# MODEL is bench/program/boxes_with_plate.geo by default (n = 189 squares per
# face edge: 1,000,188 triangles), bench/program/dielectric_cube.geo (n = 290:
# 1,009,200 triangles) or bench/program/touching_boxes.geo (64 touching
# bodies, n = 46: 1,015,680 triangles). KESTROM_BENCH_BUILD names the build
# folder (build-bench-program by default); KESTROM_BENCH_PROGRAM runs another
# build of the program (an earlier one, say) against the same meshes;
# KESTROM_BENCH_BASELINE runs one beside this build's, with --no-view, for
# the ratio of the two in one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup.sh
build="${KESTROM_BENCH_BUILD:-build-bench-program}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_BENCHMARKS=ON \
  -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF >/dev/null
cmake --build "$build" -j 4 --target kestrom_program bench_program gmsh_read >/dev/null
meshes="$build/program-meshes"
mkdir -p "$meshes"
n="${1:-189}"
model="${2:-bench/program/boxes_with_plate.geo}"
name="$(basename "$model" .geo)-$n"
if [[ ! -f "$meshes/binary-$name.msh" ]]; then
  gmsh -2 "$model" -setnumber n "$n" -format msh41 -o "$meshes/ascii-$name.msh" -v 1 >&2
  gmsh -2 "$model" -setnumber n "$n" -format msh41 -bin -o "$meshes/binary-$name.msh" -v 1 >&2
fi
ln -sf "ascii-$name.msh" "$meshes/ascii.msh"
ln -sf "binary-$name.msh" "$meshes/binary.msh"
"$build/bench/program/bench_program" "${KESTROM_BENCH_PROGRAM:-$build/program/kestrom}" "$build/bench/program/gmsh_read" \
  "$meshes" "$build/program-work" --benchmark_out="$build/program-results.json" \
  --benchmark_out_format=json >&2
/usr/bin/python3 bench/program/report.py "$build/program-results.json"
