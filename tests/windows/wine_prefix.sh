#!/usr/bin/env bash
# Makes the Wine prefix of the tests (WINEPREFIX, in the build folder) once;
# later runs find it ready. Wine's first start takes a while.
set -euo pipefail
ready="$WINEPREFIX/.kelvane-ready"
if [ -f "$ready" ]; then
  echo "Wine prefix ready: $WINEPREFIX"
  exit 0
fi
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wine wineboot --init
# The prefix is complete once its wineserver has written it and gone.
wineserver -w
touch "$ready"
echo "Wine prefix made: $WINEPREFIX"
