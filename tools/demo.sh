#!/usr/bin/env bash
# Builds the plug-in and runs a short session through the test host against simulated boards.
# With --about it then shows the About window, as a client application's plug-in preferences do.
set -euo pipefail
about=0
case "${1:-}" in
  "") ;;
  --about) about=1 ;;
  *) echo "usage: tools/demo.sh [--about]" >&2; exit 2 ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/tools/setup.sh"
build_all
if [ "$about" = 1 ]; then x_up; fi  # before Wine starts, so its windows go to this display
wine_up
python3 "$root/tools/demo.py"
if [ "$about" = 1 ]; then
  session=$'say The About window, from the preferences of a client application.\ninit 55 0\nprefs\nshutdown\n'
  cd "$build/bin"
  if [ -n "${xvfb_pid:-}" ]; then
    # Nobody can close a window on a virtual display: it goes after a while.
    echo "No display set: the window shows on the virtual display $DISPLAY for 20 s."
    timeout 20 wine testhost.exe <<<"$session" || true
  else
    echo "Close the About window on $DISPLAY to end the demo."
    wine testhost.exe <<<"$session"
  fi
fi
