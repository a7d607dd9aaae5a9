#!/usr/bin/env bash
# Configures and builds the project into build/<name> (default build/main).
# Further arguments go to cmake, e.g. -DQEL_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-main}
shift || true
# The test build carries the keyed-file kit's internal checks; the others
# are built as the programs ship.
checks=OFF
[ "$name" = test ] && checks=ON
cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_FUZZ=ON -DQEL_KIT_CHECKS=$checks "$@" >/dev/null
cmake --build "build/$name" -j "$(nproc)"
