#!/usr/bin/env bash
# Runs a suite program natively and its build for another target through
# the target's runner (wine, qemu-aarch64 ...), each writing a dump, and
# compares the dumps value for value; the native dump is the reference.
#   compare_with_target.sh DUMP_COMPARE OUTDIR SUITE NATIVE TARGET NATIVE_PROGRAM TARGET_PROGRAM
#                          [NATIVE_MODULE TARGET_MODULE] -- RUNNER [ARGUMENT...]
# The dumps are OUTDIR/SUITE-NATIVE.dump and OUTDIR/SUITE-TARGET.dump. A
# TARGET_MODULE of - : the target's program has the module linked in.
set -euo pipefail
compare=$1 out=$2 suite=$3 native=$4 target=$5 native_program=$6 target_program=$7
shift 7
native_args=() target_args=()
if [ "$1" != -- ]; then
  native_args=("$1")
  [ "$2" = - ] || target_args=("$2")
  shift 2
fi
[ "$1" = -- ] || { echo "compare_with_target.sh: no -- before the runner" >&2; exit 2; }
shift
mkdir -p "$out"
expected="$out/$suite-$native.dump" actual="$out/$suite-$target.dump"
rm -f "$expected" "$actual"
"$native_program" "${native_args[@]}" "$expected"
"$@" "$target_program" "${target_args[@]}" "$actual"
"$compare" "$expected" "$actual"
