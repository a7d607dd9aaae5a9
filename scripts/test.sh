#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing,
# configures, builds and runs every test.
#   test.sh              into build/main, then builds the Debian package as
#                        it ships (build/package) and checks it; after the
#                        demo only the tests, the benchmarks and the man
#                        pages are left to build in build/main
#   test.sh --sanitize   the same suite built with AddressSanitizer and
#                        UndefinedBehaviorSanitizer, into build/asan
#   test.sh --tsan       the tests of many threads at once (the kit's reader
#                        states beside a writer, qel serve under many
#                        clients), built with ThreadSanitizer into
#                        build/tsan: only what they need, so that CI stays
#                        within its time
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh test
case "${1:-}" in
  "")
    bash scripts/build.sh main
    (cd build/main && ctest --output-on-failure -j "$(nproc)" --timeout 600)
    bash scripts/build.sh --package package >/dev/null
    bash scripts/check-package.sh build/package
    ;;
  --sanitize)
    # The fuzz target carries its own sanitizers and runs in the plain suite;
    # so do the man pages, which are the same in every build.
    bash scripts/build.sh asan -DQEL_SANITIZE=ON -DQEL_FUZZ=OFF -DQEL_KIT_CHECKS=ON -DQEL_MAN=OFF
    cd build/asan
    export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$PWD/../../scripts/lsan.supp:print_suppressions=0"
    ctest --output-on-failure -j "$(nproc)" --timeout 600
    ;;
  --tsan)
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_TSAN=ON -DQEL_KIT_CHECKS=ON \
      -DQEL_TESTS=ON -DQEL_BENCH=OFF -DQEL_FUZZ=OFF -DQEL_MAN=OFF >/dev/null
    cmake --build build/tsan -j "$(nproc)" --target reader_threads_tests qel qel_serve_tests
    cd build/tsan
    # A data race ends the program that has it with a failure.
    export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
    ctest --output-on-failure -j "$(nproc)" --timeout 600 -L threads
    ;;
  *)
    echo "usage: $0 [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac
