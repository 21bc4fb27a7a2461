# bash completion for kelvane
_kelvane() {
  local cur prev command i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  command=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --module) ((i++)) ;;
      play|render|snapshot|demo|listen|help) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  case $prev in
    --module) COMPREPLY=($(compgen -f -X '!*.svp' -- "$cur")); compopt -o plusdirs 2>/dev/null; return ;;
    -o|--output) COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null; return ;;
    --size) COMPREPLY=($(compgen -W "1280x720 1920x1080 3840x2160 640x360" -- "$cur")); return ;;
    --fps) COMPREPLY=($(compgen -W "24 25 30 50 60 29.97 59.94" -- "$cur")); return ;;
    --codec) COMPREPLY=($(compgen -W "h264 hevc vp9 av1 prores ffv1" -- "$cur")); return ;;
    --chroma) COMPREPLY=($(compgen -W "444 420" -- "$cur")); return ;;
    --preset) COMPREPLY=($(compgen -W "ultrafast superfast veryfast faster fast medium slow slower veryslow" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "matroska nut" -- "$cur")); return ;;
    --device)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(kelvane listen --list-devices 2>/dev/null | sed 's/  (--monitor.*//')" -- "$cur"))
      return ;;
    --start|--duration|--at|-j|--jobs|--quality|--gain) return ;;
  esac
  local options
  case $command in
    "") COMPREPLY=($(compgen -W "play render snapshot demo listen help --module --help --version" -- "$cur")); return ;;
    help) COMPREPLY=($(compgen -W "play render snapshot demo listen" -- "$cur")); return ;;
    play) options="--start --size --fullscreen --gain --auto-gain --module --help" ;;
    render) options="-o --output --start --duration --size --fps -j --jobs -q --quiet -y --overwrite --transparent
                     --codec --quality --chroma --preset --format --gain --auto-gain --module --help" ;;
    snapshot) options="-o --output --at --size --transparent --gain --auto-gain --module --help" ;;
    demo) options="--size --fps -j --jobs -q --quiet --gain --auto-gain --module --help" ;;
    listen) options="--device --monitor --list-devices --size --fullscreen -o --output --duration --fps -j --jobs
                     -q --quiet -y --overwrite --transparent --codec --quality --chroma --preset --format --gain
                     --auto-gain --module --help" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
  fi
}
complete -F _kelvane kelvane
