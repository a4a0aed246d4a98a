#!/usr/bin/env bash
# Checks the Python package's annotations and the extension's stubs with
# mypy: the package strictly, the Python examples as a solver author's code
# that uses it. With KESTROM_BUILT_PACKAGE (the folder that holds a built
# package kestrom), stubtest also compares the stubs with the built extension.
# MYPY_CACHE_DIR chooses mypy's cache (default: a fresh one).
set -euo pipefail
cd "$(dirname "$0")/.."
python=${PYTHON:-/usr/bin/python3}
cache=${MYPY_CACHE_DIR:-$(mktemp -d)}
"$python" -m mypy --config-file python/mypy.ini --cache-dir "$cache" --strict python/kestrom
examples=()
for dir in examples/python examples/solver; do
  compgen -G "$dir/*.py" >/dev/null && examples+=("$dir")
done
# The examples import the package from the source tree, stubs and all.
((${#examples[@]} == 0)) || MYPYPATH=python "$python" -m mypy --config-file python/mypy.ini --cache-dir "$cache" "${examples[@]}"
if [[ -n "${KESTROM_BUILT_PACKAGE:-}" ]]; then
  PYTHONPATH="$KESTROM_BUILT_PACKAGE" "$python" -m mypy.stubtest kestrom._kestrom --concise \
    --allowlist python/stubtest-allowlist.txt
fi
