#!/usr/bin/env bash
# Builds the Debian package build/package/package/qel_<version>_<arch>.deb: the
# programs, their man pages, the README and the administrator's guide, and
# the bash completion of qel. Install it with apt install ./<file>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh package
bash scripts/build.sh --package package
rm -rf build/package/package
cmake --build build/package --target package >/dev/null
ls build/package/package/qel_*.deb
