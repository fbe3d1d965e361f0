#!/usr/bin/env bash
# Configures and builds the app, its server, tests and benchmarks with warnings as errors,
# the one build that the README's set-up, tools/test.sh and CI share. BUILD_DIR and
# CMAKE_EXTRA choose another build (the sanitizer job uses them).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON ${CMAKE_EXTRA:-} >/dev/null
cmake --build "$build"
