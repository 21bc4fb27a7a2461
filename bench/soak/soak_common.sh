# Sourced by the soak scripts: a music-like piece, and the sampling of a
# process's resident memory, threads, descriptors and children.

soak_die() { echo "soak: $*" >&2; exit 1; }

# soak_music SECONDS OUT.wav: a four-minute piece looped to SECONDS,
# 44.1 kHz stereo 16-bit. The piece has a tremolo chord with vibrato, a beat
# of decaying kicks and noise hats, a sweep from 40 Hz to 12 kHz with the
# channels apart, pink noise under a gate, and silence between parts.
soak_music() {
  local seconds=$1 out=$2 piece
  piece=$(dirname "$out")/piece.wav
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "aevalsrc=0.25*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*3*t))+0.2*sin(2*PI*277.2*t)+0.15*sin(2*PI*(329.6*t+0.8*sin(2*PI*5*t)))|0.25*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*3*t+1))+0.2*sin(2*PI*329.6*t)+0.15*sin(2*PI*440*t):s=44100:d=55" \
    -f lavfi -i "anullsrc=r=44100:cl=stereo:d=5" \
    -f lavfi -i "aevalsrc=0.8*sin(2*PI*55*t)*exp(-9*mod(t\,0.5))+0.3*(random(0)-0.5)*exp(-40*mod(t+0.25\,0.5))|0.8*sin(2*PI*55*t)*exp(-9*mod(t\,0.5))+0.3*(random(1)-0.5)*exp(-40*mod(t+0.125\,0.25)):s=44100:d=60" \
    -f lavfi -i "aevalsrc=0.5*sin(2*PI*40*55/log(300)*(exp(t/55*log(300))-1))|0.5*sin(2*PI*40*55/log(300)*(300-exp((55-t)/55*log(300)))):s=44100:d=55" \
    -f lavfi -i "anullsrc=r=44100:cl=stereo:d=5" \
    -f lavfi -i "anoisesrc=r=44100:c=pink:a=0.5:d=60,aeval=val(0)*gt(sin(2*PI*4*t)\,0)|val(0)*gt(sin(2*PI*6*t)\,0):c=stereo" \
    -filter_complex "[0:a][1:a][2:a][3:a][4:a][5:a]concat=n=6:v=0:a=1,aformat=sample_rates=44100:channel_layouts=stereo[out]" \
    -map "[out]" -c:a pcm_s16le "$piece" || soak_die "could not make the piece of music"
  ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop -1 -i "$piece" -t "$seconds" -c:a pcm_s16le "$out" ||
    soak_die "could not loop the piece to $seconds s"
  rm -f "$piece"
}

# Descendants of a process, one pid a line.
soak_descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$child"
    soak_descendants "$child"
  done
}

# soak_sample PID START: one line of figures for PID, seconds since START:
# seconds rss_kB peak_rss_kB threads fds children child_names.
soak_sample() {
  local pid=$1 start=$2 rss hwm threads fds kids names=""
  rss=$(awk '/^VmRSS:/ {print $2}' /proc/"$pid"/status 2>/dev/null) || return 1
  hwm=$(awk '/^VmHWM:/ {print $2}' /proc/"$pid"/status 2>/dev/null) || return 1
  threads=$(awk '/^Threads:/ {print $2}' /proc/"$pid"/status 2>/dev/null) || return 1
  fds=$(ls /proc/"$pid"/fd 2>/dev/null | wc -l)
  [ -n "$rss" ] || return 1
  kids=$(soak_descendants "$pid")
  local kid
  for kid in $kids; do names+="$(cat /proc/"$kid"/comm 2>/dev/null)/$kid,"; done
  echo "$(( $(date +%s) - start )) $rss $hwm $threads $fds $(echo "$kids" | grep -c .) ${names%,}"
}

# soak_summary LOG: start, middle, end and maximum of each figure.
soak_summary() {
  awk '
    $1 !~ /^#/ && NF >= 6 { n++; t[n]=$1; r[n]=$2; h[n]=$3; th[n]=$4; f[n]=$5; c[n]=$6
      if ($2 > maxr) maxr=$2; if ($4 > maxt) maxt=$4; if ($5 > maxf) maxf=$5; if ($6 > maxc) maxc=$6 }
    END {
      if (n == 0) { print "no samples"; exit 1 }
      # "start" is the first sample 20 s in, once the program has set up;
      # the very first is shown apart as "launch".
      for (s = 1; s < n && t[s] < 20; s++) ;
      m = int((s + n) / 2)
      printf "launch (%d s): RSS %d kB, threads %d, fds %d, children %d\n", t[1], r[1], th[1], f[1], c[1]
      printf "%-10s %10s %10s %10s %10s\n", "", "start", "middle", "end", "max"
      printf "%-10s %10s %10s %10s %10s\n", "seconds", t[s], t[m], t[n], t[n]
      printf "%-10s %10d %10d %10d %10d\n", "RSS kB", r[s], r[m], r[n], maxr
      printf "%-10s %10d %10d %10d %10d\n", "threads", th[s], th[m], th[n], maxt
      printf "%-10s %10d %10d %10d %10d\n", "fds", f[s], f[m], f[n], maxf
      printf "%-10s %10d %10d %10d %10d\n", "children", c[s], c[m], c[n], maxc
      printf "samples %d, peak RSS (VmHWM) at the last sample %d kB\n", n, h[n]
    }' "$1"
}

# soak_flat LOG: the RSS of the second half stays within the first half's
# maximum plus 2 MB; fails otherwise. The first samples, while buffers
# fill, are left out.
soak_flat() {
  awk '
    $1 !~ /^#/ && NF >= 6 { n++; r[n]=$2 }
    END {
      if (n < 6) { print "too few samples to judge"; exit 1 }
      skip = int(n / 10); half = int(n / 2)
      for (i = skip + 1; i <= half; i++) if (r[i] > a) a = r[i]
      for (i = half + 1; i <= n; i++) if (r[i] > b) b = r[i]
      printf "RSS: first half max %d kB, second half max %d kB: ", a, b
      if (b > a + 2048) { print "GREW"; exit 1 }
      print "flat"
    }' "$1"
}
