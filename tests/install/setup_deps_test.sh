#!/usr/bin/env bash
# scripts/setup-deps.sh as an ordinary user on a machine without sudo: it
# installs nothing, ends with 1, and says which packages are missing and
# what to do. The user, the package database and apt-get are stand-ins on
# a PATH of their own, so that the test runs the same as root or not and
# with or without a real sudo.
#   setup_deps_test.sh SETUP_DEPS_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"
for tool in bash cat grep; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/bash\n[ "$1" = -u ] && echo 1000 || echo alice\n' >"$bin/id"
# Every package but ninja-build is installed.
printf '#!/bin/bash\n[ "${!#}" = ninja-build ] || printf "install ok installed"\n' >"$bin/dpkg-query"
printf '#!/bin/bash\ntouch %q\n' "$work/apt-get-ran" >"$bin/apt-get"
chmod +x "$bin"/id "$bin"/dpkg-query "$bin"/apt-get

status=0
PATH=$bin "$bin/bash" "$script" run >"$work/out" 2>"$work/err" || status=$?
fail() { echo "setup_deps_test: $*"; echo "--- stderr:"; cat "$work/err"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ ! -e "$work/apt-get-ran" ] || fail "apt-get was run"
grep -q "there is no sudo" "$work/err" || fail "no word of the missing sudo"
grep -q "^  ninja-build$" "$work/err" || fail "the missing package is not named"
grep -q "apt-get install -y ninja-build" "$work/err" || fail "no command for root"
grep -q "adduser alice sudo" "$work/err" || fail "no word of how to get sudo"
[ ! -s "$work/out" ] || fail "wrote to standard output: $(cat "$work/out")"
echo "setup_deps_test: all is well"
