#!/usr/bin/env bash
# The demonstration site as scripts/demo.sh makes it: both databases hold
# the records of scripts/demo/*.csv, qelcheck finds all well, and making it
# again over it changes nothing.
#   demo_data_test.sh DEMO_DATA_SET_SCRIPT QEL QELCHECK
set -euo pipefail
script=$1 qel=$2 qelcheck=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "demo_data_test: $*"; exit 1; }
site=$work/demo
bash "$script" "$qel" "$site" >"$work/made" || { cat "$work/made"; fail "the demo site was not made"; }
"$qelcheck" "$site" >"$work/check" || { cat "$work/check"; fail "qelcheck did not find all well"; }
csv_dir=$(dirname "$script")/demo
for db in software hardware; do
  rows=$(($(wc -l <"$csv_dir/$db.csv") - 1))
  [ "$rows" -ge 24 ] || fail "$db.csv holds only $rows records"
  data=$([ $db = software ] && echo qelS.DAT || echo qel.DAT)
  grep -q "$data: $rows records in use, 0 deleted" "$work/check" || { cat "$work/check"; fail "$data does not hold the $rows records"; }
done
"$qel" -C "$site" config | grep -q "DEMO SITE" || fail "the site is not DEMO SITE"
before=$(cd "$site" && sha256sum ./* | sort)
bash "$script" "$qel" "$site" >/dev/null
after=$(cd "$site" && sha256sum ./* | sort)
[ "$before" = "$after" ] || fail "making the demo site again changed it"
echo "demo_data_test: all is well"
