#!/usr/bin/env bash
# How long `kelvane play` of a 3.0 s file takes from start to end, into a
# PulseAudio null sink of its own under Xvfb: with the sink idle, as a
# freshly started server has it (its first block then takes the server's
# own latency, two seconds here), and with the sink already running at a
# low latency, as a desktop's sound card does. Each program given is
# measured in turn, three times each way, and with the sink running at
# five pictures a second.
#
#   bash bench/play_end_time.sh [KELVANE...]   (default build/kelvane)
set -euo pipefail
cd "$(dirname "$0")/.."
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("${KELVANE_BUILD:-build}/kelvane")
source bench/live_session.sh

ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=3" -ac 2 "$work/three.wav"
# measure LABEL [OPTION...]
measure() {
  local label=$1
  shift
  for program in "${programs[@]}"; do
    for _ in 1 2 3; do
      start=$(date +%s.%N)
      "$program" play "$work/three.wav" --size 640x360 "$@" >/dev/null 2>&1
      end=$(date +%s.%N)
      awk -v a="$start" -v b="$end" -v p="$program" -v w="$label" 'BEGIN { printf "%-14s %-40s %.2f s\n", w, p, b - a }'
      sleep 3  # the sink goes idle again
    done
  done
}
measure idle
# A stream of silence at 20 ms keeps the sink running at a low latency.
pacat --playback --raw --latency-msec=20 --device=bench_null --format=s16le --rate=44100 --channels=2 /dev/zero &
pids+=($!)
sleep 1
measure running
# Few pictures a second: the end is heard between two of them.
measure "running --fps 5" --fps 5
