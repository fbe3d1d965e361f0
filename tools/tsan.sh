#!/usr/bin/env bash
# The thread-sanitizer job: builds the tests of the parts that run threads of their own
# (web client, video decoding, mail, the contact form's send, the renderer's text and
# picture work) with -fsanitize=thread and runs them. tools/tsan.supp names what the libraries built without the sanitizer do in
# their own threads; the app's threads are never suppressed. Camera tracking is not here
# yet: OpenCV hands its work to TBB's workers, whose hand-over the sanitizer cannot see,
# and the reports land on the app's frames, where nothing may be suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-tsan}"
areas=(platform/net platform/video platform/mail contact platform/gfx app/window)
# A test folder's binary is named after its path: tests/platform/net holds tests_platform_net.
targets=()
for area in "${areas[@]}"; do targets+=("tests_${area//\//_}"); done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DVELMORA_SANITIZE_THREAD=ON \
  ${CMAKE_EXTRA:-}
cmake --build "$build" --target "${targets[@]}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp halt_on_error=1 second_deadlock_stack=1"
cd "$build"
for area in "${areas[@]}"; do
  # Without address-space randomisation: the sanitizer's fixed memory layout needs it. A
  # hang (a lost wake-up) fails the job instead of holding it.
  timeout 600 setarch "$(uname -m)" -R "tests/$area/tests_${area//\//_}" --gtest_brief=1
done
