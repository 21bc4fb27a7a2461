# Sourced by the scripts that time a base revision beside this tree's build:
# the base's kelvane and module, built once into a folder of their own from
# `git archive`, so that the working tree stays as it is.
#   build_base_kelvane REV TREE   leaves TREE/build/kelvane
build_base_kelvane() {
  local rev=$1 tree=$2
  [ -x "$tree/build/kelvane" ] && return 0
  echo "building the base kelvane at $rev in $tree" >&2
  rm -rf "$tree" && mkdir -p "$tree"
  git archive "$rev" | tar -x -C "$tree"
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_BENCH=OFF -DKELVANE_BUILD_TOOLS=OFF -DKELVANE_BUILD_FRAME_SUITE=OFF >/dev/null
  cmake --build "$tree/build" -j6 --target kelvane kelvane_module >/dev/null
}
