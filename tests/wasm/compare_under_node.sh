#!/usr/bin/env bash
# Runs a suite program natively and its WebAssembly build under node, each
# writing a dump, and compares the dumps value for value; the native dump is
# the reference.
#   compare_under_node.sh NODE DUMP_COMPARE OUTDIR NAME NATIVE_PROGRAM WASM_PROGRAM_JS [NATIVE_MODULE]
set -euo pipefail
node=$1 compare=$2 out=$3 name=$4 native=$5 wasm=$6
native_args=()
[ $# -ge 7 ] && native_args=("$7")
mkdir -p "$out"
rm -f "$out/$name-x86-64.dump" "$out/$name-wasm.dump"
"$native" "${native_args[@]}" "$out/$name-x86-64.dump"
"$node" "$wasm" "$out/$name-wasm.dump"
"$compare" "$out/$name-x86-64.dump" "$out/$name-wasm.dump"
