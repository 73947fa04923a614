#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and every test, and runs all tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/tools/setup.sh"
build_all
x_up
wine_up
cd "$build"
ctest --output-on-failure -j4 "$@"
