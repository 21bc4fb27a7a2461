#!/usr/bin/env bash
# `cpack -G DEB` of the build folder: one package for each package of
# installed_files.txt that the build's parts make, each holding exactly its
# files under /usr and no maintainer scripts, with the dependencies
# dpkg-shlibdeps finds in its own binaries (a plug-in pulls in its player's
# libraries and the module, not the program's); lintian finds no error and no
# warning in any. Extracted together into a temporary root, the packaged
# kelvane draws what the built one draws and, where the VLC plug-in was built,
# VLC (run as nobody, as VLC refuses root) finds the plug-in in the root's VLC
# plug-in folder, which Debian's VLC refreshes its plug-in cache for.
# Usage: debian_package.sh BUILD_DIR WORK_DIR VERSION PART=FOLDER ...
#   PART=FOLDER: as for installed_tree.sh
set -euo pipefail
build=$1 work=$2 version=$3
shift 3
parts=("$@")
source "$(dirname "$0")/installed_files.sh"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
  fail "cpack fails: $(cat "$work/cpack.log")"
packages=$(packaged_names "${parts[@]}")
made=$(cd "$work/cpack" && ls -- *.deb | sed "s/_${version}_${arch}\.deb\$//" | LC_ALL=C sort)
[ "$made" = "$packages" ] || fail "cpack made the packages $(echo $made), not $(echo $packages)"

# Each package's dependencies: the packages they must name and those they
# must not, as patterns of a whole name, one a line. The sound comes through
# FFmpeg's libraries and libebur128, whose package names carry the soname's
# number, which differs between releases.
module="kelvane-module \\(= ${version//./\\.}\\)"
must_name() {
  case $1 in
    kelvane-module) printf '%s\n' 'libc6' 'libstdc\+\+6' ;;
    kelvane) printf '%s\n' "$module" 'libc6' 'libstdc\+\+6' 'libsdl2-2\.0-0' 'zlib1g' 'libdeflate0' \
      'libavformat[0-9]+' 'libavcodec[0-9]+' 'libavutil[0-9]+' 'libebur128-[0-9]+' 'libsoxr[0-9]+' ;;
    gstreamer1.0-kelvane) printf '%s\n' "$module" 'libgstreamer1\.0-0' 'libgstreamer-plugins-base1\.0-0' ;;
    vlc-plugin-kelvane) printf '%s\n' "$module" 'libvlccore[0-9]+' 'vlc-plugin-abi-[0-9a-z-]+' ;;
  esac
}
must_not_name() {
  case $1 in
    kelvane-module | libkelvane-dev) printf '%s\n' 'kelvane' 'lib(sdl|av|gst|vlc|sndfile)[^ ,]*' ;;
    kelvane) printf '%s\n' 'lib(gst|vlc|sndfile)[^ ,]*' ;;
    gstreamer1.0-kelvane) printf '%s\n' 'kelvane' 'lib(sdl|av|vlc)[^ ,]*' ;;
    vlc-plugin-kelvane) printf '%s\n' 'kelvane' 'lib(sdl|av|gst)[^ ,]*' ;;
  esac
}
root=$work/root
for package in $packages; do
  deb=$work/cpack/${package}_${version}_${arch}.deb
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not named $package"
  depends=$(dpkg-deb -f "$deb" Depends)
  while IFS= read -r name; do
    grep -Eq "(^|, )$name( \(|,|$)" <<<"$depends" || fail "$package: Depends lacks $name: $depends"
  done < <(must_name "$package")
  while IFS= read -r name; do
    if grep -Eq "(^|, )$name( \(|,|$)" <<<"$depends"; then fail "$package: Depends names $name: $depends"; fi
  done < <(must_not_name "$package")
  held=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | LC_ALL=C sort)
  expected=$(packaged_paths "$package" "${parts[@]}")
  [ "$held" = "$expected" ] || fail "$package holds other files than expected (< missing, > stray):
$(diff <(echo "$expected") <(echo "$held") | grep '^[<>]')"
  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
  if grep -Eq '(pre|post)(inst|rm)$' <<<"$control"; then fail "$package has maintainer scripts: $(echo $control)"; fi
  dpkg-deb -x "$deb" "$root"
  echo "$package: Depends: $depends"
done

cmp -s "$root/usr/share/doc/kelvane/copyright" "$(dirname "$0")/../../cmake/debian/copyright.in" ||
  fail "the copyright file is not the project's"
ffmpeg -v error -f lavfi -i "sine=frequency=1000:duration=1" -ac 2 "$work/tone.wav"
env -u KELVANE_MODULE "$root/usr/bin/kelvane" snapshot "$work/tone.wav" --at 0.5 -o "$work/packaged.png" --size 96x54
"$build/kelvane" snapshot "$work/tone.wav" --at 0.5 -o "$work/built.png" --size 96x54
cmp -s "$work/packaged.png" "$work/built.png" || fail "the packaged kelvane draws another picture"

vlc_plugins=
for pair in "${parts[@]}"; do [ "${pair%%=*}" = vlc ] && vlc_plugins=${pair#*=}; done
if [ -n "$vlc_plugins" ]; then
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
  cp -a "$root/." "$vlc_root"
  mkdir -m 777 "$vlc_root/home"
  listed=$(setpriv --reuid=65534 --regid=65534 --clear-groups -- env HOME="$vlc_root/home" \
    VLC_PLUGIN_PATH="$vlc_root/usr/$(dirname "$vlc_plugins")" cvlc --list 2>/dev/null)
  grep -Eq "^ +kelvane +Kelvane music visualization" <<<"$listed" || fail "VLC does not list the packaged plug-in"
fi

if command -v lintian >/dev/null; then
  # shellcheck disable=SC2046 # one lintian for every package
  lintian --fail-on error,warning --allow-root $(sed "s|.*|$work/cpack/&_${version}_${arch}.deb|" <<<"$packages") ||
    fail "lintian finds errors or warnings"
else
  echo "lintian is not installed: the packages were not checked by it (scripts/install-deps installs it)"
fi
