#!/usr/bin/env bash
# Builds the Debian package build/main/package/qel_<version>_<arch>.deb: the
# programs, their man pages, the README and the getting-started page, and
# the bash completion of qel. Install it with apt install ./<file>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh package
bash scripts/build.sh --package main
rm -rf build/main/package
cmake --build build/main --target package >/dev/null
ls build/main/package/qel_*.deb
