#!/usr/bin/env bash
# Installs the Debian packages QEL needs, when any of them is missing. Safe to
# run again.
#   setup-deps.sh run      what building and running the programs needs
#   setup-deps.sh package  that, plus what making the Debian package needs
#   setup-deps.sh test     all that, plus what the tests and benchmarks need (default)
set -euo pipefail
set_name=${1:-test}

# Building and running the programs. One line per need; add new libraries here.
run_packages=(
  cmake g++ make ninja-build pkg-config
  libncurses-dev          # ncursesw: the terminal backend
  libcairo2-dev fonts-dejavu-core  # qel print: PDF pages in a monospaced font
  libcli11-dev            # qel: the command line
  libarchive-dev libssl-dev  # qel backup: .tar.gz archives; SHA-256 for its checksums and the journal's chain
  libpq-dev               # qel sync: the PostgreSQL client library
  libxxhash-dev           # qel sync: the rows' fingerprints (XXH3, 128 bits)
  libcsv-dev              # qel import: the CSV reader
  nlohmann-json3-dev      # qel import: JSON lines read back
  libmicrohttpd-dev libcrypt-dev  # qel serve: the HTTP server, password hashes
  libzint-dev             # qel labels: Code 128 and QR symbols
)

# The tests, their servers and tools, and the benchmarks' peers.
test_packages=(
  libgtest-dev googletest # the test framework
  tmux                    # end-to-end tests in a real terminal emulator
  postgresql              # qel sync: the tests' own servers (initdb, pg_ctl, psql)
  poppler-utils           # qel print tests: pdfinfo, pdftotext, pdftoppm
  zbar-tools              # qel labels tests: zbarimg reads the printed symbols back
  cups cups-client        # the print spooler the printing tests start
  chromium curl           # qel serve tests: a real browser and HTTP client
  netcat-openbsd          # qel serve tests: a client that half-closes (nc -N)
  libcpp-httplib-dev      # qel serve tests and benchmark: their HTTP client
  clang libclang-rt-14-dev  # libFuzzer targets, and the clang++ build
  libbenchmark-dev libdb++-dev libsqlite3-dev liblmdb-dev  # benchmark peers
  gnuplot-nox             # scripts/bench.sh --growth: the growth plot
)

# Making the Debian package and checking it as Debian would.
package_packages=(
  help2man man-db groff-base  # the man pages, made from --help and rendered by the tests
  dpkg-dev file           # dpkg-shlibdeps finds the package's dependencies; dpkg-buildflags
  lintian devscripts      # the package's check: lintian, and hardening-check (in devscripts)
)

case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      cat >&2 <<EOF_ADVICE
setup-deps: these Debian packages are missing, and installing them needs root:
  ${missing[*]}
This user is not root and there is no sudo. Either run, as root:
  apt-get update && apt-get install -y ${missing[*]}
and then this command again; or, as root, install sudo and allow this user
to use it (apt-get install sudo; adduser $(id -un) sudo; log in again).
EOF_ADVICE
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
