// Shell helpers: file names, command lines, system facts, folders, rectangles (see VQWinShell.h). The
// context-menu commands are in VQWinShellVerbs.cpp.
#include "text/VQWinShell.h"

#include <algorithm>

#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/sysinfo.h"
#include "platform/xdg.h"
#include "text/ShellLink.h"
#include "text/VQStringTools.h"

namespace {

std::u16string Folder(std::u16string path) { return plat::IncludeTrailingPathDelimiter(path); }

}  // namespace

std::u16string FileURLToPath(std::u16string_view url) {
  if (!plat::StartsWithTextAscii(url, u"file:")) return {};
  std::u16string_view rest = url.substr(5);
  if (rest.size() >= 2 && rest[0] == u'/' && rest[1] == u'/') {
    rest.remove_prefix(2);
    size_t slash = rest.find(u'/');
    // With no slash after the host, find gives npos and the host is the whole rest; rest is then
    // empty and the check for a leading slash rejects the URL.
    std::u16string_view host = rest.substr(0, std::min(slash, rest.size()));
    if (!host.empty() && !plat::SameTextAscii(host, u"localhost")) return {};
    rest.remove_prefix(host.size());
  }
  if (rest.empty() || rest[0] != u'/') return {};
  while (rest.size() >= 2 && rest[1] == u'/') rest.remove_prefix(1);

  // Bytes are gathered across escapes because one character may need several: "%C3%A9" must be
  // decoded as the pair C3 A9, not as two characters.
  std::string bytes;
  std::u16string literal;  // a run of characters taken as they are
  for (size_t i = 0; i < rest.size(); ++i) {
    // An escape needs two characters after the "%", so one cut off at the end, as in "/a%4", stays
    // as literal text.
    if (rest[i] != u'%' || i + 2 >= rest.size()) {
      literal.push_back(rest[i]);
      continue;
    }
    // The pending run goes out before the escaped byte, which keeps the order. Converting whole
    // runs also keeps surrogate pairs together.
    bytes += plat::UnicodeToFileName(literal);
    literal.clear();
    int hi = HexDigitValue(rest[i + 1]), lo = HexDigitValue(rest[i + 2]);
    if (hi < 0 || lo < 0) {
      bytes.push_back('?');
    } else if (hi == 0 && lo == 0) {
      return {};  // a NUL would cut the path short
    } else {
      bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    // With the loop's own increment this passes all three characters of the escape, including a
    // malformed one: "%zz" gives a single "?".
    i += 2;
  }
  bytes += plat::UnicodeToFileName(literal);
  return plat::FileNameToUnicode(bytes);
}

std::u16string ResolveFileName(const std::u16string& fileName) {
  std::u16string name = fileName;
  if (plat::StartsWithTextAscii(name, u"file://")) {
    std::u16string path = FileURLToPath(name);
    if (!path.empty()) name = path;
  }
  // Tested on the name after URL conversion, so a URL of a desktop entry is followed too. Only one
  // step is taken: a target that is itself a desktop entry is returned as it is.
  if (plat::SameTextAscii(plat::ExtractFileExt(name), u".desktop")) {
    TShellLink link;
    try {
      link.Load(name);
    } catch (const Exception&) {
      // An entry that cannot be loaded counts as an ordinary file.
      return name;
    }
    if (link.Kind == TShortcutKind::FileLink) return link.Path;
  }
  return name;
}

std::u16string FindLongPathName(const std::u16string& path) { return path; }
std::u16string LongPathName(const std::u16string& path) { return path; }

bool QueryPathExists(const std::u16string& path, bool& isFolder) {
  // Set before any return, so callers such as PathExists may pass an uninitialized variable.
  isFolder = false;
  std::string name = plat::UnicodeToFileName(path);
  if (name.empty()) return false;
  plat::TFileStatus status;
  plat::TLookupFailure failure;
  if (plat::GetFileStatus(path, status, failure)) {
    isFolder = status.IsFolder;
    return true;
  }
  // These two failures settle the question; any other leaves it open and goes on to the folder
  // listing.
  if (failure == plat::TLookupFailure::Missing || failure == plat::TLookupFailure::NameTooLong) return false;
  // Not accessible: the folder's listing may still show the name.
  std::u16string leaf = plat::ExtractFileName(path);
  if (leaf.empty()) return false;
  std::u16string folder = plat::ExtractFilePath(path);
  return plat::FolderListsName(folder, leaf, isFolder);
}

bool PathExists(const std::u16string& path) {
  bool isFolder;
  return QueryPathExists(path, isFolder);
}

std::u16string ExtractProgramFromCommand(std::u16string_view command) {
  TCommandArgs args = ParseCommandLine(command);
  return args.empty() ? std::u16string() : args[0];
}

void ReplaceProgramInCommand(std::u16string& command, const std::u16string& program) {
  auto [start, end] = FirstArgumentSpan(command);
  // The span is half-open: with "foo -x" and the span 0 to 3, "bar" gives "bar -x". Text before
  // the argument is kept as well.
  command = command.substr(0, start) + QuoteCommandArgument(program) + command.substr(end);
}

int ProcessorCount() { return plat::ProcessorCount(); }

std::u16string WindowsVersionText() { return plat::OSVersionText(); }

// Members not assigned here stay empty. The first entry of each XDG directory list is used, so
// both lists must have at least one.
TSystemFolders::TSystemFolders() {
  const std::u16string config = plat::XdgConfigHome(), data = plat::XdgDataHome();
  const std::u16string commonConfig = plat::XdgConfigDirs().front(), commonData = plat::XdgDataDirs().front();
  Documents = Folder(plat::XdgUserDir("DOCUMENTS"));
  AppData = Folder(config);
  Desktop = Folder(plat::XdgUserDir("DESKTOP"));
  StartMenu = Folder(data + u"/applications");
  Programs = StartMenu;
  Startup = Folder(config + u"/autostart");
  CommonAppData = Folder(commonConfig);
  CommonStartMenu = Folder(commonData + u"/applications");
  CommonPrograms = CommonStartMenu;
  CommonStartup = Folder(commonConfig + u"/autostart");
  TempFolder = Folder(plat::TempFolder());
  Cache = Folder(plat::XdgCacheHome());
  Data = Folder(data);
}

const TSystemFolders& SystemFolders() {
  // Initialized once, even with concurrent first calls; later changes to the environment do not
  // show.
  static const TSystemFolders folders;
  return folders;
}

void FitRectToDesktop(TScreenRect& rect, const TSizeConstraints& c, const TScreenRect& desktop) {
  const int dl = desktop.Left, dt = desktop.Top, dr = desktop.Right, db = desktop.Bottom;
  // The minimum is counted in already here, so that the left edge leaves room for a window that
  // has to grow.
  const int w = std::max(std::min(rect.Width(), desktop.Width()), c.MinWidth);
  const int h = std::max(std::min(rect.Height(), desktop.Height()), c.MinHeight);
  TScreenRect r;
  // On a desktop from 0 to 1920, a rectangle from 1800 to 2200 gets Left 1520 and Right 1920,
  // while one from -100 to 300 becomes 0 to 400.
  r.Left = rect.Left < dl ? dl : std::min(rect.Left, dr - w);
  r.Top = rect.Top < dt ? dt : std::min(rect.Top, db - h);
  r.Right = rect.Right >= dr ? dr : std::max(rect.Right, dl + w);
  r.Bottom = rect.Bottom >= db ? db : std::max(rect.Bottom, dt + h);
  // The window's own limits hold whatever the desktop allows.
  if (c.MinWidth > 0 && r.Width() < c.MinWidth) r.Right = r.Left + c.MinWidth;
  if (c.MinHeight > 0 && r.Height() < c.MinHeight) r.Bottom = r.Top + c.MinHeight;
  // The maximum comes last, so it wins over a larger minimum. It pulls in the right and bottom
  // edges and leaves the top left corner in place.
  if (c.MaxWidth > 0 && r.Width() > c.MaxWidth) r.Right = r.Left + c.MaxWidth;
  if (c.MaxHeight > 0 && r.Height() > c.MaxHeight) r.Bottom = r.Top + c.MaxHeight;
  rect = r;
}
