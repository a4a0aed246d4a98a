#!/usr/bin/env bash
# Installs the Python package two ways and imports it from outside the
# source tree: `cmake --install` into a fresh prefix, and
# `pip install --no-build-isolation ./python` into a virtual environment over
# Debian's packages (offline: --no-index). Runs the Python tests against each,
# and checks what pip leaves: the source tree as it was, the kestrom command,
# the licence in the metadata.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
version=$("$python" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
tests=(-m pytest -q -p no:cacheprovider "$PWD/python/tests")

echo "== cmake --install"
prefix="$work/prefix"
cmake -S . -B "$work/build" -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$work/build" -j "$jobs" >/dev/null
cmake --install "$work/build" >/dev/null
site="$prefix/lib/python$version/dist-packages"
(cd "$work" && PYTHONPATH="$site" "$python" -c 'import kestrom; print("ok:", kestrom.__file__)')
(cd "$work" && PYTHONPATH="$site" "$python" "${tests[@]}")

echo "== pip install --no-build-isolation ./python"
root=$PWD
"$python" -m venv --system-site-packages "$work/venv"
before=$(git status --porcelain --ignored python)
"$work/venv/bin/pip" install -q --no-build-isolation --no-index ./python
after=$(git status --porcelain --ignored python)
if [[ "$before" != "$after" ]]; then
  echo "pip install left files in python/:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
"$work/venv/bin/python" -c 'from importlib.metadata import metadata as m; d = m("kestrom")
assert d["License"].startswith("MIT") and "License :: OSI Approved :: MIT License" in d.get_all("Classifier"), d
assert d["Summary"].startswith("RWG basis-function lists"), d["Summary"]'
if [[ -x "$("$work/venv/bin/python" -c 'import kestrom._program as p; print(p.bundled_program() or "")')" ]]; then
  [[ "$("$work/venv/bin/kestrom" --version)" == kestrom\ * ]]
  (cd "$work" && "$work/venv/bin/kestrom" "$root/examples/models/metal_cube.msh" -o "$work/cube" \
      --quiet --no-view >/dev/null && test -f "$work/cube/basis.npy")
fi
(cd "$work" && "$work/venv/bin/python" -c 'import kestrom; print("ok:", kestrom.__file__)')
(cd "$work" && "$work/venv/bin/python" "${tests[@]}")
echo "python install checks passed"
