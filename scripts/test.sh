#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing,
# configures, builds and runs every test, then builds the Debian package and
# checks it. The tests build in build/main, so that after the demo only the
# tests, the benchmarks and the man pages are left to build; the package is
# built as it ships, in build/package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh test
bash scripts/build.sh main
(cd build/main && ctest --output-on-failure -j "$(nproc)" --timeout 600)
bash scripts/build.sh --package package >/dev/null
bash scripts/check-package.sh build/package
