#!/usr/bin/env bash
# How closely `kelvane listen --monitor` follows the sound: a tone played
# into a PulseAudio null sink of its own, listened to for a stretch in a
# 640x360 window under Xvfb, and the program's closing note of the delay
# from capture to picture. Each program given is measured in turn.
#
#   bash bench/listen_lag.sh [KELVANE...]   (default build/kelvane)
set -euo pipefail
cd "$(dirname "$0")/.."
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("${KELVANE_BUILD:-build}/kelvane")
seconds=${KELVANE_SECONDS:-5}
source bench/live_session.sh

ffmpeg -v error -f lavfi -i "sine=frequency=1500:duration=600" -ac 2 -f s16le "$work/tone.raw"
pacat --playback --raw --device=bench_null --format=s16le --rate=44100 --channels=2 "$work/tone.raw" &
pids+=($!)
for program in "${programs[@]}"; do
  "$program" listen --monitor --size 640x360 >"$work/said.txt" 2>/dev/null &
  pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --name "^Kelvane - listening" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  sleep "$seconds"
  xdotool key --window "$window" q
  wait "$pid" || true
  printf '%-40s %s' "$program" "$(cat "$work/said.txt")"
  echo
done
