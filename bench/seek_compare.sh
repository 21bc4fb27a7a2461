#!/usr/bin/env bash
# What a start past the beginning costs, with two builds of kelvane side by
# side in one run: the base built from a git revision (default: where this
# branch left main), against build/kelvane. Each run is a snapshot of a
# five-minute file at 0:10 and at 4:50, and a render of one second from
# 4:50, in each of WAV, FLAC at 44.1 and 48 kHz, MP3, AAC at 44.1 and 48
# kHz, and Opus (48 kHz); medians of ROUNDS (default 3) rounds, the two
# builds taking turns, with the machine's load before and after.
#
#   bash bench/seek_compare.sh [BASE_REV]
#
# Where the decoder cannot jump and give the words of a reading from the
# start (AAC, Opus), both read from the start; at a rate the resampler
# converts, the filter begins again at a point of its grid where the base
# (before the grid) ran it from the start. Run by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
base_rev=${1:-$(git merge-base HEAD main)}
rounds=${ROUNDS:-3}
new=${KELVANE_BUILD:-build}/kelvane
work=${TMPDIR:-/tmp}/kelvane-seek
base_tree=$work/base-$(git rev-parse --short "$base_rev")
base=$base_tree/build/kelvane
mkdir -p "$work"

[ -x "$new" ] || { echo "build kelvane first (bash scripts/build)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
source bench/base_build.sh
build_base_kelvane "$base_rev" "$base_tree"

music="aevalsrc=0.3*sin(2*PI*(220+110*floor(mod(t*3\,5)))*t)|0.3*sin(2*PI*(330+55*floor(mod(t*2\,7)))*t):s=44100:d=300"
make() {
  [ -f "$work/$1" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$music" "${@:2}" "$work/$1"
}
make music.wav -c:a pcm_s16le
make music.flac -ar 48000 -c:a flac
make music44.flac -c:a flac
make music.mp3 -c:a libmp3lame -b:a 192k
make music.m4a -c:a aac -b:a 160k
make music48.m4a -ar 48000 -c:a aac -b:a 160k
make music.opus -c:a libopus -b:a 128k

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# once BINARY ARGS...: the seconds of one run.
once() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

# pair ARGS...: the medians of ROUNDS runs of the base and of this build,
# taking turns, as "BASE NEW".
pair() {
  local r tb=() tn=()
  for ((r = 0; r < rounds; ++r)); do
    tb+=("$(once "$base" "$@")")
    tn+=("$(once "$new" "$@")")
  done
  echo "$(printf '%s\n' "${tb[@]}" | median) $(printf '%s\n' "${tn[@]}" | median)"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(getconf _NPROCESSORS_ONLN) cores)"
printf '%-13s %-34s %10s %10s %9s\n' file run base new new/base
for file in music.wav music44.flac music.flac music.mp3 music.m4a music48.m4a music.opus; do
  for run in "snapshot --at 10" "snapshot --at 4:50" "render --start 4:50 --duration 1"; do
    read -r command rest <<<"$run"
    out=(-o "$work/out.png")
    [ "$command" = render ] && out=(-o "$work/frames/%03d.png" -y -q) && mkdir -p "$work/frames"
    # shellcheck disable=SC2086 # the run's words
    read -r tb tn <<<"$(pair $command "$work/$file" $rest "${out[@]}" --size 64x36)"
    printf '%-13s %-34s %9.3fs %9.3fs %8.2fx\n' "$file" "$run" "$tb" "$tn" "$(awk -v a="$tn" -v b="$tb" 'BEGIN {print a / b}')"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work/frames" "$work/out.png"
