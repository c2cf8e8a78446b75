// Folder listing with openat/fstatat that never follows a link to a folder, and the file-name order.
#include "platform/dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>

#include "platform/fileinfo.h"
#include "platform/strings.h"

namespace plat {

namespace {

// Fills Kind, size and date from a stat without following, then from the target for a link.
bool FillFromStat(int DirFd, const char* Name, TDirEntry& Entry) {
  struct stat st {};
  if (::fstatat(DirFd, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  Entry.IsLink = S_ISLNK(st.st_mode);
  if (Entry.IsLink) {
    struct stat target {};
    if (::fstatat(DirFd, Name, &target, 0) != 0) {
      Entry.Kind = TDirEntryKind::Other;  // dangling
      return true;
    }
    st = target;
    if (S_ISDIR(st.st_mode)) {
      Entry.Kind = TDirEntryKind::FolderLink;
      return true;
    }
  }
  if (S_ISDIR(st.st_mode)) {
    Entry.Kind = TDirEntryKind::Folder;
  } else if (S_ISREG(st.st_mode)) {
    Entry.Kind = TDirEntryKind::File;
    Entry.Size = st.st_size;
    Entry.LastWrite = LocalDateTimeOf(st.st_mtim);
  } else {
    Entry.Kind = TDirEntryKind::Other;
  }
  Entry.ReadOnly = (st.st_mode & S_IWUSR) == 0;
  return true;
}

// One UTF-16 code point at i (a lone surrogate stands for itself), advancing i.
char32_t NextCodePoint(std::u16string_view s, size_t& i) {
  const char16_t c = s[i++];
  if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
  return c;
}

char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xD800 && c < 0xE000) return c;
  // One fixed Unicode table, whatever the process locale: the order must not change while lists are sorted.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  return utf8 ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8)) : c;
}

// The kind a folder records for an entry that needs no status: a plain file or a real folder (Stated false),
// a special file. False for a link or an unknown kind, which are read in full.
bool KindFromType(unsigned char Type, TDirEntry& Entry) {
  switch (Type) {
    case DT_REG: Entry.Kind = TDirEntryKind::File; break;
    case DT_DIR: Entry.Kind = TDirEntryKind::Folder; break;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK: Entry.Kind = TDirEntryKind::Other; return true;
    default: return false;
  }
  Entry.Stated = false;
  return true;
}

}  // namespace

bool ListFolder(const std::u16string& Folder, bool IncludeHidden, std::vector<TDirEntry>& Entries,
                std::u16string& Error, TListDetail Detail) {
  Entries.clear();
  Error.clear();
  const std::string path = UnicodeToFileName(Folder);
  const int fd = ::open(path.empty() ? "/" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Error = AsciiToUtf16(std::strerror(errno));
    return false;
  }
  // The entries are read straight from the descriptor: a directory stream would first check the descriptor
  // with a status and two fcntl calls, three system calls a folder on a tree of many small folders. A read that
  // fails part way ends the listing with what it gave, as the end of a stream would.
  alignas(struct dirent64) static thread_local char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      const bool hidden = name[0] == '.';
      if (hidden && !IncludeHidden) continue;
      TDirEntry e;
      if (!(Detail == TListDetail::KindOnly && KindFromType(d->d_type, e)) && !FillFromStat(fd, name, e))
        continue;  // vanished meanwhile
      e.Name = FileNameToUnicode(name);
      e.Hidden = hidden;
      Entries.push_back(std::move(e));
    }
  }
  ::close(fd);
  return true;
}

bool GetEntryKind(const std::u16string& Path, TDirEntry& Entry) {
  const std::string path = UnicodeToFileName(Path);
  Entry = TDirEntry{};
  if (!FillFromStat(AT_FDCWD, path.c_str(), Entry)) return false;
  Entry.Name = FileNameToUnicode(path.substr(path.find_last_of('/') + 1));
  Entry.Hidden = !Entry.Name.empty() && Entry.Name[0] == u'.';
  return true;
}

bool FillEntryDetails(const std::u16string& Path, TDirEntry& Entry) {
  if (Entry.Stated) return true;
  TDirEntry Read;
  if (!FillFromStat(AT_FDCWD, UnicodeToFileName(Path).c_str(), Read)) return false;
  Entry.Kind = Read.Kind;
  Entry.IsLink = Read.IsLink;
  Entry.ReadOnly = Read.ReadOnly;
  Entry.Size = Read.Size;
  Entry.LastWrite = Read.LastWrite;
  Entry.Stated = true;
  return true;
}

int CompareFileNamesIgnoringCase(std::u16string_view A, std::u16string_view B) {
  // Names of one folder often share a long start: units alike as they stand are alike folded too, and are passed
  // over four at a time. The first unit that differs must not be the second half of a pair, which folds as a
  // whole with the first half.
  const size_t n = std::min(A.size(), B.size());
  size_t i = 0;
  while (i + 4 <= n && std::memcmp(A.data() + i, B.data() + i, 4 * sizeof(char16_t)) == 0) i += 4;
  if (i > 0 && A[i - 1] >= 0xD800 && A[i - 1] < 0xDC00) --i;
  size_t j = i;
  while (i < A.size() && j < B.size()) {
    // Most names are ASCII: two ASCII units compare without the table (Fold gives the same order).
    if (A[i] < 0x80 && B[j] < 0x80) {
      const char16_t a = A[i] >= u'A' && A[i] <= u'Z' ? A[i] + 32 : A[i];
      const char16_t b = B[j] >= u'A' && B[j] <= u'Z' ? B[j] + 32 : B[j];
      if (a != b) return a < b ? -1 : 1;
      ++i, ++j;
      continue;
    }
    const char32_t a = Fold(NextCodePoint(A, i)), b = Fold(NextCodePoint(B, j));
    if (a != b) return a < b ? -1 : 1;
  }
  if (i < A.size()) return 1;
  if (j < B.size()) return -1;
  return 0;
}

bool FileNameSortKey(std::u16string_view Name, uint64_t& Key) {
  uint64_t key = 0;
  const size_t n = Name.size() < 8 ? Name.size() : 8;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = Name[i];
    // A unit beyond ASCII may fold to an ASCII letter (the Kelvin sign to 'k'), so it has no place in a key.
    if (c >= 0x80) return false;
    key |= uint64_t(c >= u'A' && c <= u'Z' ? c + 32 : c) << (56 - 8 * i);
  }
  Key = key;
  return true;
}

int CompareFileNamesAfter(std::u16string_view A, std::u16string_view B, size_t Alike) {
  const size_t skip = std::min({Alike, A.size(), B.size()});
  if (const int c = CompareFileNamesIgnoringCase(A.substr(skip), B.substr(skip))) return c;
  const int c = A.compare(B);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareFileNames(std::u16string_view A, std::u16string_view B) { return CompareFileNamesAfter(A, B, 0); }

}  // namespace plat
