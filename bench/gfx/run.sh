#!/bin/sh
# Frame rate and start-up of the drawing on two cores with Mesa's software GL.
#   bench/gfx/run.sh [BUILD_DIR]   (default build-gfx)
set -e
build=${1:-build-gfx}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
taskset -c 0,1 "$build/bench/gfx/bench_gfx" --benchmark_min_time=2
for i in 1 2 3 4 5; do
  bash -c 'exec taskset -c 0,1 "$0" "$EPOCHREALTIME"' "$build/bench/gfx/bench_gfx_first_frame"
done
