#!/usr/bin/env bash
# Checks the page's WebAssembly module with binaryen's wasm-dis: it imports
# nothing but the memory growth notice and the exit of a failed allocation
# (no power or other function of the browser's), exports the descriptor's QueryModule and the page's entry
# points by name, holds double arithmetic, and no relaxed SIMD (whose
# results may differ between browsers); the plain build holds no SIMD at all.
#   check_module_binary.sh WASM_DIS plain|simd128 MODULE
set -euo pipefail
dis=$1 kind=$2 module=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

text=$("$dis" "$module")
imports=$(sed -n 's/^ *(import "\([^"]*\)" "\([^"]*\)".*/\1.\2/p' <<<"$text" | sort)
exports=$(sed -n 's/^ *(export "\([^"]*\)".*/\1/p' <<<"$text" | sort)
echo "imported: $(tr '\n' ' ' <<<"$imports")"
echo "exported: $(tr '\n' ' ' <<<"$exports")"
[ "$imports" = "env.emscripten_notify_memory_growth"$'\n'"wasi_snapshot_preview1.proc_exit" ] ||
  fail "imports are '$(tr '\n' ' ' <<<"$imports")'"
for name in QueryModule kelvane_web_start kelvane_web_sample_rate kelvane_web_staged kelvane_web_staged_pairs \
            kelvane_web_write kelvane_web_reset kelvane_web_fill kelvane_web_fill_given kelvane_web_frame_samples \
            kelvane_web_pixels kelvane_web_draw _initialize memory; do
  grep -qx "$name" <<<"$exports" || fail "does not export $name"
done

doubles=$(grep -cE '\(f64\.(add|sub|mul|div|sqrt)' <<<"$text" || true)
relaxed=$(grep -cE 'relaxed|\.(fma|fms)\b' <<<"$text" || true)
vectors=$(grep -cE '\(v128\.|[if](8x16|16x8|32x4|64x2)\.' <<<"$text" || true)
echo "double arithmetic instructions: $doubles, vector instructions: $vectors"
[ "$doubles" -gt 0 ] || fail "no double arithmetic found (is this the module?)"
[ "$relaxed" -eq 0 ] || fail "relaxed SIMD in the module"
case "$kind" in
  plain) [ "$vectors" -eq 0 ] || fail "SIMD instructions in the plain build" ;;
  simd128) [ "$vectors" -gt 0 ] || fail "no SIMD instructions in the SIMD128 build" ;;
  *) echo "usage: check_module_binary.sh WASM_DIS plain|simd128 MODULE" >&2; exit 2 ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok"
