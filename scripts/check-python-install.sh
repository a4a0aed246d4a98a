#!/usr/bin/env bash
# Installs the Python package two ways and imports it from outside the
# source tree: `cmake --install` into a fresh prefix, and
# `pip install --no-build-isolation ./python` into a virtual environment over
# Debian's packages (offline: --no-index). Runs the Python tests against each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work" python/build python/kestrom.egg-info' EXIT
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
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install -q --no-build-isolation --no-index ./python
(cd "$work" && "$work/venv/bin/python" -c 'import kestrom; print("ok:", kestrom.__file__)')
(cd "$work" && "$work/venv/bin/python" "${tests[@]}")
echo "python install checks passed"
