#!/usr/bin/env bash
# Render soak: hours of music through `kelvane render` at 1080p, with the
# process's resident memory, threads, descriptors and children sampled as
# it runs; then checks that nothing it started outlives it.
#
#   bench/soak/render_soak.sh [--seconds N] [--duration N] [--size WxH] [--fps N]
#                             [--jobs N] [--interval S] [--dir DIR] [--kelvane PATH]
#
# Defaults: 10800 s of music (three hours), all of it rendered (--duration
# renders its first N s only, reusing a folder's music), 1920x1080, 60 fps,
# 4 jobs, a sample every 10 s, a fresh folder under /tmp, build/kelvane.
#
# The frames go to a real ffmpeg child over kelvane's two pipes as in any
# render, but null-ffmpeg/ffmpeg, first on PATH, swaps the encoder and the
# file for ffmpeg's null muxer: three hours of 1080p through x264 would take
# many hours and gigabytes, and its memory is not kelvane's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/soak_common.sh"

seconds=10800 duration="" size=1920x1080 fps=60 jobs=4 interval=10 dir="" kelvane="$here/../../build/kelvane"
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --interval) interval=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --kelvane) kelvane=$2; shift 2 ;;
    *) soak_die "unknown option $1 (see the head of $0)" ;;
  esac
done
[ -x "$kelvane" ] || soak_die "no kelvane at $kelvane: build it first"
real_ffmpeg=$(command -v ffmpeg) || soak_die "ffmpeg is not installed"
[ -n "$dir" ] || dir=$(mktemp -d /tmp/kelvane-soak-render.XXXXXX)
mkdir -p "$dir"
[ -n "$duration" ] || duration=$seconds
log=$dir/render.log music=$dir/music-$seconds.wav out=$dir/out.mkv

[ -f "$music" ] || { echo "making $seconds s of music in $music"; soak_music "$seconds" "$music"; }

echo "# kelvane render $duration s at $size, $fps fps, $jobs jobs; $(date -u +%FT%TZ)" > "$log"
echo "# seconds rss_kB peak_kB threads fds children names" >> "$log"
start=$(date +%s)
KELVANE_SOAK_REAL_FFMPEG=$real_ffmpeg PATH="$here/null-ffmpeg:$PATH" \
  "$kelvane" render "$music" --duration "$duration" --size "$size" --fps "$fps" --jobs "$jobs" -q -o "$out" &
pid=$!
seen=$dir/children.txt
: > "$seen"
while kill -0 "$pid" 2>/dev/null; do
  line=$(soak_sample "$pid" "$start") && echo "$line" >> "$log"
  soak_descendants "$pid" >> "$seen"
  sleep "$interval"
done
status=0
wait "$pid" || status=$?
elapsed=$(( $(date +%s) - start ))

failed=0
echo "render ended with status $status after $elapsed s ($(awk -v s="$duration" -v e="$elapsed" 'BEGIN { printf "%.2f", s / e }')x real time); log $log"
[ "$status" -eq 0 ] || failed=1
soak_summary "$log"
soak_flat "$log" || failed=1
# Children that outlive the render, and what it may have left in the folder.
left=""
for child in $(sort -u "$seen"); do kill -0 "$child" 2>/dev/null && left+=" $child($(cat /proc/"$child"/comm 2>/dev/null))"; done
if [ -n "$left" ]; then echo "children still running after the render:$left"; failed=1; else echo "children seen: $(sort -u "$seen" | wc -l), none left running"; fi
leftovers=$(find "$dir" -maxdepth 1 -name '.kelvane-*' | wc -l)
if [ "$leftovers" -ne 0 ]; then echo "temporary files left in $dir: $leftovers"; failed=1; fi
if [ "$status" -eq 0 ] && [ ! -f "$out" ]; then echo "no output at $out"; failed=1; fi
rm -f "$out"
[ "$failed" -eq 0 ] && echo "render soak: passed" || echo "render soak: FAILED"
exit "$failed"
