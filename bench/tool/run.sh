#!/usr/bin/env bash
# Builds the tool and its benchmark (Release), makes the million-triangle
# meshes (ASCII and binary MSH 4.1) from dielectric_cube.geo, runs the
# benchmark once and prints the ratios and each stage's share.
#   bench/tool/run.sh [n]    n squares per cube edge, 290 by default
# KESTROM_BENCH_BUILD names the build folder (build-bench-tool by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup.sh
build="${KESTROM_BENCH_BUILD:-build-bench-tool}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_BENCHMARKS=ON \
  -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF >/dev/null
cmake --build "$build" -j 4 --target kestrom_cli bench_tool gmsh_read >/dev/null
meshes="$build/tool-meshes"
mkdir -p "$meshes"
n="${1:-290}"
if [[ ! -f "$meshes/binary-$n.msh" ]]; then
  gmsh -2 bench/tool/dielectric_cube.geo -setnumber n "$n" -format msh41 -o "$meshes/ascii-$n.msh" -v 1 >&2
  gmsh -2 bench/tool/dielectric_cube.geo -setnumber n "$n" -format msh41 -bin -o "$meshes/binary-$n.msh" -v 1 >&2
fi
ln -sf "ascii-$n.msh" "$meshes/ascii.msh"
ln -sf "binary-$n.msh" "$meshes/binary.msh"
"$build/bench/tool/bench_tool" "$build/tools/kestrom/kestrom" "$build/bench/tool/gmsh_read" \
  "$meshes" "$build/tool-work" --benchmark_out="$build/tool-results.json" \
  --benchmark_out_format=json >&2
/usr/bin/python3 bench/tool/report.py "$build/tool-results.json"
