#!/usr/bin/env bash
# The module's frame time beside ffmpeg's showfreqs and showcqt filters on the
# same audio (loud noise, music-like tones, silence, and two recordings no one
# here made: a piece of Debian's music on hold and the freedesktop sound
# theme's sounds one after another), at the same sizes and frame rate, all on
# one thread and in one run; prints the times per frame and how many times
# faster the module is, with the machine's load before and after.
#
#   bench/compare_with_ffmpeg.sh [BUILD_DIR] [SECONDS] [FPS] [EARLIER_BUILD_DIR]
#
# BUILD_DIR defaults to build/, SECONDS of each signal to 10, FPS to 60. With
# EARLIER_BUILD_DIR, the frame_timing of another build (an earlier version of
# the module) is timed in the same run and shown beside it. The recordings
# come from the packages asterisk-moh-opsound-wav and sound-theme-freedesktop
# (scripts/install-deps installs them); without them their rows are left out.
# ffmpeg's time is its user and system time with the filter, less that of the
# same decoding without it, per frame it made; the module's is frame_timing's
# mean per frame (each the median of several runs).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
fps=${3:-60}
timing="$build/bench/frame_timing"
earlier=${4:-}
runs=3

fail() { echo "compare_with_ffmpeg: $*" >&2; exit 1; }
[[ $seconds =~ ^[1-9][0-9]{0,3}$ ]] || fail "SECONDS must be a whole number from 1 to 9999, not '$seconds'"
[[ $fps =~ ^[1-9][0-9]{0,2}$ ]] || fail "FPS must be a whole number from 1 to 999, not '$fps'"
[ -x "$timing" ] || fail "no $timing (build it: cmake --build $build --target frame_timing)"
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"
if [ -n "$earlier" ]; then
  [ -x "$earlier/bench/frame_timing" ] || fail "no $earlier/bench/frame_timing"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The signals, 44.1 kHz stereo. Music: a plucked line stepping through a
# scale over a bass that changes every second, with a little hiss; the
# channels mixed differently.
make_audio() {
  local name=$1 graph=$2
  ffmpeg -nostdin -hide_banner -loglevel error -filter_complex "$graph" -t "$seconds" \
    -ar 44100 -ac 2 -c:a pcm_s16le "$work/$name.wav"
  ffmpeg -nostdin -hide_banner -loglevel error -i "$work/$name.wav" -f s8 -c:a pcm_s8 "$work/$name.s8"
}
make_audio noise "anoisesrc=a=1:c=white:seed=1:r=44100[l];anoisesrc=a=1:c=white:seed=2:r=44100[r];[l][r]amerge=inputs=2"
make_audio music "aevalsrc=exprs='0.3*sin(2*PI*220*pow(2,floor(mod(t*4,8))/8)*t)*exp(-4*mod(t,0.25))+0.25*sin(2*PI*55*pow(2,floor(mod(t,4))/4)*t)+0.04*(2*random(0)-1)|0.2*sin(2*PI*330*pow(2,floor(mod(t*4,6))/6)*t)*exp(-3*mod(t,0.25))+0.3*sin(2*PI*55*pow(2,floor(mod(t,4))/4)*t)+0.04*(2*random(1)-1)':s=44100"
make_audio silence "anullsrc=r=44100:cl=stereo"

# The recordings, at 44.1 kHz stereo as kelvane reads them: SECONDS of the
# music from a minute in, and the theme's stereo sounds end to end, again
# from the first until SECONDS are filled.
signals=(noise music silence)
moh=/usr/share/asterisk/moh/reno_project-system.wav
sounds_dir=/usr/share/sounds/freedesktop/stereo
from_file() {
  local name=$1
  shift
  ffmpeg -nostdin -hide_banner -loglevel error "$@" -t "$seconds" -ar 44100 -ac 2 -c:a pcm_s16le "$work/$name.wav"
  ffmpeg -nostdin -hide_banner -loglevel error -i "$work/$name.wav" -f s8 -c:a pcm_s8 "$work/$name.s8"
}
if [ -f "$moh" ]; then
  from_file recording -ss 60 -i "$moh"
  signals+=(recording)
else
  echo "compare_with_ffmpeg: no $moh (package asterisk-moh-opsound-wav): no recording of music" >&2
fi
mapfile -t sounds < <(find "$sounds_dir" -name '*.oga' 2>/dev/null | sort)
if [ ${#sounds[@]} -gt 0 ]; then
  inputs=() graph=""
  for i in "${!sounds[@]}"; do
    inputs+=(-i "${sounds[$i]}")
    graph+="[$i:a]aresample=44100,aformat=channel_layouts=stereo[s$i];"
  done
  for i in "${!sounds[@]}"; do graph+="[s$i]"; done
  graph+="concat=n=${#sounds[@]}:v=0:a=1[out]"
  ffmpeg -nostdin -hide_banner -loglevel error "${inputs[@]}" -filter_complex "$graph" -map "[out]" \
    -ar 44100 -ac 2 -c:a pcm_s16le "$work/sounds-once.wav"
  from_file sounds -stream_loop -1 -i "$work/sounds-once.wav"
  signals+=(sounds)
else
  echo "compare_with_ffmpeg: no sounds in $sounds_dir (package sound-theme-freedesktop): no recording of sounds" >&2
fi

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# CPU seconds and frames of one single-threaded ffmpeg run of a filter graph.
ffmpeg_run() {
  local input=$1 graph=$2 label=$3 log
  log=$(ffmpeg -nostdin -hide_banner -benchmark -threads 1 -filter_threads 1 \
    -filter_complex_threads 1 -i "$input" -filter_complex "$graph[$label]" -map "[$label]" \
    -f null - 2>&1) ||
    fail "ffmpeg failed on $graph"
  local cpu frames
  cpu=$(sed -n 's/.*bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' <<<"$log" | awk '{print $1 + $2}')
  frames=$(grep -o 'frame= *[0-9]*' <<<"$log" | tail -1 | tr -dc '0-9')
  echo "$cpu ${frames:-0}"
}

# Milliseconds per frame of a filter over the decoding alone, median of runs.
ffmpeg_ms() {
  local input=$1 filter=$2 i
  for ((i = 0; i < runs; i++)); do
    read -r base _ < <(ffmpeg_run "$input" "[0:a]anull" a)
    read -r cpu frames < <(ffmpeg_run "$input" "[0:a]$filter" v)
    [ "${frames:-0}" -gt 0 ] || fail "ffmpeg made no frames with $filter"
    awk -v c="$cpu" -v b="$base" -v f="$frames" 'BEGIN {printf "%.4f\n", (c - b) * 1000 / f}'
  done | median
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(getconf _NPROCESSORS_ONLN) cores)"
printf '%-10s %-10s %10s %10s %12s %12s %13s %13s\n' size signal "earlier ms" "kelvane ms" \
  "showfreqs ms" "showcqt ms" "vs showfreqs" "vs showcqt"
for size in 1920x1080 640x480; do
  w=${size%x*} h=${size#*x}
  for signal in "${signals[@]}"; do
    before=-
    if [ -n "$earlier" ]; then
      before=$("$earlier/bench/frame_timing" "$work/$signal.s8" "$w" "$h" "$fps" "$runs" | awk '{print $6}')
    fi
    ours=$("$timing" "$work/$signal.s8" "$w" "$h" "$fps" "$runs" | awk '{print $6}')
    freqs=$(ffmpeg_ms "$work/$signal.wav" "showfreqs=s=$size:rate=$fps")
    cqt=$(ffmpeg_ms "$work/$signal.wav" "showcqt=s=$size:rate=$fps")
    awk -v s="$size" -v n="$signal" -v e="$before" -v o="$ours" -v f="$freqs" -v c="$cqt" 'BEGIN {
      printf "%-10s %-10s %10s %10.3f %12.3f %12.3f %12.2fx %12.2fx\n", s, n, e, o, f, c, f / o, c / o }'
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
