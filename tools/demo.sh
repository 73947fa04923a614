#!/usr/bin/env bash
# Builds the plug-in and runs a short session through the test host against simulated boards.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/tools/setup.sh"
build_all
wine_up
python3 "$root/tools/demo.py"
