#!/usr/bin/env bash
# `cmake --install` of the build folder into a fresh prefix: exactly the files
# of installed_files.txt for the build's parts and nothing else, the installed
# kelvane finding its installed module from bin/, a program built against the
# toolkits through pkg-config's plain paths alone, and the installed page served
# as the README says.
# Usage: installed_tree.sh BUILD_DIR WORK_DIR SOURCE_DIR CXX VERSION PART=FOLDER ...
#   PART=FOLDER: lib=the toolkits' library folder under the prefix, and each
#   further part the build has (installed_files.txt)
set -euo pipefail
build=$1 work=$2 source=$3 cxx=$4 version_expected=$5
shift 5
parts=("$@")
source "$(dirname "$0")/installed_files.sh"
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install fails: $(cat "$work/install.log")"

expected=$(installed_paths "${parts[@]}")
installed=$(files_under "$prefix")
[ "$installed" = "$expected" ] ||
  fail "the prefix holds other files than expected (< missing, > stray):
$(diff <(echo "$expected") <(echo "$installed") | grep '^[<>]')"
empty=$(find "$prefix" -type d -empty)
[ -z "$empty" ] || fail "empty folders are left in the prefix: $empty"

[ -x "$prefix/bin/kelvane" ] || fail "bin/kelvane cannot be run"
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

# The installed page, served as the README says: `node .../serve.mjs FOLDER`.
web=
for pair in "${parts[@]}"; do [ "${pair%%=*}" = web ] && web=$prefix/${pair#*=}; done
if [ -n "$web" ]; then
  node "$web/serve.mjs" --port 0 "$web/web" >"$work/serve.log" 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  # It says its address once it listens; a generous limit for a loaded machine.
  for _ in $(seq 600); do
    grep -q 'http://' "$work/serve.log" && break
    kill -0 "$server" 2>/dev/null || fail "serve.mjs stopped: $(cat "$work/serve.log")"
    sleep 0.1
  done
  url=$(grep -o 'http://[0-9.:]*/' "$work/serve.log") || fail "serve.mjs said no address: $(cat "$work/serve.log")"
  node --input-type=module - "$url" "$web/web" <<'EOF' || fail "the installed page is not served whole"
import { readFileSync } from 'node:fs';
const [url, folder] = process.argv.slice(2);
for (const [file, type] of [['', 'text/html'], ['kelvane.js', 'text/javascript'], ['kelvane.wasm', 'application/wasm']]) {
  const response = await fetch(url + file);
  const body = Buffer.from(await response.arrayBuffer());
  const expected = readFileSync(`${folder}/${file || 'index.html'}`);
  if (!response.ok || !response.headers.get('content-type').startsWith(type) || !body.equals(expected)) {
    console.error(`/${file}: ${response.status} ${response.headers.get('content-type')}, ${body.length} bytes`);
    process.exit(1);
  }
}
EOF
fi

# The toolkits through pkg-config, with plain paths under the prefix; the tree
# moved elsewhere is found again by naming its new prefix, and a program built
# with the flags runs.
for pair in "${parts[@]}"; do [ "${pair%%=*}" = lib ] && libdir=${pair#*=}; done
# shellcheck disable=SC2046,SC2116 # the flags as words, with single spaces
flags=$(echo $(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs kelvane))
[ "$flags" = "-I$prefix/include/kelvane -L$prefix/$libdir -lkelvane_mesh -lkelvane_raster" ] ||
  fail "pkg-config --cflags --libs kelvane gives: $flags"
mv "$prefix" "$work/moved"
# shellcheck disable=SC2046
"$cxx" -std=c++20 -o "$work/consumer" "$source/tests/package/consumer/main.cpp" \
  $(PKG_CONFIG_PATH=$work/moved/$libdir/pkgconfig pkg-config --define-variable=prefix="$work/moved" --cflags --libs kelvane)
"$work/consumer" || fail "the consumer built with pkg-config against the moved tree fails"
echo "installed tree: exactly the expected files; kelvane finds its module; pkg-config builds a consumer"
