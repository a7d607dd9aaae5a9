#!/usr/bin/env bash
# Sets everything up and starts a program (default software_db) in the demo
# directory demo/, which holds a QEL.CFG for a demonstration site.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-software_db}
bash scripts/setup-deps.sh run
bash scripts/build.sh main
mkdir -p demo
if [ ! -e demo/QEL.CFG ]; then
  # Site name "DEMO SITE", printer type 1 (Epson condensed print).
  { printf '\x09DEMO SITE'; head -c 28 /dev/zero; printf '\x01\x00\x00\x00'; } > demo/QEL.CFG
fi
cd demo
exec "../build/main/$program/$program"
