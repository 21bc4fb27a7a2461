#!/usr/bin/env bash
# Runs a suite program natively and its Windows build under Wine, each
# writing a dump, and compares the dumps value for value; the native dump is
# the reference.
#   compare_under_wine.sh DUMP_COMPARE OUTDIR NAME NATIVE_PROGRAM WINDOWS_PROGRAM [NATIVE_MODULE WINDOWS_MODULE]
set -euo pipefail
compare=$1 out=$2 name=$3 native=$4 windows=$5
native_args=() windows_args=()
if [ $# -ge 7 ]; then
  native_args=("$6") windows_args=("$7")
fi
mkdir -p "$out"
rm -f "$out/$name-linux.dump" "$out/$name-windows.dump"
"$native" "${native_args[@]}" "$out/$name-linux.dump"
wine "$windows" "${windows_args[@]}" "$out/$name-windows.dump"
"$compare" "$out/$name-linux.dump" "$out/$name-windows.dump"
