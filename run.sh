#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarvex4 with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "${JOBS:-$(nproc)}"
if [ ! -x build/bin/Tarvex4 ]; then
  echo "Tarvex4 does not exist yet: the program is built by a later step of the project." >&2
  exit 1
fi
exec build/bin/Tarvex4 "$@"
