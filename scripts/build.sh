#!/usr/bin/env bash
# Configures and builds the project into build/<name> (default build/main).
#   build.sh [NAME]              everything: the programs, their man pages, the
#                                tests, the benchmarks and the fuzz target
#   build.sh --programs [NAME]   the programs only (what the demo needs)
#   build.sh --package [NAME]    the programs as they ship, with their man
#                                pages (what the Debian package holds), built
#                                with the hardening flags Debian builds with
# The first two share a tree: a full build after a --programs one builds
# only what is missing. Both carry the keyed-file kit's internal checks;
# the package is built without them.
# Further arguments go to cmake, e.g. -DQEL_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON man=ON checks=ON
flags=()
case "${1:-}" in
  --programs) tests=OFF man=OFF; shift ;;
  --package)
    tests=OFF checks=OFF
    shift
    # What a Debian package build uses (fortify, stack protector, relro and
    # immediate binding, PIE), plus the stack-clash and control-flow
    # protection that later dpkg releases add by default.
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    extra=-fstack-clash-protection
    [ "$(dpkg --print-architecture)" = amd64 ] && extra+=" -fcf-protection"
    flags=("-DCMAKE_C_FLAGS=$CPPFLAGS $CFLAGS $extra" "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS $extra"
           "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS")
    ;;
esac
name=${1:-main}
shift || true
cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_TESTS=$tests \
  -DQEL_BENCH=$tests -DQEL_FUZZ=$tests -DQEL_MAN=$man -DQEL_KIT_CHECKS=$checks "${flags[@]}" "$@" >/dev/null
cmake --build "build/$name" -j "$(nproc)"
