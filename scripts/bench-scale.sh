#!/usr/bin/env bash
# Builds the program and the Python module (Release) and runs the scaling
# benchmark (bench/python/bench_scale.py) on two boxes of 2 to 20 million
# triangles; the meshes are made by Gmsh into the build folder and kept
# there. Extra arguments go to the script (e.g. --n 301 477 --repeat 1).
# The largest mesh needs about 16 GB of available memory; a size that does
# not fit is skipped, and a run is stopped if the machine runs short.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python=/usr/bin/python3
build=build-bench-scale
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_FORTRAN=OFF \
  -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_PYTHON=ON -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$build" -j 8 --target _kestrom >/dev/null
"$python" bench/python/bench_scale.py --build "$build" --meshes "$build/meshes" \
  --json "$build/scale.json" --plot bench/scale.png "$@"
