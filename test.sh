#!/usr/bin/env bash
# Installs what is missing, configures, builds, checks that each batched file and each header compiles on its own,
# and runs every test. The build is the preset's, the same that ./run.sh and "cmake --preset dev" give.
#   ./test.sh            the dev build in build/
#   PRESET=asan ./test.sh  the same under AddressSanitizer and UBSan (build/asan)
#   UNITY_TESTS=OFF ./test.sh  each test file compiled on its own (by default a test program's files are compiled
#                              in batches of eight: most of a test file's compile time goes to its headers)
#   UNITY_LIBS=OFF ./test.sh   the same for the libraries' files (batches of sixteen by default)
#   WERROR=OFF ./test.sh       warnings in the project's own code stay warnings (by default they fail the build)
#   SELF_CONTAINED=all ./test.sh  compiles every batched file and header alone, not only those a change touches
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
./tools/check_format.sh
PRESET="${PRESET:-dev}"
JOBS="${JOBS:-$(nproc)}"
# The preset sets the batches and -Werror; a variable above overrides it for this configure only.
OPTIONS=()
[ -n "${UNITY_TESTS:-}" ] && OPTIONS+=("-DTARVEX_UNITY_TESTS=$UNITY_TESTS")
[ -n "${UNITY_LIBS:-}" ] && OPTIONS+=("-DTARVEX_UNITY_LIBS=$UNITY_LIBS")
[ -n "${WERROR:-}" ] && OPTIONS+=("-DTARVEX_WERROR=$WERROR")
cmake --preset "$PRESET" "${OPTIONS[@]}" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"
# A file that compiles only inside its batch would break the build once the batches change.
BUILD_DIR=build
[ "$PRESET" = dev ] || BUILD_DIR="build/$PRESET"
python3 tools/check_self_contained.py "$BUILD_DIR" -j "$JOBS" ${SELF_CONTAINED:+--since "$SELF_CONTAINED"}
ctest --preset "$PRESET" -j "$JOBS"
