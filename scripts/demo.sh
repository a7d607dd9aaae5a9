#!/usr/bin/env bash
# Sets everything up and starts a program (default software_db) in the demo
# directory demo/, a demonstration site of invented records
# (scripts/demo-data-set.sh). Delete demo/ to start again.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-software_db}
bash scripts/setup-deps.sh run
bash scripts/build.sh --programs main
bash scripts/demo-data-set.sh build/main/qel/qel demo
exec "build/main/$program/$program" -C demo
