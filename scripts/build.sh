#!/usr/bin/env bash
# Configures and builds the project into build/<name> (default build/main).
#   build.sh [NAME]              everything: the programs, their man pages, the
#                                tests, the benchmarks and the fuzz target
#   build.sh --programs [NAME]   the programs only (what the demo needs)
#   build.sh --package [NAME]    the programs and their man pages (what the
#                                Debian package holds)
# All kinds share one tree: a bigger build after a smaller one builds only
# what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON man=ON
case "${1:-}" in
  --programs) tests=OFF man=OFF; shift ;;
  --package) tests=OFF; shift ;;
esac
name=${1:-main}
cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQEL_TESTS=$tests -DQEL_BENCH=$tests -DQEL_FUZZ=$tests -DQEL_MAN=$man >/dev/null
cmake --build "build/$name" -j "$(nproc)"
