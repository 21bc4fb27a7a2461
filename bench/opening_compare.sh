#!/usr/bin/env bash
# How long opening a file with a long end of zeros takes, and how much of it
# is read, with two builds of kelvane side by side in one run: the base built
# from a git revision (default: where this branch left main), against
# build/kelvane. Each run is a snapshot half a second in, which reads no
# further than that once the file is open.
#
#   bash bench/opening_compare.sh [BASE_REV]
#
# The files: two seconds of WAV followed by zeros to 256 MB, and to 20 GB (a
# sparse file: the zeros take no room on the disk); an MP3 followed by zeros
# to 20 GB. A run still going after LIMIT seconds (default 60) is stopped and
# shown as such. Bytes read are the process's own count (rchar), which the
# kernel adds to this shell's when it reaps the process. Run by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
base_rev=${1:-$(git merge-base HEAD main)}
limit=${LIMIT:-60}
new=${KELVANE_BUILD:-build}/kelvane
work=${TMPDIR:-/tmp}/kelvane-opening
base_tree=$work/base-$(git rev-parse --short "$base_rev")
base=$base_tree/build/kelvane
mkdir -p "$work"

[ -x "$new" ] || { echo "build kelvane first (bash scripts/build)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
source bench/base_build.sh
build_base_kelvane "$base_rev" "$base_tree"

tone="sine=frequency=440:duration=2,aformat=channel_layouts=stereo"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$tone" -c:a pcm_s16le "$work/tone.wav"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$tone" -c:a libmp3lame "$work/tone.mp3"
# zeros SOURCE FILE BYTES: SOURCE, then a hole to BYTES.
zeros() { cp "$1" "$2" && truncate -s "$3" "$2"; }
zeros "$work/tone.wav" "$work/zeros-256M.wav" 256M
zeros "$work/tone.wav" "$work/zeros-20G.wav" 20G
zeros "$work/tone.mp3" "$work/zeros-20G.mp3" 20G

# The bytes this shell and the processes it reaped have read, in REPLY.
bytes_read() {
  local key value
  while read -r key value; do [ "$key" = rchar: ] && REPLY=$value; done </proc/$BASHPID/io
}

# measure BINARY FILE: prints "SECONDS MEGABYTES STATUS" of one snapshot.
measure() {
  local before after start end status=0
  bytes_read
  before=$REPLY
  start=$(date +%s.%N)
  timeout "$limit" "$1" snapshot "$2" --at 0.5 -o "$work/shot.png" --size 64x36 2>/dev/null || status=$?
  end=$(date +%s.%N)
  bytes_read
  after=$REPLY
  awk -v a="$start" -v b="$end" -v r=$((after - before)) -v s=$status \
    'BEGIN {printf "%.3f %.1f %d\n", b - a, r / 1048576, s}'
}

# show SECONDS MEGABYTES STATUS
show() {
  if [ "$3" = 124 ]; then
    printf 'stopped at %s s, %8.1f MB read' "$limit" "$2"
  else
    printf '%7.3f s, %8.1f MB read, exit %d' "$1" "$2" "$3"
  fi
}

echo "opening (a snapshot at 0.5 s), base $base_rev against $new:"
for file in zeros-256M.wav zeros-20G.wav zeros-20G.mp3; do
  read -r bs bm bst <<<"$(measure "$base" "$work/$file")"
  read -r ns nm nst <<<"$(measure "$new" "$work/$file")"
  printf '%-16s base %s  new %s' "$file" "$(show "$bs" "$bm" "$bst")" "$(show "$ns" "$nm" "$nst")"
  awk -v b="$bs" -v n="$ns" -v stopped=$((bst == 124)) \
    'BEGIN {printf "  (%s%.0fx as fast)\n", stopped ? "more than " : "", b / n}'
done
rm -f "$work"/zeros-* "$work/shot.png"
