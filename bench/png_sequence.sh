#!/usr/bin/env bash
# The whole one-job PNG sequence of two builds, side by side:
#   kelvane render AUDIO -o DIR/%05d.png --jobs 1 --size 1920x1080
# for SECONDS of each signal (a recording of music, the freedesktop theme's
# sounds end to end, and full-scale noise), RUNS times, the two builds taking
# turns; prints the median wall time of each and how many times faster
# BUILD_DIR is, the same of the processor time (user and system: on a
# loaded machine it counts less of the others' work), the bytes of the
# frames each made, and whether the two sequences decode (by ffmpeg) to the
# same pixels, with the machine's load before and after. Run it under
# taskset to hold both to the same core.
#
#   taskset -c 3 bench/png_sequence.sh BUILD_DIR EARLIER_BUILD_DIR [SECONDS] [RUNS]
#
# SECONDS defaults to 10 (600 frames at the default 60 fps), RUNS to 5. The
# recordings come from asterisk-moh-opsound-wav and sound-theme-freedesktop
# (scripts/install-deps); without them their rows are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "png_sequence: $*" >&2; exit 1; }
[ $# -ge 2 ] || fail "usage: bench/png_sequence.sh BUILD_DIR EARLIER_BUILD_DIR [SECONDS] [RUNS]"
build=$1 earlier=$2 seconds=${3:-10} runs=${4:-5}
[[ $seconds =~ ^[1-9][0-9]{0,3}$ ]] || fail "SECONDS must be a whole number from 1 to 9999, not '$seconds'"
[[ $runs =~ ^[1-9][0-9]?$ ]] || fail "RUNS must be a whole number from 1 to 99, not '$runs'"
for b in "$build" "$earlier"; do [ -x "$b/kelvane" ] || fail "no $b/kelvane"; done
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-png-sequence.XXXXXX")
trap 'rm -rf "$work"' EXIT

signals=()
moh=/usr/share/asterisk/moh/reno_project-system.wav
if [ -f "$moh" ]; then
  ffmpeg -nostdin -v error -ss 60 -t "$seconds" -i "$moh" -c:a pcm_s16le "$work/recording.wav"
  signals+=(recording)
else
  echo "png_sequence: no $moh (package asterisk-moh-opsound-wav): no recording of music" >&2
fi
mapfile -t sounds < <(find /usr/share/sounds/freedesktop/stereo -name '*.oga' 2>/dev/null | sort)
if [ ${#sounds[@]} -gt 0 ]; then
  inputs=() graph=""
  for i in "${!sounds[@]}"; do
    inputs+=(-i "${sounds[$i]}")
    graph+="[$i:a]aresample=44100,aformat=channel_layouts=stereo[s$i];"
  done
  for i in "${!sounds[@]}"; do graph+="[s$i]"; done
  ffmpeg -nostdin -v error "${inputs[@]}" -filter_complex "${graph}concat=n=${#sounds[@]}:v=0:a=1[out]" \
    -map "[out]" -c:a pcm_s16le "$work/sounds-once.wav"
  ffmpeg -nostdin -v error -stream_loop -1 -i "$work/sounds-once.wav" -t "$seconds" -c:a pcm_s16le "$work/sounds.wav"
  signals+=(sounds)
else
  echo "png_sequence: no freedesktop sounds (package sound-theme-freedesktop): no recording of sounds" >&2
fi
ffmpeg -nostdin -v error -filter_complex \
  "anoisesrc=a=1:c=white:seed=1:r=44100[l];anoisesrc=a=1:c=white:seed=2:r=44100[r];[l][r]amerge=inputs=2" \
  -t "$seconds" -ac 2 -c:a pcm_s16le "$work/noise.wav"
signals+=(noise)

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# One render into $work/frames-NAME: its wall and processor seconds appended
# to $work/wall-NAME and $work/cpu-NAME, the bytes of its frames in
# $work/bytes-NAME.
render() {
  local kelvane=$1 audio=$2 name=$3 times
  rm -rf "$work/frames-$name" && mkdir "$work/frames-$name"
  times=$( { TIMEFORMAT='%R %U %S'; time "$kelvane" render "$audio" -o "$work/frames-$name/%05d.png" --jobs 1 \
    --size 1920x1080 -q; } 2>&1) || fail "$kelvane failed: $times"
  du -sb --apparent-size "$work/frames-$name" | cut -f1 >"$work/bytes-$name"
  times=$(tail -n 1 <<<"$times")  # the time keyword's line comes last
  awk '{print $1}' <<<"$times" >>"$work/wall-$name"
  awk '{printf "%.3f\n", $2 + $3}' <<<"$times" >>"$work/cpu-$name"
}

# The sequence's pixels, decoded by ffmpeg, as one checksum.
pixels() {
  local sum
  sum=$(ffmpeg -nostdin -v error -i "$1/%05d.png" -f rawvideo -pix_fmt rgb24 - | md5sum) || return 1
  echo "${sum%% *}"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(getconf _NPROCESSORS_ONLN) cores)"
printf '%-10s %6s %9s %9s %8s %9s %9s %8s %9s %9s %7s  %s\n' signal frames "earlier s" "this s" faster \
  "earlier" "this" faster "earlier" "this" size pixels
printf '%-10s %6s %9s %9s %8s %9s %9s %8s %9s %9s %7s\n' "" "" "(wall)" "(wall)" "" "cpu s" "cpu s" "" \
  "KiB/f" "KiB/f" "ratio"
for signal in "${signals[@]}"; do
  rm -f "$work"/wall-* "$work"/cpu-*
  for ((i = 0; i < runs; i++)); do
    render "$earlier/kelvane" "$work/$signal.wav" earlier
    render "$build/kelvane" "$work/$signal.wav" this
  done
  frames=$(find "$work/frames-this" -name '*.png' | wc -l)
  before=$(pixels "$work/frames-earlier") || fail "ffmpeg cannot decode the earlier build's $signal frames"
  after=$(pixels "$work/frames-this") || fail "ffmpeg cannot decode this build's $signal frames"
  same=differ
  [ "$before" = "$after" ] && same=same
  a=$(median <"$work/wall-earlier") b=$(median <"$work/wall-this")
  ca=$(median <"$work/cpu-earlier") cb=$(median <"$work/cpu-this")
  awk -v n="$signal" -v f="$frames" -v a="$a" -v b="$b" -v ca="$ca" -v cb="$cb" \
    -v ba="$(cat "$work/bytes-earlier")" -v bb="$(cat "$work/bytes-this")" -v p="$same" 'BEGIN {
      printf "%-10s %6d %9.3f %9.3f %7.2fx %9.3f %9.3f %7.2fx %9.1f %9.1f %7.3f  %s\n", n, f, a, b, a / b, ca, cb,
        ca / cb, ba / f / 1024, bb / f / 1024, bb / ba, p }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
