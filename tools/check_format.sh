#!/usr/bin/env bash
# Fails when a tracked file holds merge conflict markers, or when a C++ source file of the repository differs from what clang-format makes of it
# (.clang-format at the top). Run by test.sh before the build; the message names the command that puts the files right.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "check_format: clang-format is not installed (tools/deps.sh installs it)" >&2
  exit 1
fi
# Each differing file makes clang-format report "file:line:col: error: code should be clang-formatted".
report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 25 clang-format --dry-run --Werror 2>&1 || true)
mapfile -t bad < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#bad[@]})); then
  printf 'These files differ from the formatting of .clang-format:\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  printf 'Format them with:\n  clang-format -i %s\n' "${bad[*]}" >&2
  exit 1
fi
if [ -n "$report" ]; then
  printf '%s\n' "$report" >&2
  exit 1
fi
# Merge conflict markers left in any tracked text file.
if markers=$(git grep -n -I -E '^(<<<<<<<|>>>>>>>) ' -- . ':!tools/check_format.sh'); then
  printf 'Merge conflict markers:\n%s\n' "$markers" >&2
  exit 1
fi
