#!/usr/bin/env bash
# Weighs encoder settings for kelvane's videos on real frames of the display:
# the demo rendered to a 1920x1080 PNG sequence at 60 fps, fed to ffmpeg as
# the raw frames kelvane pipes it, once per setting. Prints seconds, bytes,
# and SSIM and PSNR of the decoded video against the PNGs (in RGB, as a
# viewer sees it). Run by hand; takes a few minutes.
#
#   bash bench/video_settings.sh [SECONDS]   (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-4}
kelvane=${KELVANE_BUILD:-build}/kelvane
work=${TMPDIR:-/tmp}/kelvane-video-settings
mkdir -p "$work"
frames=$((seconds * 60))

if [ ! -f "$work/demo.wav" ]; then
  "$kelvane" demo "$work/demo" --size 64x36 -q
  ffmpeg -hide_banner -loglevel error -y -i "$work/demo/kelvane-demo.mp4" -vn -c:a pcm_s16le "$work/demo.wav"
fi
if [ ! -f "$work/png/$(printf '%05d' $((frames - 1))).png" ]; then
  rm -rf "$work/png" && mkdir -p "$work/png"
  "$kelvane" render "$work/demo.wav" -o "$work/png/%05d.png" --size 1920x1080 --fps 60 --duration "$seconds" -q
fi
# The raw frames in memory, so that reading them costs next to nothing.
raw=/dev/shm/kelvane-video-settings-$$.raw
trap 'rm -f "$raw"' EXIT
ffmpeg -hide_banner -loglevel error -y -i "$work/png/%05d.png" -f rawvideo -pix_fmt bgr0 "$raw"

measure() {
  local name=$1 ext=$2
  shift 2
  local out=$work/out.$ext start end
  start=$(date +%s.%N)
  ffmpeg -hide_banner -nostdin -loglevel error -y -f rawvideo -pixel_format bgr0 -video_size 1920x1080 \
    -framerate 60 -i "$raw" "$@" -pix_fmt yuv420p "$out"
  end=$(date +%s.%N)
  # Frames are paired by number: a container's rounded timestamps would
  # otherwise pair some with their neighbours.
  local scores ssim psnr
  scores=$(ffmpeg -hide_banner -nostats -i "$out" -framerate 60 -i "$work/png/%05d.png" -lavfi \
    '[0:v]settb=1/60,setpts=N,format=gbrp,split[a1][a2];[1:v]settb=1/60,setpts=N,format=gbrp,split[b1][b2];[a1][b1]ssim;[a2][b2]psnr' \
    -f null - 2>&1)
  ssim=$(grep -o 'All:[0-9.]*' <<<"$scores" | cut -d: -f2)
  psnr=$(grep -o 'average:[0-9.inf]*' <<<"$scores" | cut -d: -f2)
  awk -v n="$name" -v a="$start" -v b="$end" -v f="$frames" -v s="$(stat -c %s "$out")" -v q="$ssim" -v p="$psnr" \
    'BEGIN {printf "%-44s %6.2f s %6.1f fps %9d bytes  SSIM %s  PSNR %s dB\n", n, b-a, f/(b-a), s, q, p}'
}

# What 4:2:0 alone loses: the ceiling every setting is judged against.
measure "x264 lossless (qp 0), the 4:2:0 ceiling" mkv -c:v libx264 -preset ultrafast -qp 0
# ffmpeg turning the frames into 4:2:0 and nothing else: one thread in this
# ffmpeg, and the bound on any encoder fed RGB frames (kelvane feeds its
# 8-bit formats already converted by its workers).
start=$(date +%s.%N)
ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pixel_format bgr0 -video_size 1920x1080 -framerate 60 \
  -i "$raw" -pix_fmt yuv420p -f null -
awk -v a="$start" -v b="$(date +%s.%N)" -v f="$frames" 'BEGIN {printf "%-44s %6.2f s %6.1f fps\n", "conversion to 4:2:0 alone", b-a, f/(b-a)}'
# The same frames handed to ffmpeg already in 4:2:0, as kelvane's workers
# convert them: what the encoders reach past that bound, with x264's own
# thread count and with two threads a core.
yuv=/dev/shm/kelvane-video-settings-$$.yuv
trap 'rm -f "$raw" "$yuv"' EXIT
ffmpeg -hide_banner -loglevel error -y -f rawvideo -pixel_format bgr0 -video_size 1920x1080 -framerate 60 -i "$raw" \
  -f rawvideo -pix_fmt yuv420p "$yuv"
for preset in medium superfast; do
  for threads in 0 $((2 * $(nproc))); do
    start=$(date +%s.%N)
    ffmpeg -hide_banner -nostdin -loglevel error -y -f rawvideo -pixel_format yuv420p -video_size 1920x1080 \
      -framerate 60 -i "$yuv" -c:v libx264 -preset $preset -crf 18 -threads $threads "$work/out-yuv.mp4"
    awk -v n="x264 $preset crf 18 threads $threads, fed 4:2:0" -v a="$start" -v b="$(date +%s.%N)" -v f="$frames" \
      'BEGIN {printf "%-44s %6.2f s %6.1f fps\n", n, b-a, f/(b-a)}'
  done
done
for preset in medium fast faster veryfast superfast ultrafast; do
  measure "x264 $preset crf 18" mp4 -c:v libx264 -preset $preset -crf 18
done
for threads in 4 8 15; do
  measure "x264 superfast crf 18 threads $threads" mp4 -c:v libx264 -preset superfast -crf 18 -threads $threads
done
measure "x264 veryfast crf 16" mp4 -c:v libx264 -preset veryfast -crf 16
measure "vp9 good cpu-used 4 row-mt crf 32" webm -c:v libvpx-vp9 -crf 32 -b:v 0 -deadline good -cpu-used 4 -row-mt 1
measure "vp9 good cpu-used 4 crf 32, no row-mt" webm -c:v libvpx-vp9 -crf 32 -b:v 0 -deadline good -cpu-used 4 -row-mt 0
for cpu in 5 6 7 8; do
  measure "vp9 realtime cpu-used $cpu row-mt crf 32" webm -c:v libvpx-vp9 -crf 32 -b:v 0 -deadline realtime -cpu-used $cpu -row-mt 1
done
for crf in 28 24; do
  measure "vp9 realtime cpu-used 6 row-mt crf $crf" webm -c:v libvpx-vp9 -crf $crf -b:v 0 -deadline realtime -cpu-used 6 -row-mt 1
done
