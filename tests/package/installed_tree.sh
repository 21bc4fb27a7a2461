#!/usr/bin/env bash
# `cmake --install` of the build folder into a fresh prefix: every part where
# it belongs, the installed kelvane finding its installed module from bin/,
# and a program built against the toolkits through pkg-config alone.
# Usage: installed_tree.sh BUILD_DIR WORK_DIR SOURCE_DIR CXX VERSION
set -euo pipefail
build=$1 work=$2 source=$3 cxx=$4 version_expected=$5
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for file in bin/kelvane lib/kelvane/Kelvane_R.svp include/kelvane/kelvane/host_interface.h \
    include/kelvane/raster/raster.h share/man/man1/kelvane.1.gz share/bash-completion/completions/kelvane \
    share/zsh/vendor-completions/_kelvane share/doc/kelvane/README.md share/doc/kelvane/LICENSE \
    share/doc/kelvane/copyright lib/cmake/Kelvane/KelvaneConfig.cmake; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/kelvane" ] || fail "bin/kelvane cannot be run"
pc=$(find "$prefix" -name kelvane.pc) && [ -n "$pc" ] || fail "no kelvane.pc"
cmp -s "$source/LICENSE" "$prefix/share/doc/kelvane/LICENSE" || fail "LICENSE differs from the source's"
gzip -dc "$prefix/share/man/man1/kelvane.1.gz" | grep -q '^\.TH KELVANE 1' || fail "the man page is not kelvane's"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/kelvane.1.gz" 2>&1 | grep -q 'KELVANE_MODULE' || fail "man cannot show the page"
fi
bash -c "source '$prefix/share/bash-completion/completions/kelvane'; complete -p kelvane" >/dev/null ||
  fail "the bash completion does not load"
# What it offers for the last of the words given.
completes() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kelvane 2>/dev/null; echo "${COMPREPLY[*]}"' \
    _ "$prefix/share/bash-completion/completions/kelvane" kelvane "$@"
}
[ "$(completes render --cod)" = --codec ] || fail "bash completes 'render --cod' as: $(completes render --cod)"
[ "$(completes render --chroma '')" = "444 420" ] || fail "bash completes --chroma as: $(completes render --chroma '')"
[ "$(completes --module m.svp snap)" = snapshot ] || fail "bash completes a command after --module as: $(completes --module m.svp snap)"
[ -z "$(completes play --co)" ] || fail "bash offers play what it does not take: $(completes play --co)"

# The installed program finds the installed module, ../lib/kelvane/ from bin/.
version=$(env -u KELVANE_MODULE "$prefix/bin/kelvane" --version)
[ "$version" = "kelvane $version_expected
module: Kelvane 2.0Re tamo.v ($prefix/lib/kelvane/Kelvane_R.svp)" ] || fail "--version says: $version"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 "$work/tone.wav"
env -u KELVANE_MODULE "$prefix/bin/kelvane" snapshot "$work/tone.wav" --at 0.5 -o "$work/installed.png" --size 64x36
"$build/kelvane" snapshot "$work/tone.wav" --at 0.5 -o "$work/built.png" --size 64x36
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed kelvane draws another picture"

# The toolkits through pkg-config, relocated: the prefix moves, the .pc follows.
mv "$prefix" "$work/moved"
pc=${pc/#$prefix/$work/moved}
flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs kelvane)
"$cxx" -std=c++20 -o "$work/consumer" "$source/tests/package/consumer/main.cpp" $flags
"$work/consumer" || fail "the consumer built with pkg-config fails"
echo "installed tree: every part in place; kelvane finds its module; pkg-config builds a consumer"
