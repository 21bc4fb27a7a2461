#!/usr/bin/env bash
# `cpack -G DEB` of the build folder: kelvane_VERSION_ARCH.deb with the
# dependencies dpkg-shlibdeps finds in its binaries; extracted into a
# temporary root, its kelvane draws what the built one draws; lintian, where
# installed, finds no error.
# Usage: debian_package.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
build=$1 work=$2 version=$3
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

if command -v lintian >/dev/null; then
  # Errors fail the test; warnings are shown.
  lintian --fail-on error --allow-root "$deb" || fail "lintian finds errors"
else
  echo "lintian is not installed: the package was not checked by it (scripts/install-deps installs it)"
fi
echo "$(basename "$deb"): Depends: $depends"
