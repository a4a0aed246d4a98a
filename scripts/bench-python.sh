#!/usr/bin/env bash
# Builds the Python module and the C++ drivers (Release) and runs the
# module's benchmark (bench/python/bench_enumerate.py) pinned to one core;
# extra arguments go to the script (e.g. --edges 300000 --instructions 300000).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python=/usr/bin/python3
cmake -S . -B build-bench-python -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_FORTRAN=OFF \
  -DKESTROM_BUILD_PYTHON=ON -DPython3_EXECUTABLE="$python" >/dev/null
targets=(_kestrom kestrom_reference_passes kestrom_core_passes)
cmake --build build-bench-python -j "$(nproc)" --target "${targets[@]}" >/dev/null
pin=()
if command -v taskset >/dev/null && taskset -c 1 true 2>/dev/null; then pin=(taskset -c 1); fi
PYTHONPATH=build-bench-python/python "${pin[@]}" "$python" bench/python/bench_enumerate.py \
  --build build-bench-python "$@"
