#!/usr/bin/env bash
# Renders the demo's sound with two builds of kelvane side by side in one run,
# rounds interleaved, and prints medians and ratios: the base built from a git
# revision (default: where this branch left main), against build/kelvane.
#
#   bash bench/render_compare.sh [png|video|memory|all] [BASE_REV]
#
#   png     1920x1080 PNG sequence, 4 s at 60 fps, --jobs 1: seconds, bytes,
#           and that both sequences decode to the same pixels
#   video   1920x1080 at 60 fps, 8 s, .mp4 and .webm on every core: seconds,
#           bytes, and SSIM and PSNR of the decoded frames against the PNGs
#   memory  3840x2160 at 60 fps, 2 s, PNG sequence and .mp4 on every core:
#           kelvane's own peak resident memory (VmHWM), and ffmpeg's
#   scaling render_bench's raw frames at 1 to 15 jobs, the base's build of it
#           and build/bench/render_bench in turn (not part of all)
#   encoder the .mp4 at its defaults (x264 superfast, CRF 18, AAC), 1920x1080
#           at 60 fps for 10 s and 3840x2160 for 4 s: base, new, and ffmpeg's
#           own showcqt -> libx264 at the same preset and CRF on the same
#           sound, each round in a shuffled order on the same cores: seconds
#           (medians), each side's speed against showcqt (median of the
#           rounds' ratios), the peak resident memory of kelvane and of its
#           ffmpeg (and showcqt's ffmpeg), the load average before and after;
#           then SSIM and PSNR of base and new against the PNGs of the same
#           frames (not part of all)
#
# Set ROUNDS (default 3) for more rounds; CORES (a taskset list, as 0-5)
# runs every side of encoder on those processors alone. Needs ffmpeg. Run
# by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
base_rev=${2:-$(git merge-base HEAD main)}
rounds=${ROUNDS:-3}
new=${KELVANE_BUILD:-build}/kelvane
work=${TMPDIR:-/tmp}/kelvane-compare
base_tree=$work/base-$(git rev-parse --short "$base_rev")
base=$base_tree/build/kelvane
mkdir -p "$work"

[ -x "$new" ] || { echo "build kelvane first (bash scripts/build)" >&2; exit 1; }
source bench/base_build.sh
build_base_kelvane "$base_rev" "$base_tree"

# The demo's sound as a file both builds can read.
audio=$work/demo.wav
if [ ! -f "$audio" ]; then
  "$new" demo "$work/demo" --size 64x36 -q
  ffmpeg -hide_banner -loglevel error -y -i "$work/demo/kelvane-demo.mp4" -vn -c:a pcm_s16le "$audio"
fi

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

# run LABEL BINARY ARGS...: one render, its seconds appended to $work/LABEL.times.
run() {
  local label=$1 binary=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  "$binary" render "$audio" "$@" -q
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b-a}' >>"$work/$label.times"
}

# compare NAME OUT_BASE OUT_NEW ARGS...: rounds of base then new, medians.
compare() {
  local name=$1 out_base=$2 out_new=$3
  shift 3
  rm -f "$work/base.times" "$work/new.times"
  for ((r = 0; r < rounds; ++r)); do
    for side in base new; do
      local out binary
      if [ $side = base ]; then out=$out_base binary=$base; else out=$out_new binary=$new; fi
      case $out in *%*) rm -rf "$(dirname "$out")" && mkdir -p "$(dirname "$out")" ;; *) rm -f "$out" ;; esac
      run $side "$binary" -o "$out" "$@"
    done
  done
  local tb tn
  tb=$(median <"$work/base.times")
  tn=$(median <"$work/new.times")
  printf '%-28s base %7.2f s  new %7.2f s  speed-up %sx  (medians of %d)\n' "$name" "$tb" "$tn" "$(ratio "$tb" "$tn")" "$rounds"
}

bytes() { du -cb "$@" | tail -1 | cut -f1; }

# ssim_psnr VIDEO FRAMES_PATTERN: both measured in RGB against the PNGs.
ssim_psnr() {
  # Frames are paired by number: a container's rounded timestamps would
  # otherwise pair some with their neighbours.
  local scores ssim psnr
  scores=$(ffmpeg -hide_banner -nostats -i "$1" -framerate 60 -i "$2" -lavfi \
    '[0:v]settb=1/60,setpts=N,format=gbrp,split[a1][a2];[1:v]settb=1/60,setpts=N,format=gbrp,split[b1][b2];[a1][b1]ssim;[a2][b2]psnr' \
    -f null - 2>&1)
  ssim=$(grep -o 'All:[0-9.]*' <<<"$scores" | cut -d: -f2)
  psnr=$(grep -o 'average:[0-9.inf]*' <<<"$scores" | cut -d: -f2)
  echo "SSIM $ssim  PSNR $psnr dB"
}

if [ "$what" = png ] || [ "$what" = all ]; then
  compare "PNG 1920x1080, --jobs 1" "$work/png-base/%05d.png" "$work/png-new/%05d.png" \
    --size 1920x1080 --fps 60 --duration 4 --jobs 1
  echo "  bytes: base $(bytes "$work"/png-base/*.png)  new $(bytes "$work"/png-new/*.png)"
  if cmp -s <(ffmpeg -loglevel error -i "$work/png-base/%05d.png" -f framemd5 -) \
            <(ffmpeg -loglevel error -i "$work/png-new/%05d.png" -f framemd5 -); then
    echo "  pixels: the two sequences decode to the same frames"
  else
    echo "  pixels: THE SEQUENCES DIFFER" && exit 1
  fi
fi

if [ "$what" = video ] || [ "$what" = all ]; then
  [ -d "$work/png-ref" ] || { mkdir -p "$work/png-ref" && "$new" render "$audio" -o "$work/png-ref/%05d.png" \
    --size 1920x1080 --fps 60 --duration 8 -q; }
  for ext in mp4 webm; do
    compare "$ext 1920x1080 60 fps" "$work/video-base.$ext" "$work/video-new.$ext" --size 1920x1080 --fps 60 --duration 8
    echo "  bytes: base $(bytes "$work/video-base.$ext")  new $(bytes "$work/video-new.$ext")"
    echo "  base: $(ssim_psnr "$work/video-base.$ext" "$work/png-ref/%05d.png")"
    echo "  new:  $(ssim_psnr "$work/video-new.$ext" "$work/png-ref/%05d.png")"
  done
fi

# peak LABEL BINARY ARGS...: kelvane's VmHWM and its ffmpeg child's, in MB,
# read from /proc while the render runs.
peak() {
  local label=$1 binary=$2
  shift 2
  "$binary" render "$audio" "$@" -q &
  local pid=$! own=0 child=0
  while kill -0 $pid 2>/dev/null; do
    local v
    v=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null || true)
    [ -n "$v" ] && own=$v
    for c in $(cat /proc/$pid/task/*/children 2>/dev/null); do
      v=$(awk '/VmHWM/ {print $2}' /proc/"$c"/status 2>/dev/null || true)
      [ -n "$v" ] && [ "$v" -gt "$child" ] && child=$v
    done
    sleep 0.05
  done
  wait $pid
  printf '%-34s kelvane %5d MB  ffmpeg %5d MB\n' "$label" $((own / 1024)) $((child / 1024))
}

if [ "$what" = memory ] || [ "$what" = all ]; then
  for side in base new; do
    binary=$base && [ $side = new ] && binary=$new
    rm -rf "$work/mem-seq" && mkdir -p "$work/mem-seq"
    peak "$side: PNG 3840x2160" "$binary" -o "$work/mem-seq/%05d.png" --size 3840x2160 --fps 60 --duration 2
    rm -f "$work/mem.mp4"
    peak "$side: mp4 3840x2160" "$binary" -o "$work/mem.mp4" --size 3840x2160 --fps 60 --duration 2
  done
fi

# watch LABEL COMMAND...: runs the command and appends to $work/LABEL.runs its
# seconds, its own peak resident memory and its largest child's (VmHWM, in
# MB), read from /proc every 20 ms with the shell's builtins alone.
watch() {
  local label=$1
  shift
  local start=$EPOCHREALTIME own=0 child=0 f c kids
  ${CORES:+taskset -c "$CORES"} "$@" &
  local pid=$!
  while kill -0 $pid 2>/dev/null; do
    hwm $pid && own=$HWM
    for f in /proc/$pid/task/*/children; do
      kids=()
      read -r -a kids 2>/dev/null <"$f" || true
      for c in "${kids[@]}"; do hwm "$c" && [ "$HWM" -gt "$child" ] && child=$HWM; done
    done
    sleep 0.02
  done
  wait $pid
  awk -v a="$start" -v b="$EPOCHREALTIME" -v o="$own" -v c="$child" \
    'BEGIN {printf "%.3f %d %d\n", b - a, o / 1024, c / 1024}' >>"$work/$label.runs"
}

# hwm PID: sets HWM to its VmHWM in kB; false when it has none (gone).
hwm() {
  local k v r
  HWM=
  while read -r k v r; do
    [ "$k" = VmHWM: ] && HWM=$v && return 0
  done 2>/dev/null <"/proc/$1/status"
  return 1
}

# encoder_round SIZE SECONDS: base, new and showcqt once each, in a shuffled order.
encoder_round() {
  local size=$1 seconds=$2 side
  for side in $(printf '%s\n' base new showcqt | shuf); do
    case $side in
      base | new)
        local binary=$base && [ $side = new ] && binary=$new
        watch "$side-$size" "$binary" render "$audio" -o "$work/enc-$side-$size.mp4" --size "$size" --fps 60 \
          --duration "$seconds" -q ;;
      showcqt)
        watch "showcqt-$size" ffmpeg -hide_banner -loglevel error -nostdin -y -i "$audio" -filter_complex \
          "[0:a]showcqt=s=$size:r=60[v]" -map "[v]" -map 0:a -t "$seconds" -c:v libx264 -preset superfast -crf 18 \
          -c:a aac -b:a 192k "$work/enc-showcqt-$size.mp4" ;;
    esac
  done
}

# encoder_report SIZE: medians, speed against showcqt round by round, peaks.
encoder_report() {
  local size=$1 side
  for side in base new showcqt; do
    paste "$work/$side-$size.runs" "$work/showcqt-$size.runs" | awk -v side="$side" -v size="$size" '
      function med(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      }
      { n++; t[n] = $1; r[n] = $4 / $1; if ($2 > own) own = $2; if ($3 > child) child = $3 }
      END {
        mem = side == "showcqt" ? sprintf("ffmpeg %5d MB", own) : sprintf("kelvane %4d MB  ffmpeg %5d MB  together %5d MB", own, child, own + child)
        printf "%-9s %-9s %6.2f s  %5.2fx showcqt   %s\n", side, size, med(t, n), med(r, n), mem
      }'
  done
}

if [ "$what" = encoder ]; then
  rm -f "$work"/*.runs
  echo "cores: ${CORES:-all $(nproc) this shell may use}; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for ((r = 0; r < rounds; ++r)); do
    encoder_round 1920x1080 10
    encoder_round 3840x2160 4
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)  (medians of $rounds rounds)"
  encoder_report 1920x1080
  encoder_report 3840x2160
  for size in 1920x1080 3840x2160; do
    seconds=10 && [ $size = 3840x2160 ] && seconds=4
    ref=$work/png-ref-$size
    [ -f "$ref/$(printf '%05d' $((seconds * 60 - 1))).png" ] || { rm -rf "$ref" && mkdir -p "$ref" &&
      "$new" render "$audio" -o "$ref/%05d.png" --size $size --fps 60 --duration $seconds -q; }
    for side in base new; do
      echo "  $side $size: $(ssim_psnr "$work/enc-$side-$size.mp4" "$ref/%05d.png")  $(bytes "$work/enc-$side-$size.mp4") bytes"
    done
  done
fi

if [ "$what" = scaling ]; then
  base_bench=$base_tree/build-bench/bench/render_bench
  if [ ! -x "$base_bench" ]; then
    cmake -S "$base_tree" -B "$base_tree/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
      -DKELVANE_BUILD_TOOLS=OFF -DKELVANE_BUILD_FRAME_SUITE=OFF >/dev/null
    cmake --build "$base_tree/build-bench" -j6 --target render_bench >/dev/null
  fi
  for ((r = 0; r < rounds; ++r)); do
    for side in base new; do
      bench=$base_bench && [ $side = new ] && bench=${KELVANE_BUILD:-build}/bench/render_bench
      "$bench" --benchmark_filter="${FILTER:-RawFrames}" 2>/dev/null | grep '^BM_' | sed "s/^/$side /"
    done
  done
fi
