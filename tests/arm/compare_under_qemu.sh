#!/usr/bin/env bash
# Runs a suite program natively and its Arm build under qemu-user, each
# writing a dump, and compares the dumps value for value; the native dump is
# the reference.
#   compare_under_qemu.sh QEMU SYSROOT DUMP_COMPARE OUTDIR NAME NATIVE_PROGRAM ARM_PROGRAM [NATIVE_MODULE ARM_MODULE]
set -euo pipefail
qemu=$1 sysroot=$2 compare=$3 out=$4 name=$5 native=$6 arm=$7
native_args=() arm_args=()
if [ $# -ge 9 ]; then
  native_args=("$8") arm_args=("$9")
fi
mkdir -p "$out"
rm -f "$out/$name-x86-64.dump" "$out/$name-arm.dump"
"$native" "${native_args[@]}" "$out/$name-x86-64.dump"
QEMU_LD_PREFIX=$sysroot "$qemu" "$arm" "${arm_args[@]}" "$out/$name-arm.dump"
"$compare" "$out/$name-x86-64.dump" "$out/$name-arm.dump"
