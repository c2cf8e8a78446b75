#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   ./test.sh            the dev build in build/
#   PRESET=asan ./test.sh  the same under AddressSanitizer and UBSan (build/asan)
#   UNITY_TESTS=OFF ./test.sh  each test file compiled on its own (by default a test program's files are compiled
#                              in batches of eight: most of a test file's compile time goes to its headers)
#   UNITY_LIBS=OFF ./test.sh   the same for the libraries' files (batches of sixteen by default)
#   WERROR=OFF ./test.sh       warnings in the project's own code stay warnings (by default they fail the build)
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
./tools/check_format.sh
PRESET="${PRESET:-dev}"
JOBS="${JOBS:-$(nproc)}"
cmake --preset "$PRESET" -DTARVEX_UNITY_TESTS="${UNITY_TESTS:-ON}" -DTARVEX_UNITY_LIBS="${UNITY_LIBS:-ON}" -DTARVEX_WERROR="${WERROR:-ON}" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"
ctest --preset "$PRESET" -j "$JOBS"
