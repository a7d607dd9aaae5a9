#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing,
# configures, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh test
bash scripts/build.sh test
cd build/test
ctest --output-on-failure -j "$(nproc)" --timeout 600
