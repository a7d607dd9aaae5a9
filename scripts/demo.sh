#!/usr/bin/env bash
# Sets everything up and starts a program (default software_db) in the demo
# directory demo/, which holds a QEL.CFG for a demonstration site.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-software_db}
bash scripts/setup-deps.sh run
bash scripts/build.sh --programs main
mkdir -p demo
if [ ! -e demo/QEL.CFG ]; then
  # Printer type 1: Epson, condensed print.
  build/main/qel/qel -C demo init --site "DEMO SITE" --printer 1
fi
exec "build/main/$program/$program" -C demo
