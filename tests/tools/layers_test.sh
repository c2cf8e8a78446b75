#!/usr/bin/env bash
# Test of the layer check itself: the check passes on a copy of part of src/, and each deliberately wrong change
# made to a fresh copy (a wrong-way include, a system header or call outside platform, Qt in a Qt-free layer, a
# folder without a place in the list) makes it fail and name the file. Harmless look-alikes (a call in a
# comment or string, a member function of the same name, platform calling the system) must not.
# Usage: layers_test.sh path/to/check_layers.py path/to/src
set -u
CHECK=${1:?usage: layers_test.sh check_layers.py src}
SRC=${2:?usage: layers_test.sh check_layers.py src}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

# The changes below need only the files they change, platform's headers (which other folders may see) and a file
# outside platform that includes one of them, so each change is made to a copy of those alone and each run of the
# check stays short. The whole of src/ passing is tools.layers.
BASE="$WORK/base"
mkdir -p "$BASE/platform"
cp "$SRC"/platform/*.h "$BASE/platform/"
for f in platform/strings.cpp text/VQStringTools.cpp text/AppLocation.cpp textbuffer/VQEditData.cpp \
  pattern/VQPattern.h pattern/VQPattern.cpp model/TarvexStrings.h; do
  if [[ ! -f "$SRC/$f" ]]; then
    echo "FAIL: $f, which the changes below are made to, is gone from src/"
    exit 1
  fi
  mkdir -p "$BASE/$(dirname "$f")"
  cp "$SRC/$f" "$BASE/$f"
done
if ! grep -q '#include "platform/strings.h"' "$BASE/text/AppLocation.cpp"; then
  echo "FAIL: text/AppLocation.cpp no longer includes platform/strings.h, which a change below relies on"
  exit 1
fi

fresh() {
  rm -rf "$WORK/src"
  cp -R "$BASE" "$WORK/src"
}

# expect WANT DESCRIPTION FILE TEXT: appends TEXT to FILE (relative to a fresh copy) and wants the check to
# exit with WANT; a failure must name FILE.
expect() {
  fresh
  mkdir -p "$(dirname "$WORK/src/$3")"
  printf '%s\n' "$4" >>"$WORK/src/$3"
  local out status
  out=$(python3 "$CHECK" "$WORK/src" 2>&1)
  status=$?
  if [[ $status -ne $1 || ($1 -ne 0 && "$out" != *"$3"*) ]]; then
    echo "FAIL: $2: status $status (want $1), output: $out"
    failures=$((failures + 1))
  fi
}
expect_fail() { expect 1 "$@"; }
# expect_all WANT DESCRIPTION FILE TEXT [FILE TEXT]...: every change made to one fresh copy; a failure must name
# every FILE.
expect_all() {
  local want=$1 what=$2 out status f
  shift 2
  fresh
  local files=()
  while (($#)); do
    mkdir -p "$(dirname "$WORK/src/$1")"
    printf '%s\n' "$2" >>"$WORK/src/$1"
    files+=("$1")
    shift 2
  done
  out=$(python3 "$CHECK" "$WORK/src" 2>&1)
  status=$?
  if [[ $status -ne $want ]]; then
    echo "FAIL: $what: status $status (want $want), output: $out"
    failures=$((failures + 1))
    return
  fi
  if [[ $want -ne 0 ]]; then
    for f in "${files[@]}"; do
      if [[ "$out" != *"$f"* ]]; then
        echo "FAIL: $what: $f not named, output: $out"
        failures=$((failures + 1))
      fi
    done
  fi
}
expect_pass() { expect 0 "$@"; }

fresh
if ! python3 "$CHECK" "$WORK/src"; then
  echo "FAIL: the unchanged copy does not pass"
  failures=$((failures + 1))
fi

expect_fail "text includes a textbuffer header" text/VQStringTools.cpp '#include "textbuffer/VQEditData.h"'
expect_fail "platform includes a text header" platform/strings.cpp '#include "text/VQUnicode.h"'
expect_fail "pattern includes a primitives header" pattern/VQPattern.h '#include "primitives/VQOffsetCorrector.h"'
expect_fail "text includes unistd.h" text/VQStringTools.cpp '#include <unistd.h>'
expect_fail "textbuffer includes sys/stat.h" textbuffer/VQEditData.cpp '#include <sys/stat.h>'
expect_fail "pattern includes <filesystem>" pattern/VQPattern.cpp '#include <filesystem>'
expect_fail "text calls ::unlink" text/VQStringTools.cpp 'void F(const char* n) { ::unlink(n); }'
expect_fail "textbuffer calls stat" textbuffer/VQEditData.cpp 'int G(const char* n, struct stat* s) { return stat(n, s); }'
expect_fail "pattern calls std::rename" pattern/VQPattern.cpp 'int H() { return std::rename("a", "b"); }'
expect_fail "text uses std::filesystem" text/VQStringTools.cpp 'bool E() { return std::filesystem::exists("x"); }'
expect_fail "text includes a Qt header" text/VQStringTools.cpp '#include <QString>'
# Qt where it may not be, several files in one copy: each must be named.
expect_all 1 "Qt outside the Qt layers" \
  managers/x.h '#include <QtCore/QObject>' \
  model/TarvexStrings.h '#include <qstring.h>' \
  converters/x.cpp '#include "QtWidgets"' \
  editorfeatures/x.cpp '#include <QObject>' \
  core/x.cpp 'void F(const QString& s);' \
  convert/x.h 'class A { Q_OBJECT };' \
  platform/strings.h '#include <QFile>'
# System calls by descriptor, socket, map and process, outside platform (a call in core must fail), and a platform
# header that other folders see passing on a header that declares them.
expect_all 1 "system calls and a platform header passing on unistd.h" \
  core/x.cpp 'void F(int fd) { ::close(fd); }' \
  managers/x.cpp 'int G() { return ::socket(1, 1, 0); }' \
  model/x.cpp 'void H(int p) { waitpid(p, nullptr, 0); }' \
  convert/x.cpp 'void* M() { return mmap(nullptr, 1, 0, 0, -1, 0); }' \
  platform/strings.h '#include <unistd.h>'
# Files, programs and threads by the C library's own calls and headers, which name no descriptor.
expect_all 1 "temporary files, removal, libraries and threads outside platform" \
  core/x.cpp 'void F(const char* p) { ::remove(p); }' \
  model/x.cpp 'FILE* G() { return std::tmpfile(); }' \
  managers/x.cpp 'void* H() { return dlopen("x.so", 0); }' \
  text/x.cpp '#include <pthread.h>' \
  convert/x.h '#include <netdb.h>'
# Ways around the rules above: a higher layer's header in angle brackets or reached by "../", a Qt-free layer
# including a header of a layer with Qt, and files or programs opened by the C++ streams or Qt's classes in the
# window layers.
expect_all 1 "layer rules escaped by brackets, relative paths, a Qt layer's header, file streams and Qt's files" \
  core/x.cpp '#include <mainwindow/FormTarvex.h>' \
  model/x.cpp '#include "../panels/FrameAction.h"' \
  editorfeatures/x.h '#include "editor/VQEditView.h"' \
  converters/x.cpp '#include <fstream>' \
  text/x.cpp 'void F() { std::ofstream out("x"); }' \
  mainwindow/x.cpp '#include <QProcess>' \
  panels/x.cpp 'void G() { QFile f("x"); }' \
  forum/x.cpp 'void H() { QSaveFile f("x"); }'
fresh
mkdir "$WORK/src/elsewhere"
printf 'int x;\n' >"$WORK/src/elsewhere/a.cpp"
if python3 "$CHECK" "$WORK/src" >/dev/null; then
  echo "FAIL: a folder without a place in the layer list passes"
  failures=$((failures + 1))
fi

expect_pass "a call in a comment" text/VQStringTools.cpp '// ::unlink(name) would be wrong here'
expect_pass "a call in a string" text/VQStringTools.cpp 'const char* kWhy = "rename(a, b) failed";'
expect_pass "a member of the same name" text/VQStringTools.cpp 'void M(T& t) { t.rename(1); t->stat(2); }'
expect_pass "a longer name" text/VQStringTools.cpp 'void N() { do_rename(1); plat::RemoveFile(u"x"); }'
expect_pass "the algorithm std::remove" core/x.cpp 'void R(V& v) { v.erase(std::remove(v.begin(), v.end(), 1), v.end()); }'
expect_pass "platform calls the system" platform/strings.cpp '#include <unistd.h>'
expect_all 0 "members named like system calls, and a platform header only platform sees" \
  text/VQStringTools.cpp 'void Q(T& t) { t.close(); open(t); read(t, 1); x::write(2); }' \
  editor/x.cpp 'void C(QObject* a) { connect(a, 1, a, 2); }' \
  platform/ownonly.h '#include <sys/socket.h>'

expect_pass "a lower layer's header" pattern/VQPattern.cpp '#include "textbuffer/VQEditData.h"'
expect_all 0 "Qt where it may be, and look-alikes" \
  platform/strings.cpp '#include <QFile>' \
  editor/x.cpp '#include <QString>
void F(const QString& s);' \
  editorservices/x.cpp '#include "QtWidgets"' \
  text/VQStringTools.cpp '// the editor turns this into a QString' \
  model/TarvexStrings.h 'int QStringsSeen = 0;' \
  mainwindow/y.cpp '#include "panels/FrameAction.h"
#include <QFileInfo>
const char* kHow = "QProcess starts it";'

if [[ $failures -ne 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "layer check test passed"
