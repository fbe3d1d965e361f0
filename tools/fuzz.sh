#!/usr/bin/env bash
# Builds the fuzzers (clang, -DVELMORA_FUZZ=ON) and runs each one for FUZZ_SECONDS (60)
# from its committed seeds in fuzz/corpus/NAME, side by side. New inputs go to a scratch
# folder, never into the seeds. A finding fails the run; its input and log are left in
# BUILD_DIR/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DBUILD_TESTING=OFF \
  -DVELMORA_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON ${CMAKE_EXTRA:-} >/dev/null
# Only the fuzzers (one for each seed folder) and what they link.
targets=()
for seeds in fuzz/corpus/*/; do targets+=("fuzz_$(basename "$seeds")"); done
cmake --build "$build" --target "${targets[@]}"

findings="$build/findings"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
rm -rf "$findings" && mkdir -p "$findings"
declare -A running
for seeds in fuzz/corpus/*/; do
  name="$(basename "$seeds")"
  mkdir -p "$scratch/$name"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$scratch/$name" "$seeds" >"$findings/$name.log" 2>&1 &
  running[$name]=$!
done
failed=0
for name in "${!running[@]}"; do
  if wait "${running[$name]}"; then
    echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$findings/$name.log" || true)"
  else
    echo "fuzz_$name found a fault; see $findings/$name.log"
    tail -n 40 "$findings/$name.log"
    failed=1
  fi
done
exit "$failed"
