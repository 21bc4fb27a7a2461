#!/usr/bin/env bash
# Play soak: `kelvane play` in a window under Xvfb for half an hour, with a
# seek key every few seconds typed by xdotool, full screen on and off and a
# pause now and then; the process's resident memory, threads, descriptors
# and children are sampled at each key. Then Q, and checks that it ends
# by itself and that nothing it started outlives it.
#
#   bench/soak/play_soak.sh [--seconds N] [--every S] [--dir DIR] [--kelvane PATH]
#
# Defaults: 1800 s of music played for 1800 s, a key every 3 s, a fresh
# folder under /tmp, build/kelvane. Needs Xvfb, openbox and xdotool
# (scripts/install-deps). The sound goes to SDL's disk driver, writing to
# /dev/null at the pace of a real device.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/soak_common.sh"

seconds=1800 every=3 dir="" kelvane="$here/../../build/kelvane"
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --kelvane) kelvane=$2; shift 2 ;;
    *) soak_die "unknown option $1 (see the head of $0)" ;;
  esac
done
[ -x "$kelvane" ] || soak_die "no kelvane at $kelvane: build it first"
for tool in Xvfb openbox xdotool; do command -v "$tool" > /dev/null || soak_die "$tool is not installed"; done
[ -n "$dir" ] || dir=$(mktemp -d /tmp/kelvane-soak-play.XXXXXX)
mkdir -p "$dir"
log=$dir/play.log titles=$dir/titles.log music=$dir/music-$seconds.wav
[ -f "$music" ] || { echo "making $seconds s of music in $music"; soak_music "$seconds" "$music"; }

# Xvfb picks a free display and writes its number to descriptor 3.
exec 3> "$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > "$dir/xvfb.out" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || soak_die "Xvfb did not start"
export DISPLAY=:$(head -1 "$dir/display")
printf '%s\n' '<openbox_config xmlns="http://openbox.org/3.4/rc"><applications><application class="*"><decor>no</decor></application></applications></openbox_config>' > "$dir/openbox.xml"
openbox --config-file "$dir/openbox.xml" --startup "touch $dir/openbox.ready" > "$dir/openbox.out" 2>&1 &
openbox=$!
pid=""
cleanup() {
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  for helper in "$openbox" "$xvfb"; do kill "$helper" 2>/dev/null || true; wait "$helper" 2>/dev/null || true; done
}
trap cleanup EXIT
for _ in $(seq 100); do [ -f "$dir/openbox.ready" ] && break; sleep 0.1; done
[ -f "$dir/openbox.ready" ] || soak_die "openbox did not start"

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null KELVANE_PLAY_REPORT=1 \
  "$kelvane" play "$music" > "$dir/kelvane.out" 2>&1 &
pid=$!
window=""
find_window() { window=$(xdotool search --name '^Kelvane - .*[|] frame ' 2>/dev/null | tail -1) || window=""; }
for _ in $(seq 300); do find_window; [ -n "$window" ] && break; kill -0 "$pid" || soak_die "kelvane ended at start"; sleep 0.1; done
[ -n "$window" ] || soak_die "no window came"

echo "# kelvane play $seconds s, a key every $every s; $(date -u +%FT%TZ)" > "$log"
echo "# seconds rss_kB peak_kB threads fds children names" >> "$log"
echo "# seconds frame sample keys_taken keys_sent" > "$titles"
seen=$dir/children.txt
: > "$seen"
start=$(date +%s) sent=0 ended=0 last=""
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
  kill -0 "$pid" 2>/dev/null || { ended=1; break; }
  last=$(soak_sample "$pid" "$start") && echo "$last" >> "$log"
  soak_descendants "$pid" >> "$seen"
  title=$(xdotool getwindowname "$window" 2>/dev/null) || { find_window; title=$(xdotool getwindowname "$window" 2>/dev/null || true); }
  sample=$(sed -n 's/.* | frame \([0-9]*\) sample \([0-9]*\) .* keys \([0-9]*\) .*/\1 \2 \3/p' <<< "$title")
  echo "$(( $(date +%s) - start )) $sample $sent" >> "$titles"
  position=$(awk '{print $2}' <<< "$sample")
  # Mostly seeks both ways; back to the start near the end, so that the
  # file plays on for the whole soak; full screen and pause now and then.
  n=$(( sent % 40 ))
  if [ -n "$position" ] && [ "$position" -gt $(( (seconds - 120) * 44100 )) ]; then key=Home
  elif [ "$n" -eq 10 ] || [ "$n" -eq 11 ] || [ "$n" -eq 30 ] || [ "$n" -eq 31 ]; then key=f
  elif [ "$n" -eq 20 ] || [ "$n" -eq 21 ]; then key=space
  else key=$(shuf -n 1 -e Right Right Right Left Up Up Down); fi
  xdotool key --window "$window" "$key" 2>/dev/null || { find_window; xdotool key --window "$window" "$key" 2>/dev/null || true; }
  sent=$((sent + 1))
  sleep "$every"
done
[ "$ended" -eq 0 ] || soak_die "kelvane play ended by itself before the soak's end; see $dir/kelvane.out"

# The figures just before quitting, then Q; it must end by itself.
before=$(soak_sample "$pid" "$start") && echo "$before" >> "$log"
taken=$(xdotool getwindowname "$window" | sed -n 's/.* keys \([0-9]*\) .*/\1/p')
xdotool key --window "$window" q
quit=$(date +%s) status=""
while [ $(( $(date +%s) - quit )) -lt 30 ]; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then echo "kelvane play did not end within 30 s of Q"; status=hung; else status=0; wait "$pid" || status=$?; fi
pid_was=$pid pid=""

failed=0
echo "kelvane play quit with status $status; keys sent $sent, taken $taken (one more, Q, after); log $log"
[ "$status" = 0 ] || failed=1
soak_summary "$log"
soak_flat "$log" || failed=1
echo "before quitting: threads $(awk '{print $4}' <<< "$before"), fds $(awk '{print $5}' <<< "$before"), children $(awk '{print $6}' <<< "$before")"
left=""
for child in $(sort -u "$seen"); do kill -0 "$child" 2>/dev/null && left+=" $child($(cat /proc/"$child"/comm 2>/dev/null))"; done
if [ -n "$left" ]; then echo "children still running after quitting:$left"; failed=1; else echo "children seen: $(sort -u "$seen" | wc -l), none left running"; fi
# Anything still holding the music file: a process, or a thread of one.
holders=$(pgrep -f -- "$music" || true)
if [ -n "$holders" ]; then echo "processes still naming $music: $holders"; failed=1; fi
if [ -e "/proc/$pid_was" ]; then echo "process $pid_was still exists"; failed=1; fi
[ "$failed" -eq 0 ] && echo "play soak: passed" || echo "play soak: FAILED"
exit "$failed"
