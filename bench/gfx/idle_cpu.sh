#!/bin/bash
# CPU time the window takes over 10 s on a still menu, after 3 s to settle, in a virtual X
# display on two cores; the frame record shows how many frames were drawn.
#   bench/gfx/idle_cpu.sh [BUILD_DIR]   (default build)
set -e
build=${1:-build}
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 1280x2000x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
frames=$(mktemp)
DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy taskset -c 0,1 "$build/src/app/velmora" \
  --data "$(dirname "$0")/../.." --frame-stats "$frames" 2>/dev/null &
app=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(ticks)
drawnBefore=$(awk -F, 'NR > 1 && $9 == 1' "$frames" | wc -l)
sleep 10
after=$(ticks)
drawnAfter=$(awk -F, 'NR > 1 && $9 == 1' "$frames" | wc -l)
kill $app
wait $app 2>/dev/null || true
hz=$(getconf CLK_TCK)
echo "cpu over 10 s: $(( (after - before) * 1000 / hz )) ms ($(( (after - before) * 1000 / hz / 100 )).$(( (after - before) * 1000 / hz % 100 ))% of one core); frames drawn: $((drawnAfter - drawnBefore))"
rm -f "$frames"
