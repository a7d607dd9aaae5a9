#!/usr/bin/env bash
# Makes DIR a demonstration site: a QEL.CFG for "DEMO SITE" with printer
# type 1 (Epson, condensed print), and both databases filled from the
# invented records of scripts/demo/*.csv, so that Find, Browse, List and
# every report show something at once. Leaves a DIR that already has a
# QEL.CFG or a database as it is.
#   demo-data-set.sh QEL_BINARY DIR
set -euo pipefail
qel=$1
dir=$2
records=$(cd "$(dirname "$0")" && pwd)/demo
mkdir -p "$dir"
[ -e "$dir/QEL.CFG" ] || "$qel" -C "$dir" init --site "DEMO SITE" --printer 1
[ -e "$dir/qelS.DAT" ] || "$qel" -C "$dir" import "$records/software.csv" --db software
[ -e "$dir/qel.DAT" ] || "$qel" -C "$dir" import "$records/hardware.csv" --db hardware
