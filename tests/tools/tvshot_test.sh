#!/usr/bin/env bash
# End-to-end test of tvshot: every scene renders a PNG from a small INI file; an unknown scene is refused.
# Usage: tvshot_test.sh path/to/tvshot
set -u
TVSHOT=${1:?usage: tvshot_test.sh path/to/tvshot}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" \
  XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
failures=0
cat >"$WORK/in.ini" <<'INI'
[History]
Count=3
Item0=/home/user/notes & plans.txt
Item1=/home/user/report.txt
Item2=/srv/data/a/very/long/path/that/goes/on/and/on/until/it/is/longer/than/eighty/characters/file.txt
[Favorites]
Caption=
FolderCount=1
ItemCount=1
[FavoritesF0]
Caption=Projects
FolderCount=0
ItemCount=1
[FavoritesF0I0]
File=/home/user/project/main.c
[FavoritesI0]
File=/home/user/todo.txt
INI
for scene in historymenu historydialog favouritesmenu favouritesdialog carets; do
  if ! "$TVSHOT" "$scene" "$WORK/in.ini" "$WORK/$scene.png" 2>"$WORK/err"; then
    echo "FAIL: $scene: $(cat "$WORK/err")"
    failures=$((failures + 1))
  elif [[ "$(head -c 8 "$WORK/$scene.png" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]]; then
    echo "FAIL: $scene: no PNG written"
    failures=$((failures + 1))
  fi
done
if "$TVSHOT" nosuchscene "$WORK/in.ini" "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: an unknown scene was accepted"
  failures=$((failures + 1))
fi
exit $((failures > 0))
