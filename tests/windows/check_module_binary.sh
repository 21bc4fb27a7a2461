#!/usr/bin/env bash
# Checks the built Windows module with the cross toolchain's objdump: a PE32
# i386 DLL whose export table names it Kelvane_R.svp and exports QueryModule
# alone, undecorated; that imports from KERNEL32 and the C runtime only, and
# no pow from the latter; whose
# entry points return as cdecl functions do, leaving the arguments to the
# caller (a plain ret, never ret $n); and whose own code computes on SSE2,
# with no x87 arithmetic and no fused multiply-adds.
#   check_module_binary.sh OBJDUMP DLL
set -euo pipefail
objdump=$1 dll=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$("$objdump" -p "$dll")
format=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$headers" | head -n 1)
magic=$(awk '$1 == "Magic" {print $2, $3}' <<<"$headers")
characteristics=$(grep -A 12 '^Characteristics' <<<"$headers" | grep -c '^[[:space:]]*DLL$' || true)
echo "format: $format; magic: $magic; DLL flag: $characteristics"
[ "$format" = pei-i386 ] || fail "file format is '$format', not pei-i386"
[ "$magic" = "010b (PE32)" ] || fail "optional header magic is '$magic', not 010b (PE32)"
[ "$characteristics" = 1 ] || fail "the DLL characteristic is not set"

exports=$(sed -n '/^The Export Tables/,/^PE File Base Relocations/p' <<<"$headers")
name=$(awk '/^Name[[:space:]]+[0-9a-f]+[[:space:]]/ {print $3}' <<<"$exports")
names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$exports" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p')
echo "export table name: $name"
echo "exported names: $(tr '\n' ' ' <<<"$names")"
[ "$name" = Kelvane_R.svp ] || fail "the export table names the library '$name'"
[ "$names" = QueryModule ] || fail "exports are '$(tr '\n' ' ' <<<"$names")', not QueryModule alone"

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "imported DLLs: $(tr '\n' ' ' <<<"$imports")"
while read -r import; do
  case "${import,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) fail "imports from $import, which is not part of Windows" ;;
  esac
done <<<"$imports"

# Every power the module takes is its own: no pow from the C runtime.
imported=$(sed -n '/^The Import Tables/,/^The Export Tables/p' <<<"$headers" | awk 'NF >= 3 && $1 ~ /^[0-9a-f]+$/ {print $NF}')
if grep -qxE '_?(pow|powf|powl)' <<<"$imported"; then fail "imports pow from the C runtime"; fi
echo "imported functions: $(wc -l <<<"$imported")"

disassembly=$("$objdump" -d "$dll")

# Every ret in the descriptor's functions; stdcall would pop its arguments.
returns=$(awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
  fn ~ /QueryModule|ModuleInit|ModuleRender|ModuleStubA|ModuleStubB/ && /\tret/ {
    sub(/^.*\tret/, "ret"); print fn, $0 }' <<<"$disassembly")
echo "returns of the entry points:"
sed 's/^/  /' <<<"$returns"
for entry in QueryModule ModuleInit ModuleRender ModuleStubA ModuleStubB; do
  grep -q "$entry" <<<"$returns" || fail "no ret found in $entry (are the symbols stripped?)"
done
if grep -q 'ret[[:space:]]*\$' <<<"$returns"; then fail "an entry point pops its arguments (not cdecl)"; fi

# The module's own functions (namespace kelvane): x87 loads and stores carry
# doubles across the 32-bit calling convention exactly, but x87 arithmetic
# would round in extended precision.
own=$(awk '/^[0-9a-f]+ <.*>:$/ { own = ($2 ~ /kelvane|QueryModule/); next } own' <<<"$disassembly")
sse=$(grep -cE '[[:space:]](add|sub|mul|div|sqrt)sd[[:space:]]' <<<"$own" || true)
x87=$(grep -E '[[:space:]]f(i?(add|sub|subr|mul|div|divr)p?[slt]?|sqrt|prem1?|rndint|scale|sin|cos|sincos|ptan|patan|2xm1|yl2x|yl2xp1)[[:space:]]' <<<"$own" || true)
fused=$(grep -E '[[:space:]]vfn?m(add|sub)' <<<"$own" || true)
echo "SSE2 arithmetic instructions in the module's code: $sse"
[ "$sse" -gt 0 ] || fail "no SSE2 double arithmetic in the module's code"
[ -z "$x87" ] || fail "x87 arithmetic in the module's code:"$'\n'"$x87"
[ -z "$fused" ] || fail "fused multiply-adds in the module's code:"$'\n'"$fused"

[ "$failures" -eq 0 ] || exit 1
echo "ok"
