#!/usr/bin/env bash
# Installs what is missing and builds what is not built yet; then:
#   ./run.sh              the window over a fresh copy of samples/ under build/run/ (settings, caches and the
#                         runtime folder of its own there): the sample action samples/actions/colour.tva as a
#                         preview, the copied folder marked with its subfolders in the file selector, the action
#                         in the action panel, the matches in the results panel. Without a display it says so,
#                         renders that window to a PNG under build/ (tvshot), names the file and exits with 2.
#   ./run.sh /silent ...  a windowless run; every other argument list also goes to Tarvex4 as it is.
#   RUN_SAVE=FILE ./run.sh  the window as above, which saves the results it shows to FILE (UTF-8 text) and closes
#                         once the run has ended (CI starts it so under xvfb-run).
# The windowless sample job (a search, then a replace with backups) is tools/sample_job.sh.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "${JOBS:-$(nproc)}"
T4="$PWD/build/bin/Tarvex4"
if [ $# -gt 0 ]; then
  exec "$T4" "$@"
fi

RUN="$PWD/build/run/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$RUN"
cp -r samples "$RUN/samples"
# The action lies beside the folder it searches, not in it (its own text would match).
rm -rf "$RUN/samples/actions"
cp samples/actions/colour.tva "$RUN/colour.tva"
# Settings, caches and the runtime folder of this run stay inside it.
export XDG_CONFIG_HOME="$RUN/config" XDG_CACHE_HOME="$RUN/cache" XDG_RUNTIME_DIR="$RUN/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  SHOT="$RUN/window.png"
  echo "run.sh: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  QT_QPA_PLATFORM=offscreen "$PWD/build/bin/tvshot" run "$RUN/colour.tva" "$RUN/samples" -o "$SHOT" >/dev/null
  echo "run.sh: the window it would show is rendered to $SHOT" >&2
  echo "run.sh: start it with a display (or: xvfb-run -a ./run.sh); a windowless run: ./run.sh /silent ..." >&2
  exit 2
fi
echo "Tarvex4 over $RUN/samples: the sample action $RUN/colour.tva as a preview"
exec "$T4" "$RUN/colour.tva" /preview /folderrecurse "$RUN/samples" ${RUN_SAVE:+/save "$RUN_SAVE" utf8 /quit}
