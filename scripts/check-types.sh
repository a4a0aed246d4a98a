#!/usr/bin/env bash
# Checks the Python package's annotations and the extension's stubs with
# mypy: the package strictly, the Python examples as a solver author's code
# that uses it. MYPY_CACHE_DIR chooses mypy's cache (default: a fresh one).
set -euo pipefail
cd "$(dirname "$0")/.."
python=${PYTHON:-/usr/bin/python3}
cache=${MYPY_CACHE_DIR:-$(mktemp -d)}
"$python" -m mypy --cache-dir "$cache" --strict python/kestrom
examples=()
for dir in examples/python examples/solver; do
  compgen -G "$dir/*.py" >/dev/null && examples+=("$dir")
done
# The examples import the package from the source tree, stubs and all.
((${#examples[@]} == 0)) || MYPYPATH=python "$python" -m mypy --cache-dir "$cache" "${examples[@]}"
