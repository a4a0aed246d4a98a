#!/usr/bin/env bash
# Installs what building and testing kestrom needs on a fresh Debian machine.
# Does nothing when everything is already there.
set -euo pipefail

packages=(cmake make g++ gcc gfortran pkg-config binutils libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev valgrind)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
