#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it as a user would
# meet it: installed with dpkg into a fresh root of its own (not this
# machine's), each program answers --version and --help from there, every
# man page renders, the package holds exactly what `cmake --install` puts in
# place, its dependencies are only installed Debian packages found by
# dpkg-shlibdeps, and removing it removes everything it brought. And as
# Debian would check it: lintian finds no error and no warning, and every
# program is hardened (hardening-check) and stripped as dh_strip strips.
#   check-package.sh [BUILD_DIR]   (default build/package, as scripts/package.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/package}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

rm -rf "$build/package"
cmake --build "$build" --target package >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/package/qel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one qel_*.deb in $build/package"
deb=${debs[0]}
echo "check-package: $(basename "$deb")"

# What the install rules put in place, as paths under /usr.
cmake --install "$build" --prefix "$work/stage" >/dev/null
sed "s|^$work/stage|/usr|" "$build/install_manifest.txt" | sort >"$work/manifest"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/contents"
diff -u "$work/manifest" "$work/contents" || fail "the package's files differ from the install manifest"

# Depends, from dpkg-shlibdeps: the C and C++ runtimes and ncursesw at least,
# every one a package this machine has installed.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6 libncursesw6; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
for alternative in $(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/|/ /g'); do
  dpkg-query -W -f='${Status}\n' "$alternative" 2>/dev/null | grep -q 'install ok installed' \
    || fail "dependency $alternative is not an installed package"
done

# lintian, as Debian's archive runs it (informational tags, such as the
# programs' own historic spellings, do not fail it).
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian"; }
grep -v 'running with root privileges' "$work/lintian" || true
[ "$(dpkg-deb -f "$deb" Recommends)" = bash-completion ] || fail "Recommends is not bash-completion"

# A fresh root with an empty package database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>"$work/dpkg.err" \
  || { cat "$work/dpkg.err" >&2; fail "dpkg -i failed"; }
version=$(dpkg-deb -f "$deb" Version)
empty=$work/empty
mkdir "$empty"
for program in software_db hardware_db printout qelcheck qel; do
  binary=$root/usr/bin/$program
  [ -x "$binary" ] || fail "$program is not installed in usr/bin"
  # PIE, stack protector, fortified functions, relro and immediate binding.
  # Debian 12's C start files carry no CET property, so no program of it
  # gets the control-flow note that hardening-check looks for: the
  # protection is checked by its instructions instead.
  hardening-check --nocfprotection "$binary" >"$work/hardening" || { cat "$work/hardening" >&2; fail "hardening-check $program"; }
  if [ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ]; then
    objdump -d "$binary" >"$work/code"
    grep -q endbr64 "$work/code" || fail "$program was built without -fcf-protection"
  fi
  readelf -S "$binary" >"$work/sections"
  ! grep -qE '\.comment|\.debug_' "$work/sections" || fail "$program keeps its .comment or debugging sections"
  out=$(cd "$empty" && "$binary" --version) || fail "$program --version failed"
  grep -q "^$program .*$version\$" <<<"$out" || fail "$program --version says: $out"
  out=$(cd "$empty" && "$binary" --help) || fail "$program --help failed"
  grep -q "^Usage: $program " <<<"$out" || fail "$program --help says: $out"
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no man page for $program"
  warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page of $program: $warnings"
done
[ -z "$(ls -A "$empty")" ] || fail "--help or --version left files behind: $(ls -A "$empty")"
# The documents an installed user reads: compressed, and nothing in them
# that only a checkout has (its scripts, its pictures).
docs=$root/usr/share/doc/qel
[ -s "$docs/copyright" ] || fail "no copyright file"
last_entry=$(zcat "$docs/changelog.gz")
[[ "${last_entry%%$'\n'*}" == "qel ($version) "* ]] || fail "the changelog's last entry is not $version"
for doc in README.md administration.md; do
  [ -s "$docs/$doc.gz" ] || fail "no $doc.gz in usr/share/doc/qel"
  zcat "$docs/$doc.gz" >"$work/doc"
  ! grep -nE 'scripts/|\.png' "$work/doc" || fail "$doc speaks of the checkout's scripts or pictures"
done
[ -s "$root/usr/share/bash-completion/completions/qel" ] || fail "no bash completion for qel"

dpkg --root="$root" --force-script-chrootless -r qel >/dev/null 2>"$work/dpkg.err" \
  || { cat "$work/dpkg.err" >&2; fail "dpkg -r failed"; }
left=$(cd "$root" && find . -path ./var -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after removing the package: $left"
echo "check-package: all is well"
