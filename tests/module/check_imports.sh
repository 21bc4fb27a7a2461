#!/usr/bin/env bash
# The module imports no power function from the C library: every power it
# takes is its own. Lists what it imports.
#   check_imports.sh NM LIBRARY
set -euo pipefail
nm=$1 library=$2
imports=$("$nm" -D --undefined-only "$library" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
echo "imported: $(tr '\n' ' ' <<<"$imports")"
[ -n "$imports" ] || { echo "FAIL: no imports listed (is this the module?)"; exit 1; }
if grep -qxE 'pow|powf|powl|__pow_finite' <<<"$imports"; then
  echo "FAIL: the module imports the C library's pow"
  exit 1
fi
echo "ok"
