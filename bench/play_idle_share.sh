#!/usr/bin/env bash
# The processor share of a `kelvane play` left alone at 1280x720: a window
# under an Xvfb of its own, the sound into a PulseAudio null sink of its own,
# and the program's user and system time over a stretch of its playing, as
# a share of one core. Each program given is measured in turn, side by side
# in one run, so the figures compare.
#
#   bash bench/play_idle_share.sh [KELVANE...]   (default build/kelvane)
#   KELVANE_SECONDS=10 KELVANE_PLAY_OPTIONS="--fps 30" bash bench/play_idle_share.sh
set -euo pipefail
cd "$(dirname "$0")/.."
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("${KELVANE_BUILD:-build}/kelvane")
seconds=${KELVANE_SECONDS:-10}
source bench/live_session.sh

ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=$((seconds + 10))" -ac 2 "$work/tone.wav"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
for program in "${programs[@]}"; do
  # shellcheck disable=SC2086
  "$program" play "$work/tone.wav" --size 1280x720 ${KELVANE_PLAY_OPTIONS:-} >/dev/null 2>&1 &
  pid=$!
  sleep 2  # the window opens and settles
  before=$(cpu_ticks "$pid")
  start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  end=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v t="$((after - before))" -v hz="$ticks" -v a="$start" -v b="$end" -v p="$program" \
    'BEGIN { printf "%-40s %5.1f%% of a core\n", p, 100 * t / hz / (b - a) }'
done
