#!/usr/bin/env bash
# The README's order after the demo's set-up: `scripts/build --demo` (into a
# build folder of this test's own, kept between runs so that a run rebuilds
# only what changed), then `cmake --install` into a fresh prefix and
# `cpack -G DEB`, each checked as for the full build: the prefix holds exactly
# the demo build's files, and the packages are those of the program, the
# module and the toolkits, without the plug-ins or the page.
# Usage: demo_install.sh WORK_DIR SOURCE_DIR CXX VERSION LIBDIR
set -euo pipefail
work=$1 source=$2 cxx=$3 version=$4 libdir=$5
here=$(dirname "$0")
mkdir -p "$work"
KELVANE_BUILD=$work/build bash "$source/scripts/build" --demo >"$work/build.log" 2>&1 ||
  { echo "FAIL: scripts/build --demo fails: $(tail -20 "$work/build.log")" >&2; exit 1; }
bash "$here/installed_tree.sh" "$work/build" "$work/installed" "$source" "$cxx" "$version" lib="$libdir"
bash "$here/debian_package.sh" "$work/build" "$work/package" "$version" lib="$libdir"
