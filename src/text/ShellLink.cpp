// Shortcut files (see ShellLink.h).
#include "text/ShellLink.h"

#include <climits>

#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "text/DesktopEntry.h"
#include "text/VQWinShell.h"

namespace {

// Decides the form for Save. The case of ASCII letters does not matter, so "App.DESKTOP" counts
// too.
bool IsDesktopFileName(const std::u16string& name) {
  return plat::SameTextAscii(plat::ExtractFileExt(name), u".desktop");
}

[[noreturn]] void CannotLoad(const std::u16string& fileName) { throw Exception(u"Cannot load " + fileName); }
[[noreturn]] void CannotSave(const std::u16string& fileName) { throw Exception(u"Cannot save " + fileName); }

// The size is tested before the buffer is allocated. Whatever is raised here, Load turns into its
// own message.
std::string ReadSmallFile(const std::u16string& fileName) {
  TFileStream f(fileName, TFileStream::fmOpenRead);
  int64_t size = f.Size();
  if (size > kMaxShortcutFileBytes) CannotLoad(fileName);
  std::string bytes(static_cast<size_t>(size), '\0');
  f.ReadBuffer(bytes.data(), size);
  return bytes;
}

}  // namespace

void TShellLink::Load(const std::u16string& fileName) {
  plat::TFileStatus status;
  bool isLink = false;
  if (!plat::GetLinkStatus(fileName, status, isLink)) CannotLoad(fileName);
  // Everything is read into a fresh object and copied over at the end, so a failed Load leaves
  // this one unchanged, and fields that no form stores return to their defaults.
  TShellLink link;
  if (isLink) {
    if (!plat::ReadSymbolicLink(fileName, link.Path)) CannotLoad(fileName);
    link.Kind = TShortcutKind::SymbolicLink;
  } else {
    // Lets folders and devices fail here instead of being opened and read.
    if (!status.IsRegular) CannotLoad(fileName);
    std::map<std::string, std::u16string> keys;
    try {
      keys = ParseDesktopEntry(ReadSmallFile(fileName));
    } catch (const Exception&) {
      CannotLoad(fileName);
    }
    // A missing key is created empty by the map and then fails the type tests below. Later lookups
    // may insert more keys; references into a std::map stay valid through that.
    const std::u16string& type = keys["Type"];
    if (type == u"Application") {
      // The field codes ("%F" for dropped files) are dropped with no files given.
      TCommandArgs args = ExpandExecLine(keys["Exec"], {});
      if (args.empty()) CannotLoad(fileName);
      // The first word of Exec is the target and the rest becomes the command line: "/opt/app -x a
      // %F" gives Path "/opt/app" and Arguments "-x a".
      link.Path = args[0];
      link.Arguments = FormatCommandLine(TCommandArgs(args.begin() + 1, args.end()));
      link.WorkingDirectory = keys["Path"];
      link.Description = keys["Comment"];
      link.IconPath = keys["Icon"];
      link.Kind = TShortcutKind::Launcher;
    } else if (type == u"Link") {
      const std::u16string& url = keys["URL"];
      // Only a file URL is converted. Other text is taken as it is and must then be an absolute
      // path, so a web address fails the next test.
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
      // The command line is split so that the target and its arguments reach FormatExecLine as one
      // list of separate words.
      TCommandArgs args = ParseCommandLine(Arguments);
      args.insert(args.begin(), Path);
      std::u16string name = plat::ExtractFileName(fileName);
      TDesktopEntryWriter w;
      w.Add("Type", u"Application");
      // 8 is the length of ".desktop", which the name is known to end with: "Editor.desktop" gives
      // "Editor".
      w.Add("Name", name.substr(0, name.size() - 8));
      if (!Description.empty()) w.Add("Comment", Description);
      // Added after formatting, so that it stays a field code and is not handled as one of the
      // arguments. Load drops it again.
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
  if (!plat::ReplaceBySymbolicLink(fileName, Path)) CannotSave(fileName);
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
