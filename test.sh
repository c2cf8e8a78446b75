#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   ./test.sh            the dev build in build/
#   PRESET=asan ./test.sh  the same under AddressSanitizer and UBSan (build/asan)
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
./tools/check_format.sh
PRESET="${PRESET:-dev}"
JOBS="${JOBS:-$(nproc)}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"
ctest --preset "$PRESET" -j "$JOBS"
