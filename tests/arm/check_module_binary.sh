#!/usr/bin/env bash
# Checks the built Arm module with the cross toolchain's objdump: a 64-bit
# Arm ELF shared object that exports QueryModule alone, imports no power
# function from the C library, and whose code holds double arithmetic but no
# fused multiply-add or multiply-subtract of any form.
#   check_module_binary.sh OBJDUMP LIBRARY
set -euo pipefail
objdump=$1 library=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

format=$("$objdump" -f "$library" | sed -n 's/.*file format \(.*\)$/\1/p' | head -n 1)
echo "format: $format"
[ "$format" = elf64-littleaarch64 ] || fail "file format is '$format', not elf64-littleaarch64"

symbols=$("$objdump" -T "$library")
defined=$(awk '$NF != "" && /^[0-9a-f]+ / && !/\*UND\*/ && / g / {print $NF}' <<<"$symbols" | sort -u)
undefined=$(awk '/\*UND\*/ {print $NF}' <<<"$symbols" | sed 's/@.*//' | sort -u)
echo "exported: $(tr '\n' ' ' <<<"$defined")"
echo "imported: $(tr '\n' ' ' <<<"$undefined")"
[ "$defined" = QueryModule ] || fail "exports are '$(tr '\n' ' ' <<<"$defined")', not QueryModule alone"
if grep -qxE 'pow|powf|powl|__pow_finite' <<<"$undefined"; then fail "imports the C library's pow"; fi

disassembly=$("$objdump" -d "$library")
doubles=$(grep -cE '[[:space:]]f(add|sub|mul|div|sqrt)[[:space:]]+d[0-9]' <<<"$disassembly" || true)
fused=$(grep -E '[[:space:]](fn?m(add|sub)|fml[as])[[:space:]]' <<<"$disassembly" || true)
echo "double arithmetic instructions: $doubles"
[ "$doubles" -gt 0 ] || fail "no double arithmetic found (is this the module?)"
[ -z "$fused" ] || fail "fused multiply-adds in the module:"$'\n'"$fused"

[ "$failures" -eq 0 ] || exit 1
echo "ok"
