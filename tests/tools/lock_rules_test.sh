#!/usr/bin/env bash
# Test of the lock rule check itself: a small class whose counter is guarded by a lock passes while every touch
# holds the lock (a scoped hold, an early release, a function that requires the lock called under it, the
# re-entrant lock taken and given back by hand, a readers-writer lock read and written under its holds, two locks
# taken in their declared order), and each broken rule makes the check fail and name the file and the rule: a
# write without the lock, a call that needs the lock without it, a touch after the hold's early release, a read
# under the re-entrant lock's unlock, a write under a read hold, two locks taken against their order, a call of a
# function that takes the lock itself while the caller holds it. A check that passed everything (the macros empty
# under clang, a flag lost on the way) would fail here.
# Usage: lock_rules_test.sh path/to/check_lock_rules.py path/to/src [clang++]
set -u
CHECK=${1:?usage: lock_rules_test.sh check_lock_rules.py src [clang++]}
SRC=${2:?usage: lock_rules_test.sh check_lock_rules.py src [clang++]}
CLANGXX=${3:-clang++}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

mkdir -p "$WORK/src/core" "$WORK/build"
FIXTURE="$WORK/src/core/counter.cpp"
cat >"$FIXTURE" <<'EOF'
#include "platform/lockrules.h"
#include "platform/reentrantlock.h"
#include "platform/rwsync.h"

class TCounter {
 public:
  void Add() {
    plat::TLockHold hold(lock_);
    ++value_;
  }
  int AddAndRead() {
    plat::TLockHold hold(lock_);
    AddHeld();
    const int seen = value_;
    hold.Release();
    return seen;
  }
  void AddHeld() TV_REQUIRES(lock_) { ++value_; }
  int ReadShared() {
    plat::TReadHold hold(shared_);
    return sharedValue_;
  }
  void WriteShared() {
    plat::TLockHold hold(shared_);
    ++sharedValue_;
  }
  void Nested() {
    plat::TLockHold outer(lock_);
    plat::TLockHold inner(inner_);
    ++innerValue_;
  }
  void TakesLock() TV_EXCLUDES(lock_) { Add(); }
  bool TryAdd() {
    if (!threadLock_.try_lock()) return false;
    ++threads_;
    threadLock_.unlock();
    return true;
  }
#if defined(BREAK_WRITE)
  void Broken() { ++value_; }
#elif defined(BREAK_CALL)
  void Broken() { AddHeld(); }
#elif defined(BREAK_RELEASED)
  int Broken() {
    plat::TLockHold hold(lock_);
    hold.Release();
    return value_;
  }
#elif defined(BREAK_UNLOCKED)
  int Broken() {
    threadLock_.lock();
    threadLock_.unlock();
    return threads_;
  }
#elif defined(BREAK_READ_HOLD)
  void Broken() {
    plat::TReadHold hold(shared_);
    ++sharedValue_;
  }
#elif defined(BREAK_ORDER)
  void Broken() {
    plat::TLockHold inner(inner_);
    plat::TLockHold outer(lock_);
  }
#elif defined(BREAK_EXCLUDED)
  void Broken() {
    plat::TLockHold hold(lock_);
    TakesLock();
  }
#endif

 private:
  plat::TMutex lock_;
  int value_ TV_GUARDED_BY(lock_) = 0;
  plat::TCheckedLock<plat::TReentrantLock> threadLock_;
  int threads_ TV_GUARDED_BY(threadLock_) = 0;
  plat::TCheckedReadWriteLock<plat::TtdReadWriteSync> shared_;
  int sharedValue_ TV_GUARDED_BY(shared_) = 0;
  plat::TMutex inner_ TV_ACQUIRED_AFTER(lock_);
  int innerValue_ TV_GUARDED_BY(inner_) = 0;
};

int main() {
  TCounter c;
  c.Add();
  c.WriteShared();
  c.Nested();
  c.TakesLock();
  return c.AddAndRead() + c.ReadShared() + (c.TryAdd() ? 0 : 1);
}
EOF

# expect WANT DEFINE TEXT: the check over the fixture compiled with -DDEFINE exits with WANT; a failure must name the
# fixture and say TEXT.
expect() {
  local want=$1 define=$2 text=$3 out status
  cat >"$WORK/build/compile_commands.json" <<EOF
[{"directory": "$WORK/build", "file": "$FIXTURE",
  "command": "/usr/bin/c++ -I$SRC -O2 -Wall -Wextra -Werror -std=c++20 -D$define -o counter.o -c $FIXTURE"}]
EOF
  out=$(python3 "$CHECK" --clang "$CLANGXX" "$WORK/build/compile_commands.json" core 2>&1)
  status=$?
  if [[ $status -ne $want || ($want -ne 0 && ("$out" != *"counter.cpp"* || "$out" != *"$text"*)) ]]; then
    echo "FAIL: $define: status $status (want $want), output: $out"
    failures=$((failures + 1))
  fi
}

if ! command -v "$CLANGXX" >/dev/null; then
  echo "FAIL: $CLANGXX not found (tools/deps.sh installs clang)"
  exit 1
fi
expect 0 KEEP_RULES ""
expect 1 BREAK_WRITE "writing variable 'value_' requires holding mutex 'lock_' exclusively"
expect 1 BREAK_CALL "calling function 'AddHeld' requires holding mutex 'lock_' exclusively"
expect 1 BREAK_RELEASED "reading variable 'value_' requires holding mutex 'lock_'"
expect 1 BREAK_UNLOCKED "reading variable 'threads_' requires holding mutex 'threadLock_'"
expect 1 BREAK_READ_HOLD "writing variable 'sharedValue_' requires holding mutex 'shared_' exclusively"
expect 1 BREAK_ORDER "mutex 'lock_' must be acquired before 'inner_'"
expect 1 BREAK_EXCLUDED "cannot call function 'TakesLock' while mutex 'lock_' is held"
# Without the compile database the check cannot run, and says so.
out=$(python3 "$CHECK" --clang "$CLANGXX" "$WORK/none.json" core 2>&1)
if [[ $? -ne 2 || "$out" != *"cannot read"* ]]; then
  echo "FAIL: a missing compile database: $out"
  failures=$((failures + 1))
fi
if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "lock rule check: every case as expected"
