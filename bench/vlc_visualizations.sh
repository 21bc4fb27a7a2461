#!/usr/bin/env bash
# Processor time per picture of Kelvane in VLC, side by side with VLC's own
# spectrum visualisation, on the same file (the built-in demo's twelve
# seconds of music) at 1280x720, in one run. VLC plays in real time (the
# test-only kelvanecapture plug-in paces the sound like a sound card and
# counts the pictures shown, taken as they come); the processor time of the
# whole of VLC (user and system) with no visualisation is taken from each, so
# what is left is the visualisation's, pictures shown through VLC's video
# output included. VLC runs as nobody, as it refuses root. Run by hand; takes
# about two minutes.
#
#   bash bench/vlc_visualizations.sh [ROUNDS]   (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=$(realpath "${KELVANE_BUILD:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"
mkdir -m 777 "$work/home" "$work/plugins"
cp -L "$build/vlc-plugins/libkelvane_plugin.so" "$build/vlc-plugins/Kelvane_R.svp" \
  "$build/tests/vlc/capture/libkelvanecapture_plugin.so" "$work/plugins/"
chmod -R a+rX "$work/plugins"

"$build/kelvane" demo "$work/demo" --size 64x36 -q
ffmpeg -hide_banner -loglevel error -y -i "$work/demo/kelvane-demo.mp4" -vn -c:a pcm_s16le "$work/demo.wav"
chmod a+r "$work/demo.wav"

# Prints "CPU_SECONDS PICTURES" of one run of VLC with these arguments.
play() {
  local pictures=$work/pictures.bin times
  rm -f "$pictures"
  TIMEFORMAT='%U %S'
  times=$( { time setpriv --reuid=65534 --regid=65534 --clear-groups -- env HOME="$work/home" \
    VLC_PLUGIN_PATH="$work/plugins" cvlc --aout=kelvanecapture --vout=kelvanecapture --kelvanecapture-count \
    --kelvanecapture-pictures="$pictures" --no-video-title-show --effect-width=1280 --effect-height=720 \
    --play-and-exit "$@" "$work/demo.wav" >/dev/null 2>&1; } 2>&1)
  local count=0
  [ -f "$pictures" ] && count=$(($(stat -c %s "$pictures") / 32))
  awk -v t="$times" -v n="$count" 'BEGIN { split(t, p, " "); printf "%.3f %d\n", p[1] + p[2], n }'
}

declare -A cpu pictures
names=(none kelvane spectrum)
declare -A arguments=([none]="" [kelvane]="--audio-visual=kelvane" [spectrum]="--audio-visual=visual --effect-list=spectrum")
for round in $(seq "$rounds"); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    read -r seconds count < <(play ${arguments[$name]})
    cpu[$name]="${cpu[$name]:-} $seconds"
    pictures[$name]="${pictures[$name]:-} $count"
    echo "round $round, $name: $seconds s of processor, $count pictures"
  done
done

median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base=$(median "${cpu[none]}")
echo
echo "VLC alone on the demo: $base s of processor (median of $rounds)"
for name in kelvane spectrum; do
  total=$(median "${cpu[$name]}") count=$(median "${pictures[$name]}")
  awk -v n="$name" -v t="$total" -v b="$base" -v c="$count" 'BEGIN {
    printf "%-9s %6.3f s over VLC alone for %4d pictures: %6.2f ms per picture\n", n, t - b, c, (t - b) * 1000 / c }'
done
