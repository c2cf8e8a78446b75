// Path text helpers (see paths.h).
#include "platform/paths.h"

namespace plat {

namespace {
// Only A to Z change, whatever the locale; other letters, accented ones included, must match
// exactly in the comparisons below.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Position just past the last separator, 0 when there is none.
size_t NameStart(std::u16string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsPathDelimiter(path[i - 1])) --i;
  return i;
}
}  // namespace

bool IsAbsolutePath(std::u16string_view path) {
  if (path.empty()) return false;
  if (IsPathDelimiter(path[0])) return true;
  // The drive form needs all three characters, so "C:" and "C:x" count as relative.
  return path.size() >= 3 && path[1] == u':' && IsPathDelimiter(path[2]) &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

std::u16string IncludeTrailingPathDelimiter(std::u16string_view path) {
  std::u16string s(path);
  if (!s.empty() && !IsPathDelimiter(s.back())) s.push_back(PathDelim);
  return s;
}

std::u16string ExcludeTrailingPathDelimiter(std::u16string_view path) {
  // Stops at one character, so a path made of delimiters alone keeps the first and a root does not
  // become empty.
  size_t n = path.size();
  while (n > 1 && IsPathDelimiter(path[n - 1])) --n;
  return std::u16string(path.substr(0, n));
}

// Keeps the trailing delimiter, so this part followed by ExtractFileName's gives the whole path
// again.
std::u16string ExtractFilePath(std::u16string_view path) { return std::u16string(path.substr(0, NameStart(path))); }

std::u16string ExtractFileName(std::u16string_view path) { return std::u16string(path.substr(NameStart(path))); }

std::u16string ExtractFileExt(std::u16string_view path) {
  std::u16string_view name = path.substr(NameStart(path));
  size_t dot = name.rfind(u'.');
  // A leading dot belongs to the name: ".profile" has no extension. "a.tar.gz" gives ".gz", and
  // "a." gives just the dot.
  if (dot == std::u16string_view::npos || dot == 0) return {};
  return std::u16string(name.substr(dot));
}

bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
  // Equal lengths also keep b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithTextAscii(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

std::u16string LowerCaseAscii(std::u16string_view text) {
  std::u16string s(text);
  for (char16_t& c : s) c = LowerAscii(c);
  return s;
}

}  // namespace plat
