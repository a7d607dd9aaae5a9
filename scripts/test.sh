#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing,
# configures, builds and runs every test.
#   test.sh              into build/test
#   test.sh --sanitize   the same suite built with AddressSanitizer and
#                        UndefinedBehaviorSanitizer, into build/asan
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh test
case "${1:-}" in
  "")
    bash scripts/build.sh test
    cd build/test
    ;;
  --sanitize)
    # The fuzz target carries its own sanitizers and runs in the plain suite.
    bash scripts/build.sh asan -DQEL_SANITIZE=ON -DQEL_FUZZ=OFF -DQEL_KIT_CHECKS=ON
    cd build/asan
    export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  *)
    echo "usage: $0 [--sanitize]" >&2
    exit 2
    ;;
esac
ctest --output-on-failure -j "$(nproc)" --timeout 600
