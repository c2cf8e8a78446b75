# Sourced by the tvshot scene tests: expect runs one scene (TVSHOT, WORK and failures are the caller's) and counts
# a failure when the scene fails, leaves out a wanted line or writes no picture.
expect() {  # NAME WANTED ARGS...: the scene prints every line of WANTED and writes a PNG
  local name=$1 wanted=$2
  shift 2
  if ! out=$("$TVSHOT" "$@" -o "$WORK/shot.png" 2>"$WORK/err"); then
    echo "FAIL: $name: $(cat "$WORK/err")"
    failures=$((failures + 1))
    return
  fi
  while IFS= read -r line; do
    grep -qxF "$line" <<<"$out" || { echo "FAIL: $name: no line '$line' in: $out"; failures=$((failures + 1)); }
  done <<<"$wanted"
  [[ -s "$WORK/shot.png" ]] || { echo "FAIL: $name: no picture"; failures=$((failures + 1)); }
}
