#!/usr/bin/env bash
# Installs what is missing, builds the kestrom tool and runs it on the bundled
# model that has metal and dielectric junctions together (or on the model
# given), writing every output into out/combined (or the folder given).
#   scripts/run-example.sh [MODEL [OUTPUT_FOLDER]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target kestrom_cli >/dev/null
model="${1:-examples/models/combined.msh}"
out="${2:-out/combined}"
build/tools/kestrom/kestrom "$model" -o "$out"
echo
echo "files in $out:"
ls "$out"
