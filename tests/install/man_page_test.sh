#!/usr/bin/env bash
# A built man page renders through man(1) without a single warning from
# groff or tbl, and has the sections every page of this project has. All of
# groff's warnings are on: "w", a superset of "-wall" (which leaves out
# undefined macros, registers and diversions).
#   man_page_test.sh PAGE SECTION...
set -euo pipefail
page=$1
shift
warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf '%s: warnings:\n%s\n' "$page" "$warnings" >&2
  exit 1
fi
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
status=0
for section in "$@"; do
  if ! grep -qx "$section" <<<"$text"; then
    echo "$page: no section $section" >&2
    status=1
  fi
done
exit $status
