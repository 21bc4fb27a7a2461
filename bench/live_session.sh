# Sourced by the live benchmarks: an Xvfb and a PulseAudio of their own,
# with a null sink as the default output, torn down on exit. Sets $work.
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-live-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server on a free display: Xvfb writes its number once it takes clients.
exec 3<> >(:)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
read -r -t 30 number <&3
export DISPLAY=:$number SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=pulseaudio

# A sound server of our own whose output plays into nothing.
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/runtime PULSE_RUNTIME_PATH=$work/runtime/pulse \
  PULSE_STATE_PATH=$work/runtime/state PULSE_SERVER=unix:$work/runtime/native XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix socket=$work/runtime/native auth-anonymous=1" \
  -L "module-null-sink sink_name=bench_null sink_properties=device.description=BenchNull" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
