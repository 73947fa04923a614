#!/usr/bin/env bash
# Builds the plug-in and runs its benchmark: CPU time per call, a TCP read against a simulated
# board on loopback, memory over 10,000 calls and the DLL's size, each with its target.
# Exits 3 when a target is missed. About a minute after the build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/tools/setup.sh"
build_all
wine_up
python3 "$root/tools/bench.py"
