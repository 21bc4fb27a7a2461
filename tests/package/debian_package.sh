#!/usr/bin/env bash
# `cpack -G DEB` of the build folder: kelvane_VERSION_ARCH.deb with the
# dependencies dpkg-shlibdeps finds in its binaries; extracted into a
# temporary root, its kelvane draws what the built one draws and, where the
# VLC plug-in was built, VLC (run as nobody, as VLC refuses root) finds the
# plug-in in the root's VLC plug-in folder, which Debian's VLC refreshes its
# plug-in cache for; lintian, where installed, finds no error.
# Usage: debian_package.sh BUILD_DIR WORK_DIR VERSION [VLC_PLUGIN_DIR]
#   VLC_PLUGIN_DIR: the VLC plug-in's folder under the prefix, when built
set -euo pipefail
build=$1 work=$2 version=$3 vlc_plugins=${4:-}
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >/dev/null)
deb=$work/cpack/kelvane_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/cpack")"

depends=$(dpkg-deb -f "$deb" Depends)
# The sound comes through FFmpeg's libraries and libebur128; their package
# names carry the soname's number, which differs between releases.
for library in libc6 'libstdc\+\+6' 'libsdl2-2\.0-0' zlib1g libdeflate0 'libavformat[0-9]+' 'libavcodec[0-9]+' \
  'libavutil[0-9]+' 'libebur128-[0-9]+' 'libsoxr[0-9]+'; do
  grep -Eq "(^|, )$library \(>=" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q sndfile <<<"$depends" && fail "Depends still names libsndfile: $depends"
[ "$(dpkg-deb -f "$deb" Package)" = kelvane ] || fail "the package is not named kelvane"

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/kelvane usr/lib/kelvane/Kelvane_R.svp usr/share/man/man1/kelvane.1.gz usr/share/doc/kelvane/copyright; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
ffmpeg -v error -f lavfi -i "sine=frequency=1000:duration=1" -ac 2 "$work/tone.wav"
env -u KELVANE_MODULE "$root/usr/bin/kelvane" snapshot "$work/tone.wav" --at 0.5 -o "$work/packaged.png" --size 96x54
"$build/kelvane" snapshot "$work/tone.wav" --at 0.5 -o "$work/built.png" --size 96x54
cmp -s "$work/packaged.png" "$work/built.png" || fail "the packaged kelvane draws another picture"

if [ -n "$vlc_plugins" ]; then
  grep -Eq "(^|, )libvlccore[0-9]+ \(>=" <<<"$depends" || fail "Depends lacks libvlccore: $depends"
  grep -Eq "(^|, )vlc-plugin-abi-[0-9a-z-]+($|,)" <<<"$depends" || fail "Depends lacks the VLC plug-in ABI: $depends"
  [ -f "$root/usr/$vlc_plugins/libkelvane_plugin.so" ] || fail "the package lacks /usr/$vlc_plugins/libkelvane_plugin.so"
  # Debian's libvlc-bin refreshes the plug-in cache when a package puts files
  # under the folder its trigger names.
  for triggers in /var/lib/dpkg/info/libvlc-bin*.triggers; do
    [ -f "$triggers" ] || continue
    folder=$(awk '$1 ~ /^interest/ { print $2 }' "$triggers")
    case "/usr/$vlc_plugins/" in "$folder"/*) ;; *) fail "/usr/$vlc_plugins is not under VLC's trigger, $folder" ;; esac
  done
  # VLC, run as nobody, reads the root from a folder of its own.
  vlc_root=$(mktemp -d)
  trap 'rm -rf "$vlc_root"' EXIT
  chmod 755 "$vlc_root"
  dpkg-deb -x "$deb" "$vlc_root"
  mkdir -m 777 "$vlc_root/home"
  listed=$(setpriv --reuid=65534 --regid=65534 --clear-groups -- env HOME="$vlc_root/home" \
    VLC_PLUGIN_PATH="$vlc_root/usr/$(dirname "$vlc_plugins")" cvlc --list 2>/dev/null)
  grep -Eq "^ +kelvane +Kelvane music visualization" <<<"$listed" || fail "VLC does not list the packaged plug-in"
fi

if command -v lintian >/dev/null; then
  # Errors fail the test; warnings are shown.
  lintian --fail-on error --allow-root "$deb" || fail "lintian finds errors"
else
  echo "lintian is not installed: the package was not checked by it (scripts/install-deps installs it)"
fi
echo "$(basename "$deb"): Depends: $depends"
