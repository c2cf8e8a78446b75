// Shortcut files (see ShellLink.h).
#include "text/ShellLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>

#include "platform/SafeFileWriter.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "text/DesktopEntry.h"
#include "text/VQWinShell.h"

namespace {

// Attempts at a free temporary name for a new link before giving up.
constexpr int kLinkNameAttempts = 100;

bool IsDesktopFileName(const std::u16string& name) {
  return plat::SameTextAscii(plat::ExtractFileExt(name), u".desktop");
}

[[noreturn]] void CannotLoad(const std::u16string& fileName) { throw Exception(u"Cannot load " + fileName); }
[[noreturn]] void CannotSave(const std::u16string& fileName) { throw Exception(u"Cannot save " + fileName); }

std::string ReadSmallFile(const std::u16string& fileName) {
  TFileStream f(fileName, TFileStream::fmOpenRead);
  int64_t size = f.Size();
  if (size > kMaxShortcutFileBytes) CannotLoad(fileName);
  std::string bytes(static_cast<size_t>(size), '\0');
  f.ReadBuffer(bytes.data(), size);
  return bytes;
}

// Replaces name by a new symbolic link to target: the link is made under a free temporary name beside
// it and renamed over it, so that the name never misses.
bool ReplaceBySymlink(const std::string& name, const std::string& target) {
  std::string folder = plat::UnicodeToFileName(plat::ExtractFilePath(plat::FileNameToUnicode(name)));
  std::string leaf = plat::UnicodeToFileName(plat::ExtractFileName(plat::FileNameToUnicode(name)));
  std::random_device rd;
  for (int attempt = 0; attempt < kLinkNameAttempts; ++attempt) {
    std::string temp = folder + "." + leaf.substr(0, 200) + ".tvx-" + std::to_string(rd() % 1000000000u);
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(temp.c_str(), name.c_str()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

void TShellLink::Load(const std::u16string& fileName) {
  std::string name = plat::UnicodeToFileName(fileName);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) CannotLoad(fileName);
  TShellLink link;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(name, ec);
    if (ec) CannotLoad(fileName);
    if (target.is_relative()) target = (std::filesystem::path(name).parent_path() / target).lexically_normal();
    link.Path = plat::FileNameToUnicode(target.string());
    link.Kind = TShortcutKind::SymbolicLink;
  } else {
    if (!S_ISREG(st.st_mode)) CannotLoad(fileName);
    std::map<std::string, std::u16string> keys;
    try {
      keys = ParseDesktopEntry(ReadSmallFile(fileName));
    } catch (const Exception&) {
      CannotLoad(fileName);
    }
    const std::u16string& type = keys["Type"];
    if (type == u"Application") {
      // The field codes ("%F" for dropped files) are dropped with no files given.
      TCommandArgs args = ExpandExecLine(keys["Exec"], {});
      if (args.empty()) CannotLoad(fileName);
      link.Path = args[0];
      link.Arguments = FormatCommandLine(TCommandArgs(args.begin() + 1, args.end()));
      link.WorkingDirectory = keys["Path"];
      link.Description = keys["Comment"];
      link.IconPath = keys["Icon"];
      link.Kind = TShortcutKind::Launcher;
    } else if (type == u"Link") {
      const std::u16string& url = keys["URL"];
      link.Path = plat::StartsWithTextAscii(url, u"file:") ? FileURLToPath(url) : url;
      if (link.Path.empty() || link.Path[0] != u'/') CannotLoad(fileName);
      link.Description = keys["Comment"];
      link.IconPath = keys["Icon"];
      link.Kind = TShortcutKind::FileLink;
    } else {
      CannotLoad(fileName);
    }
  }
  *this = link;
}

void TShellLink::Save(const std::u16string& fileName) const {
  if (Path.empty()) CannotSave(fileName);
  if (IsDesktopFileName(fileName)) {
    try {
      TCommandArgs args = ParseCommandLine(Arguments);
      args.insert(args.begin(), Path);
      std::u16string name = plat::ExtractFileName(fileName);
      TDesktopEntryWriter w;
      w.Add("Type", u"Application");
      w.Add("Name", name.substr(0, name.size() - 8));
      if (!Description.empty()) w.Add("Comment", Description);
      w.Add("Exec", FormatExecLine(args, {}) + u" %F");
      if (!WorkingDirectory.empty()) w.Add("Path", WorkingDirectory);
      if (!IconPath.empty()) w.Add("Icon", IconPath);
      plat::WriteFileAtomically(fileName, w.Text());
    } catch (const Exception&) {
      CannotSave(fileName);
    }
    return;
  }
  // A symbolic link holds nothing but its target.
  if (!Arguments.empty() || !WorkingDirectory.empty()) CannotSave(fileName);
  if (!ReplaceBySymlink(plat::UnicodeToFileName(fileName), plat::UnicodeToFileName(Path))) CannotSave(fileName);
}

std::u16string ResolveShortcut(const std::u16string& fileName) {
  TShellLink link;
  try {
    link.Load(fileName);
  } catch (const Exception&) {
    return fileName;
  }
  return link.Path.empty() ? fileName : link.Path;
}
