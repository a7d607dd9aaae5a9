#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# when any of them is missing. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config
  libncurses-dev          # ncursesw: the terminal backend
  libgtest-dev googletest # the test framework
  tmux                    # end-to-end tests in a real terminal emulator
  clang libclang-rt-14-dev  # libFuzzer targets
  libbenchmark-dev libdb++-dev libsqlite3-dev liblmdb-dev  # benchmark peers
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
