#!/usr/bin/env bash
# Builds kestrom and runs both passes over the bundled example mesh (or the
# mesh file given), printing every region's basis lists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target basis_lists >/dev/null
exec build/examples/basis_lists "${1:-examples/meshes/tetrahedron_with_fin.mesh}"
