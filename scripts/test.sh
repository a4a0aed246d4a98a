#!/usr/bin/env bash
# Builds kestrom with warnings as errors and runs every test.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer in build-sanitize/
#   scripts/test.sh --checked    the index-checking build in build-checked/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

dir=build
options=()
case "${1:-}" in
  "") ;;
  --sanitize) dir=build-sanitize; options=(-DKESTROM_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug) ;;
  --checked) dir=build-checked; options=(-DKESTROM_CHECKED=ON) ;;
  *) echo "usage: $0 [--sanitize|--checked]" >&2; exit 2 ;;
esac

jobs=$(nproc)
cmake -S . -B "$dir" -DKESTROM_WARNINGS_AS_ERRORS=ON "${options[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure
