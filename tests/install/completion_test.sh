#!/usr/bin/env bash
# The bash completion of qel, loaded into a plain bash and asked as bash
# asks it: what it offers after `qel `, `qel --`, `qel SUB --` and `-C `.
#   completion_test.sh COMPLETION QEL
set -euo pipefail
completion=$1
qel=$2
# shellcheck source=/dev/null
source "$completion"

# Completes the words (the last one being completed) with qel at $qel.
offers() {
  COMP_WORDS=("$qel" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _qel
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
expect() {  # expect WHAT GOT WANT
  if [ "$2" != "$3" ]; then
    printf 'after %s:\n  got:  %s\n  want: %s\n' "$1" "$(echo $2)" "$(echo $3)" >&2
    failures=$((failures + 1))
  fi
}

subcommands=$("$qel" --help | sed -n '/^[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' | sort)
[ -n "$subcommands" ] || { echo "qel --help lists no subcommands" >&2; exit 1; }
expect "qel " "$(offers "")" "$subcommands"
expect "qel -C dir " "$(offers -C /tmp "")" "$subcommands"
expect "qel in" "$(offers in)" "$(grep '^in' <<<"$subcommands")"
expect "qel --v" "$(offers --v)" "--version"
expect "qel init --s" "$(offers init --s)" "--site"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/north wing" "$dir/nest"
touch "$dir/notes"
expect "qel -C $dir/n" "$(offers -C "$dir/n")" "$(printf '%s\n' "$dir/nest" "$dir/north wing")"
expect "qel init $dir/no" "$(offers init "$dir/no")" "$(printf '%s\n' "$dir/north wing" "$dir/notes")"
exit $((failures > 0))
