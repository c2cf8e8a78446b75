#!/usr/bin/env bash
# End-to-end test of tvshot: every listed scene renders a PNG in both command forms, --size sets a dialog's size,
# the hex and text scenes take their own options (the text scene coloured by a scheme file), the input box is coloured
# by each kind of parser, and an unknown scene or option is refused.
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
  if ! "$TVSHOT" "$scene" "$WORK/in.ini" "$WORK/$scene.png" 2>"$WORK/err" >/dev/null; then
    echo "FAIL: $scene: $(cat "$WORK/err")"
    failures=$((failures + 1))
  elif [[ "$(head -c 8 "$WORK/$scene.png" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]]; then
    echo "FAIL: $scene: no PNG written"
    failures=$((failures + 1))
  fi
done
# The width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }'; }
scenes=$("$TVSHOT" --list)
[[ -n "$scenes" ]] || { echo "FAIL: --list names no scene"; failures=$((failures + 1)); }
# The smoke run: every listed scene, in the option form without an environment of its own.
for scene in $scenes; do
  extra=()
  [[ "$scene" == search ]] && extra=(--find Item)  # a search needs something to find
  [[ "$scene" == run || "$scene" == runprogress || "$scene" == openmatch ]] && continue  # a run needs an action and a folder: tools.tvshot_run runs it
  if ! env -u QT_QPA_PLATFORM "$TVSHOT" --font "DejaVu Sans:10" "$scene" "$WORK/in.ini" "${extra[@]}" \
      -o "$WORK/n-$scene.png" 2>"$WORK/err" >/dev/null; then
    echo "FAIL: $scene (option form): $(cat "$WORK/err")"
    failures=$((failures + 1))
    continue
  fi
  size=$(png_size "$WORK/n-$scene.png")
  if [[ ! "$size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: $scene: PNG size '$size'"
    failures=$((failures + 1))
  fi
done
"$TVSHOT" --size 420x310 historydialog -o "$WORK/sized.png" >/dev/null 2>&1
[[ "$(png_size "$WORK/sized.png" 2>/dev/null)" == "420x310" ]] || { echo "FAIL: --size ignored"; failures=$((failures + 1)); }
for bad in "--size 0x5 carets -o $WORK/x.png" "--bogus carets -o $WORK/x.png" "carets" "carets a b c -o $WORK/x.png"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" $bad 2>/dev/null; then
    echo "FAIL: accepted: $bad"
    failures=$((failures + 1))
  fi
done
# The hex scene over a file, with its options.
head -c 3000 /dev/urandom >"$WORK/bytes.bin"
for opts in "--bytes-per-row 16 --caret 37:hex --select 20:45" "--split --top 3 --caret 100:char" "--caret 0"; do
  # shellcheck disable=SC2086
  if ! "$TVSHOT" hex "$WORK/bytes.bin" $opts -o "$WORK/hex.png" 2>"$WORK/err" ||
    [[ ! "$(png_size "$WORK/hex.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: hex $opts: $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
# Coloured by a custom scheme (one element: runs of letters), and in type-over mode.
printf '%s\r\n' VQCSCS 5 Letters '*.t;' Author a@example.com https://example.com/ https://example.com/t T '' '' 0 0 0 F \
  1 letters '' '[A-Za-z]+' F F 2 0 '' '' 0 F F F F '' '' '' '' F '' 0 0 >"$WORK/letters.vqcscs"
printf 'plain TEXT and 0123 more words\n' >"$WORK/words.bin"
for opts in "--scheme $WORK/letters.vqcscs --caret 6:hex --select 2:12" "--overwrite --caret 3:char"; do
  # shellcheck disable=SC2086
  if ! "$TVSHOT" hex "$WORK/words.bin" $opts -o "$WORK/hexc.png" 2>"$WORK/err" ||
    [[ ! "$(png_size "$WORK/hexc.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: hex $opts: $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
printf 'not a scheme\r\n' >"$WORK/bad.vqcscs"
for bad in "--caret 5:middle" "--select 5" "--top -1" "--bytes-per-row x" "--scheme $WORK/bad.vqcscs" "--scheme"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" hex "$WORK/bytes.bin" $bad -o "$WORK/x.png" 2>/dev/null; then
    echo "FAIL: hex accepted: $bad"
    failures=$((failures + 1))
  fi
done
# The text scene over a file with mixed line breaks, a tab, a form feed and long lines, with its options.
{
  printf 'First line\twith a tab and  two spaces\r\nA second line that is a good deal longer than the first one\r\n'
  printf 'mixed LF here\n\fform feed above\r\n'
  for i in $(seq 1 120); do echo "Line $i of the text, with enough words to wrap at forty columns or so"; done
} >"$WORK/text.txt"
for opts in "" "--wrap view --numbers lines --spaces --breaks pilcrow --select 5:60" \
  "--wrap 40 --numbers paras --breaks crlf --select 12:150:rect --range 20:30 --top 3 --split" \
  "--breaks mixed --top 100000 --select 0:999999"; do
  # shellcheck disable=SC2086
  if ! "$TVSHOT" text "$WORK/text.txt" $opts -o "$WORK/text.png" 2>"$WORK/err" ||
    [[ ! "$(png_size "$WORK/text.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: text $opts: $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
"$TVSHOT" --size 300x200 text "$WORK/text.txt" --split -o "$WORK/text-sized.png" 2>/dev/null
[[ "$(png_size "$WORK/text-sized.png" 2>/dev/null)" == "300x200" ]] ||
  { echo "FAIL: text --size ignored"; failures=$((failures + 1)); }
for bad in "--wrap 0" "--wrap wide" "--numbers all" "--breaks dos" "--select 5" "--select 1:2:block" "--range 1" \
  "--top -2" "--bytes-per-row 8"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" text "$WORK/text.txt" $bad -o "$WORK/x.png" 2>/dev/null; then
    echo "FAIL: text accepted: $bad"
    failures=$((failures + 1))
  fi
done
# Every text layout, over Latin, Greek, Hebrew and Arabic lines with a tab, wrapped and not.
printf 'abc \327\251\327\234\327\225\327\235 def\t\316\261\316\262\r\n\331\205\330\261\330\255\330\250\330\247 123\r\n' >"$WORK/mixed.txt"
for layout in 0 1 2 3; do
  for wrap in "" "--wrap view"; do
    # shellcheck disable=SC2086
    if ! "$TVSHOT" --size 200x120 text "$WORK/mixed.txt" --layout "$layout" $wrap --select 2:9 -o "$WORK/mixed.png" \
      2>"$WORK/err" || [[ "$(png_size "$WORK/mixed.png")" != "200x120" ]]; then
      echo "FAIL: text --layout $layout $wrap: $(cat "$WORK/err")"
      failures=$((failures + 1))
    fi
  done
done
for bad in "--layout 4" "--layout x" "--layout"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" text "$WORK/mixed.txt" $bad -o "$WORK/x.png" 2>/dev/null; then
    echo "FAIL: text accepted: $bad"
    failures=$((failures + 1))
  fi
done
# The text scene coloured by a scheme file, with a palette, the bracket at the caret and highlighted matches.
scheme_element() { printf '%s\r\n' "$1" "" "$2" F F "$3" 0 "" "" 0 F F F F "" "" "" "" F ""; }
{
  printf '%s\r\n' VQCSCS 5 "Shot C" "*.c;" Author author@example.com https://example.com/ https://example.com/t T "" "" \
    0 0 0 T 3
  scheme_element Keyword '\b(?:int|return|if)\b' 12
  scheme_element Comment '//[^\r\n]*' 9
  scheme_element Number '\b\d+\b' 19
  printf '%s\r\n' 1 "(" ")" T 0 0
} >"$WORK/c.vqcscs"
printf 'int main(void) {\n  int x = 42; // the answer\n  if (x) return (x + 1);\n}\n' >"$WORK/code.c"
"$TVSHOT" text "$WORK/code.c" -o "$WORK/plain-code.png" 2>/dev/null
for opts in "--scheme $WORK/c.vqcscs" "--scheme $WORK/c.vqcscs --palette wob --caret 8" "--highlight x --caret 40" \
  "--scheme $WORK/c.vqcscs --palette classic --highlight X --caret 0 --split"; do
  # shellcheck disable=SC2086
  if ! "$TVSHOT" text "$WORK/code.c" $opts -o "$WORK/code.png" 2>"$WORK/err" ||
    [[ ! "$(png_size "$WORK/code.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: text $opts: $(cat "$WORK/err")"
    failures=$((failures + 1))
  elif cmp -s "$WORK/code.png" "$WORK/plain-code.png"; then
    echo "FAIL: text $opts: the same picture as without colouring"
    failures=$((failures + 1))
  fi
done
for bad in "--palette pink" "--caret -1" "--caret x" "--scheme $WORK/missing.vqcscs" "--scheme $WORK/code.c"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" text "$WORK/code.c" $bad -o "$WORK/x.png" 2>/dev/null; then
    echo "FAIL: text accepted: $bad"
    failures=$((failures + 1))
  fi
done
# The input box coloured by each kind of parser: the size asked for, and not the picture of the same box uncoloured.
# Each row: kind, the box's text and further options, split by "~".
while IFS='~' read -r kind text opts; do
  "$TVSHOT" --size 300x40 inputbox "$text" -o "$WORK/box-plain.png" 2>/dev/null
  # shellcheck disable=SC2086
  if ! "$TVSHOT" --size 300x40 inputbox "$text" --parser "$kind" $opts -o "$WORK/box.png" 2>"$WORK/err" ||
    [[ "$(png_size "$WORK/box.png")" != "300x40" ]]; then
    echo "FAIL: inputbox --parser $kind $opts: $(cat "$WORK/err")"
    failures=$((failures + 1))
  elif cmp -s "$WORK/box.png" "$WORK/box-plain.png"; then
    echo "FAIL: inputbox --parser $kind $opts: the same picture as without colouring"
    failures=$((failures + 1))
  fi
done <<'CASES'
regex~(a|[b-c]+)\d{2}(?#note)~
regex~(a|[b-c]+)\d{2}~--palette wob
replace~x$1\t%name%~
placeholders~say %name% here~
regexlist~a(b)=x$1;lbl:c+=y~--item ; --pair = --label :
literallist~a=%p%;b=c~--item ; --pair =
wildcard~a?b*[cd]e~
filemask~*.txt;"a b".c;x<y~
filemaskregex~\.txt$;(a|b)\.c~--palette none
CASES
# Without --size the box is as wide as a search box and as tall as its lines; a file gives the text too.
printf 'a+\nb|c\n(d)\n' >"$WORK/list.txt"
"$TVSHOT" inputbox 'one line' --parser regex -o "$WORK/box1.png" 2>/dev/null
"$TVSHOT" inputbox --file "$WORK/list.txt" --parser regexlist -o "$WORK/box3.png" 2>/dev/null
one=$(png_size "$WORK/box1.png" 2>/dev/null)
three=$(png_size "$WORK/box3.png" 2>/dev/null)
if [[ ! "$one" =~ ^360x([0-9]+)$ ]] || ((BASH_REMATCH[1] < 12)) || [[ ! "$three" =~ ^360x([0-9]+)$ ]] ||
  ((BASH_REMATCH[1] <= ${one#360x})); then
  echo "FAIL: inputbox default sizes: one line $one, a three-line file $three"
  failures=$((failures + 1))
fi
# The output comes first, so that an option left without its value is the last word.
for bad in "abc --parser perl" "abc --parser" "abc --palette" "abc --palette vs" "abc --file $WORK/list.txt" \
  "--file" "--file $WORK/missing.txt" "abc --item" "abc --pair" "abc --wrap view" "abc --scheme $WORK/c.vqcscs"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" inputbox -o "$WORK/x.png" $bad 2>/dev/null; then
    echo "FAIL: inputbox accepted: $bad"
    failures=$((failures + 1))
  fi
done
# Options of the text scene are not the hex scene's.
if "$TVSHOT" hex "$WORK/text.txt" --wrap view -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: hex accepted --wrap"
  failures=$((failures + 1))
fi
# ---- Column header line ----
# The column header line: captions, a ruler and markers change the picture; malformed headers are refused.
printf 'Name\tCity\tAmount\nAda\tLondon\t12\nGrace\tNew York\t7\n' >"$WORK/table.txt"
"$TVSHOT" headers "$WORK/table.txt" -o "$WORK/headers-none.png" 2>/dev/null
for opts in "--headers 0:Name,8:City,20:Amount:r" "--headers 0:Name,8:City:m,20:Amount:c --ruler 5" "--ruler 10"; do
  # shellcheck disable=SC2086
  if ! "$TVSHOT" headers "$WORK/table.txt" $opts -o "$WORK/headers.png" 2>"$WORK/err" ||
    [[ ! "$(png_size "$WORK/headers.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: headers $opts: $(cat "$WORK/err")"
    failures=$((failures + 1))
  elif cmp -s "$WORK/headers.png" "$WORK/headers-none.png"; then
    echo "FAIL: headers $opts: the same picture as without a header line"
    failures=$((failures + 1))
  fi
done
for bad in "--headers Name" "--headers x:Name" "--headers 0:Name:q" "--headers -1:Name" "--ruler x" "--ruler -2" \
  "--headers"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" headers "$WORK/table.txt" -o "$WORK/x.png" $bad 2>/dev/null; then
    echo "FAIL: headers accepted: $bad"
    failures=$((failures + 1))
  fi
done
if "$TVSHOT" text "$WORK/table.txt" --ruler 5 -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: text accepted --ruler"
  failures=$((failures + 1))
fi
# ---- The code scene ----
# The code scene lists its blocks: by indentation, or given by paragraphs (folded), with margin marks.
printf 'def a():\n    x = 1\n    if x:\n        y\n    z\n\nclass B:\n    pass\nend\n' >"$WORK/code.py"
for case in "--fold-indent|folding: 0-4 2-3 6-7" "--fold 2-3,6-7 --numbers lines|folding: 2-3+ 6-7+" \
  "--fold 0-4 --fold 6-7 --marks 0:1,6:10,8:11 --top 1|folding: 0-4+ 6-7+" "--fold-indent --fold 2-3|folding: 0-4 2-3+ 6-7" \
  "--fold-indent --headers 0:def,4:x:m --ruler 4|folding: 0-4 2-3 6-7"; do
  opts=${case%%|*}
  # shellcheck disable=SC2086
  out=$("$TVSHOT" --size 320x200 code "$WORK/code.py" $opts -o "$WORK/code.png" 2>"$WORK/err")
  if [[ "$out" != "${case#*|}" || "$(png_size "$WORK/code.png")" != "320x200" ]]; then
    echo "FAIL: code $opts: '$out' $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
for bad in "--fold 5" "--fold 5-3" "--fold 1-2," "--marks 1:12" "--marks 1:0" "--marks x" "--wrap view" "--numbers all"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" code "$WORK/code.py" $bad -o "$WORK/x.png" >/dev/null 2>&1; then
    echo "FAIL: code accepted: $bad"
    failures=$((failures + 1))
  fi
done
# ---- Navigation folding in the code scene ----
# A version-1 navigation scheme whose one element folds each brace pair; a scheme that does not load fails.
printf '%s\r\n' VQFNS 1 unused Braces '*.c' 'header 0' 'header 1' 'header 2' 'header 3' 0 1 Main 1 brace 0 16777215 kept \
  '\{[^}]*\}' 0 0 0 0 0 0 '' 0 '' '' 0 0 1 0 '' 1 '' 0 >"$WORK/braces.vqfns"
printf 'int f() {\n  x;\n}\nint g() {\n  y;\n  z;\n}\n' >"$WORK/code.c"
out=$("$TVSHOT" --size 320x200 code "$WORK/code.c" --nav "$WORK/braces.vqfns" -o "$WORK/code-nav.png" 2>"$WORK/err")
if [[ "$out" != "folding: 0-2 3-6" ]]; then
  echo "FAIL: code --nav: '$out' $(cat "$WORK/err")"
  failures=$((failures + 1))
fi
for bad in "--nav $WORK/missing.vqfns" "--nav $WORK/code.c"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" code "$WORK/code.c" $bad -o "$WORK/x.png" >/dev/null 2>&1; then
    echo "FAIL: code accepted: $bad"
    failures=$((failures + 1))
  fi
done
# The header line is drawn above the folded text.
"$TVSHOT" --size 320x200 code "$WORK/code.py" --fold 0-4 -o "$WORK/code-plain.png" >/dev/null 2>&1
"$TVSHOT" --size 320x200 code "$WORK/code.py" --fold 0-4 --headers 0:def,4:x --ruler 4 -o "$WORK/code-headers.png" \
  >/dev/null 2>&1
if cmp -s "$WORK/code-plain.png" "$WORK/code-headers.png"; then
  echo "FAIL: code --headers: the same picture as without a header line"
  failures=$((failures + 1))
fi
# ---- Widget scenes ----
# The font combo box lists the installed families and, open, highlights one in the sample window; the colour
# button's palette marks the colour it opens with: a named cell, Default, a comb cell (expanded) or nothing.
out=$("$TVSHOT" fontcombo --open -o "$WORK/fontcombo-open.png" 2>"$WORK/err")
if [[ ! "$out" =~ fonts:\ [1-9] || "$out" != *"highlighted: "* ]]; then
  echo "FAIL: fontcombo --open: '$out' $(cat "$WORK/err")"
  failures=$((failures + 1))
fi
"$TVSHOT" fontcombo -o "$WORK/fontcombo.png" >/dev/null 2>&1
if cmp -s "$WORK/fontcombo.png" "$WORK/fontcombo-open.png"; then
  echo "FAIL: fontcombo --open: the same picture as the closed box"
  failures=$((failures + 1))
fi
for case in "|Default 0" "--color clDefault|Default 0" "--color \$00FF0000|Blue 0" "--color 255|Red 0" \
  "--color \$00FFDBFF|More Colors 1" "--color \$000E0E0E|More Colors 1" "--color \$00563412|none 0" \
  "--color clNone|none 0"; do
  opts=${case%%|*}
  # shellcheck disable=SC2086
  out=$("$TVSHOT" colorbutton --open $opts -o "$WORK/colorbutton.png" 2>"$WORK/err")
  got="$(sed -n 's/^marked: //p' <<<"$out") $(sed -n 's/^expanded: //p' <<<"$out")"
  if [[ "$got" != "${case#*|}" || ! "$(png_size "$WORK/colorbutton.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: colorbutton --open $opts: '$got' $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
for bad in "colorbutton --color" "colorbutton --color red" "colorbutton --color \$" "colorbutton --color 99999999999" \
  "fontcombo --color 255" "text $WORK/in.ini --open"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" $bad -o "$WORK/x.png" >/dev/null 2>&1; then
    echo "FAIL: accepted: $bad"
    failures=$((failures + 1))
  fi
done
# ---- The print preview scene ----
# The preview paginates a text and a hex view of the same file; another page or zoom gives another picture.
# How many lines fit on a page depends on the fonts the machine has, so the counts are compared with each other:
# 300 lines take more than one page, another page or zoom keeps the count, and the hex view takes more pages.
for i in $(seq 1 300); do printf 'Line %03d: the quick brown fox jumps over the lazy dog\n' "$i"; done >"$WORK/print.txt"
declare -A preview_pages=()
for opts in "" "--page 2" "--zoom 75" "--hex"; do
  # shellcheck disable=SC2086
  out=$("$TVSHOT" preview "$WORK/print.txt" --size 1100x600 $opts -o "$WORK/preview${opts// /}.png" 2>"$WORK/err")
  if [[ ! "$out" =~ ^pages:\ [0-9]+$ || ! "$(png_size "$WORK/preview${opts// /}.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "FAIL: preview $opts: '$out' $(cat "$WORK/err")"
    failures=$((failures + 1))
    continue
  fi
  preview_pages["${opts:-text}"]=${out#pages: }
done
text_pages=${preview_pages[text]:-0}
if ((text_pages < 2)) || [[ "${preview_pages[--page 2]:-}" != "$text_pages" || "${preview_pages[--zoom 75]:-}" != "$text_pages" ]] ||
  ((${preview_pages[--hex]:-0} <= text_pages)); then
  echo "FAIL: preview page counts: text $text_pages, page 2 ${preview_pages[--page 2]:-}, zoom ${preview_pages[--zoom 75]:-}, hex ${preview_pages[--hex]:-}"
  failures=$((failures + 1))
fi
if cmp -s "$WORK/preview.png" "$WORK/preview--page2.png" || cmp -s "$WORK/preview.png" "$WORK/preview--zoom75.png"; then
  echo "FAIL: preview: another page or zoom gave the same picture"
  failures=$((failures + 1))
fi
for bad in "--page 0" "--zoom x" "--page" "--wrap view"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" preview "$WORK/print.txt" $bad -o "$WORK/x.png" >/dev/null 2>&1; then
    echo "FAIL: preview accepted: $bad"
    failures=$((failures + 1))
  fi
done
# ---- Editor controls ----
# The file control shows a UTF-8 file with a byte-order mark as text (mark hidden) and as bytes (mark shown), its
# addresses coloured; the string control holds its text as UTF-16.
printf '\xEF\xBB\xBFvisit https://example.com today\n' >"$WORK/bom.txt"
for case in "|model: text coloured, format 1, size 32" "--hex|model: hex, format 0, size 35" \
  "--syntax-hex|model: hex coloured, format 0, size 35"; do
  opts=${case%%|*}
  # shellcheck disable=SC2086
  out=$("$TVSHOT" --size 400x120 filecontrol "$WORK/bom.txt" $opts -o "$WORK/ctl.png" 2>"$WORK/err")
  if [[ "$out" != "${case#*|}" || "$(png_size "$WORK/ctl.png")" != "400x120" ]]; then
    echo "FAIL: filecontrol $opts: '$out' $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
  cp "$WORK/ctl.png" "$WORK/ctl-$opts.png"
done
if cmp -s "$WORK/ctl---hex.png" "$WORK/ctl---syntax-hex.png" || cmp -s "$WORK/ctl-.png" "$WORK/ctl---hex.png"; then
  echo "FAIL: filecontrol: text, bytes and coloured bytes look alike"
  failures=$((failures + 1))
fi
out=$("$TVSHOT" stringcontrol "see www.example.com" -o "$WORK/str.png" 2>"$WORK/err")
if [[ "$out" != "model: text coloured, format 6, size 38" ]]; then
  echo "FAIL: stringcontrol: '$out' $(cat "$WORK/err")"
  failures=$((failures + 1))
fi
if "$TVSHOT" filecontrol "$WORK/bom.txt" --wrap view -o "$WORK/x.png" >/dev/null 2>&1 ||
  "$TVSHOT" filecontrol "$WORK/missing.txt" -o "$WORK/x.png" >/dev/null 2>&1; then
  echo "FAIL: filecontrol accepted a text option or a missing file"
  failures=$((failures + 1))
fi
# ---- Scheme download ----
# The scheme download dialog over a list served on 127.0.0.1: the rows with their status, the messages of an error
# answer and of a server that is not there, and malformed options refused.
mkdir -p "$WORK/www/cgi-bin" "$XDG_CACHE_HOME"
printf 'LIST\r\n1\r\nskipped\r\n2\r\n1\r\nAlpha\r\nC\r\nAnn\r\nhttps://a.example/\r\n\r\n\r\nalpha.vqcscs\r\n1\r\n2\r\nFirst\xc2\xa7\xc2\xa7\xc2\xa7second\r\n2\r\nBeta\r\nC\r\nBob\r\n\r\n\r\n\r\n../beta.vqcscs\r\n1\r\n2\r\nx\r\n' \
  >"$WORK/www/cgi-bin/cscsget4"
printf 'ERROR\r\nClosed for today.\r\n' >"$WORK/www/cgi-bin/fnsget2"
python3 - "$WORK/www" "$WORK/port" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *a: None
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2] + ".tmp", "w").write(str(server.server_port))
__import__("os").rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do [[ -s "$WORK/port" ]] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$WORK/port" 2>/dev/null)/cgi-bin"
out=$(env -u http_proxy -u HTTP_PROXY -u all_proxy -u ALL_PROXY "$TVSHOT" schemedownload --kind cscs \
  --server "$base/cscsget4" -o "$WORK/schemes.png" 2>"$WORK/err")
# (the offscreen platform's own warnings left out)
grep -v propagateSizeHints "$WORK/err" >"$WORK/err2"
mv "$WORK/err2" "$WORK/err"
if [[ "$out" != "Alpha|no" || -s "$WORK/err" || ! "$(png_size "$WORK/schemes.png")" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
  echo "FAIL: schemedownload cscs: '$out' $(cat "$WORK/err")"
  failures=$((failures + 1))
fi
env -u http_proxy -u HTTP_PROXY -u all_proxy -u ALL_PROXY "$TVSHOT" schemedownload --kind fns --server "$base/fnsget2" \
  -o "$WORK/fns.png" >/dev/null 2>"$WORK/err"
if [[ "$(grep -v propagateSizeHints "$WORK/err")" != "Closed for today." ]]; then
  echo "FAIL: schemedownload fns error answer: $(cat "$WORK/err")"
  failures=$((failures + 1))
fi
kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
"$TVSHOT" schemedownload --kind fns -o "$WORK/none.png" >/dev/null 2>"$WORK/err"
if ! grep -q "Cannot connect to the Internet server managing the list of file navigation schemes" "$WORK/err"; then
  echo "FAIL: schemedownload without a server: $(cat "$WORK/err")"
  failures=$((failures + 1))
fi
for bad in "--kind css" "--server ftp://127.0.0.1/x" "--kind"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" schemedownload $bad -o "$WORK/x.png" >/dev/null 2>&1; then
    echo "FAIL: schemedownload accepted: $bad"
    failures=$((failures + 1))
  fi
done
# ---- Configuration dialogs ----
# The caret dialog opens on the built-in carets with the flag caret; the layout dialog shows its caret group and
# screen fonts, and as printing opens it neither carets nor screen fonts.
for case in "caretdialog|items: 5, selected: 1, shape: 2" \
  "layoutdialog|carets: yes, printer fonts: no" "layoutdialog --from-preview|carets: no, printer fonts: yes"; do
  # shellcheck disable=SC2086
  out=$("$TVSHOT" --size 1280x760 ${case%%|*} -o "$WORK/dlg.png" 2>"$WORK/err")
  if [[ "$out" != *"${case#*|}"* || "$(png_size "$WORK/dlg.png")" != "1280x760" ]]; then
    echo "FAIL: ${case%%|*}: '$out' $(png_size "$WORK/dlg.png") $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
if "$TVSHOT" caretdialog --from-preview -o "$WORK/dlg.png" 2>/dev/null; then
  echo "FAIL: caretdialog took --from-preview"
  failures=$((failures + 1))
fi
# ---- The quick search scene ----
# A search command on a file control: the match, the count message, the folded blocks, the size after replace all; a regex
# that does not compile is an error of the command, and a missing --find or an unknown command are refused.
printf 'alpha one\nbeta two\nalpha three\ngamma\ndelta\nalpha four\nomega\n' >"$WORK/find.txt"
for case in "--find alpha|match: 0-5" "--find ALPHA --command next|match: 0-5" \
  "--find al.ha\\s\\w+ee --regex|match: 19-30" "--find zeta|match: none" \
  "--find alpha --command count|message: The text you are searching for was found 3 times." \
  "--find ^o --regex --command count|message: The text you are searching for was found once." \
  "--find zeta --command count|match: none" "--find alpha --command fold|blocks: 0-1+ 2-4+ 5-7+" \
  "--find alpha --replace x --command replaceall|size: 48"; do
  # shellcheck disable=SC2086
  out=$("$TVSHOT" search "$WORK/find.txt" ${case%%|*} --size 400x200 -o "$WORK/find.png" 2>"$WORK/err")
  if [[ $? -ne 0 || "$out" != "${case#*|}"* || "$(png_size "$WORK/find.png")" != "400x200" ]]; then
    echo "FAIL: search ${case%%|*}: '$out' $(png_size "$WORK/find.png") $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
"$TVSHOT" search "$WORK/find.txt" --find '(x' --regex -o "$WORK/find.png" >/dev/null 2>"$WORK/err"
status=$?
if [[ $status -ne 1 || "$(cat "$WORK/err")" != *"round brackets"* ]]; then
  echo "FAIL: search with a faulty regex: status $status, $(cat "$WORK/err")"
  failures=$((failures + 1))
fi
for bad in "search $WORK/find.txt -o $WORK/x.png" "search $WORK/find.txt --find x --command all -o $WORK/x.png"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" $bad >/dev/null 2>&1; then
    echo "FAIL: search accepted: $bad"
    failures=$((failures + 1))
  fi
done
# ---- A file opened with its default schemes ----
# The history dialog's Open serves a selected row when its owner opens items.
out=$("$TVSHOT" historydialog "$WORK/in.ini" -o "$WORK/hd.png" 2>/dev/null)
[[ "$out" == "open: enabled, remove: enabled" ]] || { echo "FAIL: historydialog buttons: '$out'"; failures=$((failures + 1)); }
# Every shipped colouring scheme's sample opens coloured by it in the file control, with no setting made; the C,
# HTML and Python samples open in the code control with their navigation schemes, which find blocks to fold.
SAMPLES=$(dirname "$0")/../editorfeatures/data/schemes
for sample in "$SAMPLES"/*; do
  out=$("$TVSHOT" open "$sample" --size 560x260 -o "$WORK/open.png" 2>"$WORK/err")
  if [[ "$out" != "colouring: "* || "$out" == "colouring: none" || "$(png_size "$WORK/open.png")" != "560x260" ]]; then
    echo "FAIL: open $(basename "$sample"): '$out' $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
for case in "c-cpp.cpp|C and C++|C and C++" "html.html|HTML|HTML and XML" "python.py|Python|Python" \
  "markdown.md|Markdown|Markdown" "ini.ini|INI and configuration files|INI and configuration files"; do
  IFS='|' read -r name colouring navigation <<<"$case"
  out=$("$TVSHOT" open "$SAMPLES/$name" --code --size 560x260 -o "$WORK/open-code.png" 2>"$WORK/err")
  if [[ "$(sed -n 1,2p <<<"$out")" != "colouring: $colouring"$'\n'"navigation: $navigation" ||
    ! "$(sed -n 3p <<<"$out")" =~ ^folding:\ [0-9]+-[0-9]+ ]]; then
    echo "FAIL: open --code $name: '$out' $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
done
out=$("$TVSHOT" open "$WORK/text.txt" --code -o "$WORK/open-plain.png" 2>/dev/null)
[[ "$out" == $'colouring: none\nnavigation: none\nfolding:' ]] || { echo "FAIL: open plain text: '$out'"; failures=$((failures + 1)); }
for bad in "open -o $WORK/x.png" "open $WORK/missing.c -o $WORK/x.png" "open $WORK/text.txt --wrap view -o $WORK/x.png"; do
  # shellcheck disable=SC2086
  if "$TVSHOT" $bad >/dev/null 2>&1; then
    echo "FAIL: accepted: $bad"
    failures=$((failures + 1))
  fi
done
# ---- Proxy settings dialog and the --display switch ----
# The dialog shows the file's typed proxy; with detection on, the environment's proxy, read-only.
printf '[ProxySettings]\nAutoDetect=0\nUseProxy=1\nProxyServer=relay\nProxyPort=3129\nUseLogin=1\nUserName=me\n' \
  >"$WORK/proxy.ini"
out=$("$TVSHOT" proxy "$WORK/proxy.ini" -o "$WORK/proxy.png" 2>/dev/null)
[[ "$out" == "detect: 0, proxy: 1, server: relay, port: 3129, login: 1, user: me, enabled: yes" ]] ||
  { echo "FAIL: proxy: '$out'"; failures=$((failures + 1)); }
out=$(http_proxy=http://GATE:3128/ "$TVSHOT" proxy -o "$WORK/proxy2.png" 2>/dev/null)
[[ "$out" == "detect: 1, proxy: 1, server: gate, port: 3128, login: 0, user: , enabled: no" ]] ||
  { echo "FAIL: proxy detected: '$out'"; failures=$((failures + 1)); }
# On a real X server (Xvfb) the dialog is grabbed from the screen.
if command -v xvfb-run >/dev/null; then
  out=$(env -u QT_QPA_PLATFORM xvfb-run -a "$TVSHOT" --display proxy "$WORK/proxy.ini" -o "$WORK/proxyx.png" 2>/dev/null)
  [[ "$out" == detect:\ 0,* && "$(head -c 8 "$WORK/proxyx.png" | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ]] ||
    { echo "FAIL: proxy on the X display: '$out'"; failures=$((failures + 1)); }
  # Every scene can be shown there, those that compose their picture and those with command lines of their own too:
  # the grabbed picture has the size of the offscreen one.
  png_size() { od -An -tx1 -j16 -N8 "$1" | tr -d ' \n'; }
  for scene in "text $WORK/text.txt --size 300x120" "carets" "fontcombo --open" "open $WORK/text.txt --size 300x120"; do
    # shellcheck disable=SC2086
    "$TVSHOT" $scene -o "$WORK/off.png" >/dev/null 2>&1
    # shellcheck disable=SC2086
    env -u QT_QPA_PLATFORM xvfb-run -a "$TVSHOT" --display $scene -o "$WORK/on.png" >/dev/null 2>&1
    [[ -s "$WORK/on.png" && "$(png_size "$WORK/on.png")" == "$(png_size "$WORK/off.png")" ]] ||
      { echo "FAIL: --display $scene: $(png_size "$WORK/on.png") against $(png_size "$WORK/off.png")"; failures=$((failures + 1)); }
    rm -f "$WORK/on.png" "$WORK/off.png"
  done
else
  echo "skipped: --display on an X server (xvfb-run is not installed)"
fi
# ---- Shared dialogs and controls ----
# The message dialog from a description: three buttons of 100 with the spacing 12 make a row of 324 in a client
# area 348 wide; every part asked for is shown.
printf '[Message]\nCaption=Replace\nText=Replace it?|Really?\nPicture=confirmation\nButtons=Yes,No,Cancel\nChoices=This file|All files\nChoiceIndex=1\nEdit=new name\nGauge=40\nDontShowAgain=Do not ask again\nChecked=1\n' \
  >"$WORK/message.ini"
out=$("$TVSHOT" message "$WORK/message.ini" -o "$WORK/message.png" 2>/dev/null)
[[ "$out" == "client: 348x"*", buttons: 3, choices: 2, edit: yes, gauge: yes, box: yes" ]] ||
  { echo "FAIL: message: '$out'"; failures=$((failures + 1)); }
printf '[Message]\nText=Plain\n' >"$WORK/plain.ini"
out=$("$TVSHOT" message "$WORK/plain.ini" -o "$WORK/plain.png" 2>/dev/null)
[[ "$out" == *"buttons: 1, choices: 0, edit: no, gauge: no, box: no" ]] ||
  { echo "FAIL: plain message: '$out'"; failures=$((failures + 1)); }
printf '[Progress]\nProgress=50\nSecondsDone=30\nCaption=/srv/data/projects/report.txt\n' >"$WORK/progress.ini"
out=$("$TVSHOT" progress "$WORK/progress.ini" -o "$WORK/progress.png" 2>/dev/null)
[[ "$out" == 'percent: 50%, left: 30", caption: /srv/data/projects/report.txt' ]] ||
  { echo "FAIL: progress: '$out'"; failures=$((failures + 1)); }
out=$("$TVSHOT" --size 200x24 progress "$WORK/progress.ini" -o "$WORK/progress2.png" 2>/dev/null)
[[ "$out" == 'percent: 50%, left: 30", caption: /srv/'*'...' ]] ||
  { echo "FAIL: narrow progress: '$out'"; failures=$((failures + 1)); }
printf '[Placeholders]\nExample=/home/ann/docs/notes.txt\nLocation=/backup%%PATH%%/%%FILENAMENOEXT%%.bak\nSelect=%%FILENAME%%\n' \
  >"$WORK/placeholders.ini"
out=$("$TVSHOT" pathplaceholders "$WORK/placeholders.ini" -o "$WORK/path.png" 2>/dev/null)
[[ "$out" == *"%FILENAME%=notes.txt"* && "$out" == *"%FOLDER<1%=docs"* && "$out" != *result:* ]] ||
  { echo "FAIL: pathplaceholders: '$out'"; failures=$((failures + 1)); }
out=$("$TVSHOT" locationplaceholders "$WORK/placeholders.ini" -o "$WORK/location.png" 2>/dev/null)
[[ "$out" == *"result: /backup/home/ann/docs/notes.bak" ]] ||
  { echo "FAIL: locationplaceholders: '$out'"; failures=$((failures + 1)); }
# ---- The file selector and folder dialog scenes ----
mkdir -p "$WORK/fs/sub/deep" && echo x >"$WORK/fs/sub/a.txt"
"$TVSHOT" fileselector "$WORK/fs/sub" --mark --save "$WORK/fs/sel.tvf" -o "$WORK/fs-mark.png" >/dev/null 2>&1
out=$("$TVSHOT" fileselector "$WORK/fs/sel.tvf" --size 360x600 -o "$WORK/fs-open.png" 2>/dev/null)
[[ "$out" == *"selected: $WORK/fs/sub"*"marks: yes"* ]] ||
  { echo "FAIL: fileselector opening a stored selection: '$out'"; failures=$((failures + 1)); }
out=$("$TVSHOT" dirsel "$WORK/fs/sub/NoSuchFolder/x" -o "$WORK/dirsel.png" 2>/dev/null)
[[ "$out" == "selected: $WORK/fs/sub" ]] ||
  { echo "FAIL: dirsel on a missing folder: '$out'"; failures=$((failures + 1)); }
# The main window from a settings folder of its own: side by side on one monitor; tabbed over two monitors puts
# the sequence panel on the second; a stored arrangement is read back from that folder.
printf '[Main]\nLayout=sidebyside\n' >"$WORK/main1.ini"
out=$("$TVSHOT" main "$WORK/main1.ini" -o "$WORK/main1.png" 2>/dev/null)
[[ "$out" == *"caption: Tarvex"* && "$out" == *"PanelSequence: docked"* && "$out" != *floating* ]] ||
  { echo "FAIL: main side by side: '$out'"; failures=$((failures + 1)); }
printf '[Main]\nLayout=dualtabbed\nMonitors=2\n' >"$WORK/main2.ini"
out=$("$TVSHOT" --size 1000x700 main "$WORK/main2.ini" -o "$WORK/main2.png" 2>/dev/null)
[[ "$out" == *"PanelSequence: floating 1000,"*"1000x700"* && "$out" == *"PanelAction: docked"* ]] ||
  { echo "FAIL: main dual monitor: '$out'"; failures=$((failures + 1)); }
mkdir -p "$WORK/mainconfig/Velmora/Tarvex 4"
printf '[State]\nDockingVersion=400\nToolbarVersion=400\n' >"$WORK/mainconfig/Velmora/Tarvex 4/Tarvex4.ini"
printf '[Docking]\nVersion=400\nState=garbage\n' >"$WORK/mainconfig/Velmora/Tarvex 4/Dock.ini"
printf '[Main]\nConfig=mainconfig\n' >"$WORK/main3.ini"
out=$("$TVSHOT" main "$WORK/main3.ini" -o "$WORK/main3.png" 2>/dev/null)
[[ "$out" == *"PanelFileSelector: docked"* && "$out" != *floating* && "$out" != *hidden* ]] ||
  { echo "FAIL: main with a damaged docking file: '$out'"; failures=$((failures + 1)); }
[[ -s "$WORK/main1.png" && -s "$WORK/main2.png" ]] || { echo "FAIL: main: no picture"; failures=$((failures + 1)); }
if "$TVSHOT" nosuchscene "$WORK/in.ini" "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: an unknown scene was accepted"
  failures=$((failures + 1))
fi
exit $((failures > 0))
