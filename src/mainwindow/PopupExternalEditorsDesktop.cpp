/*
 * Finds the application that opens a file and passes paths on to the file manager or the desktop's
 * opener. The file's MIME type, then its ancestor types, are looked up in the mimeapps.list files
 * and after them in the mimeinfo.cache files; the ids found there are tried in order until one
 * leads to a usable desktop file. In this search a failure is an empty text, an empty list or an
 * invalid TDesktopApp, which makes the caller go on to the next candidate. Only the MIME database
 * is kept between lookups.
 */
#include "mainwindow/PopupExternalEditorsDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <map>

#include "platform/stream.h"
#include "platform/strings.h"
#include "platform/sysinfo.h"
#include "platform/xdg.h"
#include "text/DesktopEntry.h"

namespace {

// Desktop files and lists are small; a larger one is not what it claims to be.
constexpr qint64 kMaxDesktopFileBytes = 1 << 20;

constexpr char kFileManagerService[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr int kFileManagerTimeoutMs = 5000;

// The size is checked before the buffer is allocated, so a huge file costs no memory. Oversized
// and unreadable files both come back as an empty text, in which ListValues finds nothing.
std::string ReadSmallFile(const std::u16string& Path) {
  try {
    TFileStream file(Path, TFileStream::fmOpenRead);
    const int64_t size = file.Size();
    if (size > kMaxDesktopFileBytes) return {};
    std::string text(static_cast<size_t>(size), '\0');
    // Read may deliver fewer bytes than Size announced; cutting the string to that count keeps the
    // zero padding out of the parsed text.
    text.resize(static_cast<size_t>(file.Read(text.data(), size)));
    return text;
  } catch (const Exception&) {
    return {};  // a list or desktop file that cannot be read names no program
  }
}

std::u16string Join(const std::u16string& Folder, std::u16string_view Name) {
  std::u16string out = Folder;
  if (out.empty() || out.back() != u'/') out += u'/';
  out += Name;
  return out;
}

// The values of Key in Group of an INI-like text, split at ";" with empty parts left out.
std::vector<std::u16string> ListValues(std::string_view Text, std::string_view Group, std::string_view Key) {
  // Views into Text are used until a part is kept, so only results are copied.
  // "text/plain=a.desktop; b.desktop;;" gives "a.desktop" and "b.desktop". A key that occurs again
  // adds its values behind the earlier ones, so the order of the text stays the order of
  // preference.
  std::vector<std::u16string> out;
  bool inGroup = false;
  size_t at = 0;
  while (at < Text.size()) {
    size_t end = Text.find('\n', at);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view line = Text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The length test makes this an exact match: for "MIME Cache" the line must have 12
      // characters, so "[MIME Cache 2]" ends the group instead of continuing it.
      inGroup = line.size() == Group.size() + 2 && line.substr(1, Group.size()) == Group && line.back() == ']';
      continue;
    }
    const size_t eq = line.find('=');
    if (!inGroup || eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (key != Key) continue;
    std::string_view value = line.substr(eq + 1);
    while (!value.empty()) {
      const size_t semi = value.find(';');
      std::string_view part = value.substr(0, semi);
      while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
      while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
      if (!part.empty()) out.push_back(plat::Utf8ToUtf16(std::string(part)));
      // The last part has no semicolon behind it; substr with npos has already taken the whole
      // rest.
      if (semi == std::string_view::npos) break;
      value.remove_prefix(semi + 1);
    }
  }
  return out;
}

// The mimeapps.list files, most important first.
std::vector<std::u16string> MimeAppsLists() {
  // The variable holds names separated by colons: "Foo:Bar" gives "foo-mimeapps.list" and
  // "bar-mimeapps.list", in that order. Unset, it leaves only the plain mimeapps.list of each
  // folder.
  std::vector<std::u16string> desktops;
  const std::string current = plat::EnvironmentValue("XDG_CURRENT_DESKTOP").value_or(std::string());
  for (size_t at = 0; at < current.size();) {
    size_t end = current.find(':', at);
    if (end == std::string::npos) end = current.size();
    std::string name = current.substr(at, end - at);
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // A name with a slash would make the list's path point into another folder, so it is dropped
    // like an empty one.
    if (!name.empty() && name.find('/') == std::string::npos)
      desktops.push_back(plat::Utf8ToUtf16(name + "-mimeapps.list"));
    at = end + 1;
  }
  std::vector<std::u16string> folders{plat::XdgConfigHome()};
  for (const std::u16string& f : plat::XdgConfigDirs()) folders.push_back(f);
  folders.push_back(Join(plat::XdgDataHome(), u"applications"));
  for (const std::u16string& f : plat::XdgDataDirs()) folders.push_back(Join(f, u"applications"));
  std::vector<std::u16string> out;
  // The folder outranks the desktop: a plain mimeapps.list in the user's configuration comes
  // before a desktop's own list in a system folder.
  for (const std::u16string& folder : folders) {
    for (const std::u16string& d : desktops) out.push_back(Join(folder, d));
    out.push_back(Join(folder, u"mimeapps.list"));
  }
  return out;
}

// The first installed application among Ids.
TDesktopApp FirstInstalled(const std::vector<std::u16string>& Ids) {
  // An id whose desktop file is gone or unusable is passed over, so a leftover entry of a removed
  // program does not hide the next one.
  for (const std::u16string& id : Ids)
    if (TDesktopApp app = FindDesktopApp(id); app.Valid()) return app;
  return {};
}

// The "[Desktop Action NAME]" group of a desktop file as the text of a group of its own.
std::string ActionGroup(std::string_view Text, std::string_view Name) {
  // The search repeats until the header stands at the start of a line, since the same text may
  // also occur inside a value. The group then runs up to the next line that begins with a bracket,
  // or to the end of the text.
  const std::string header = "[Desktop Action " + std::string(Name) + "]";
  size_t at = Text.find(header);
  while (at != std::string_view::npos && at != 0 && Text[at - 1] != '\n') at = Text.find(header, at + 1);
  if (at == std::string_view::npos) return {};
  const size_t body = at + header.size();
  const size_t next = Text.find("\n[", body);
  // The group gets the main group's header so that ParseDesktopEntry can read it: "[Desktop Action
  // edit]" followed by "Exec=pad %f" becomes "[Desktop Entry]" followed by the same Exec line.
  return "[Desktop Entry]" + std::string(Text.substr(body, next == std::string_view::npos ? next : next - body));
}

}  // namespace

TDesktopApp ReadDesktopApp(std::string_view FileText, std::u16string_view Id) {
  std::map<std::string, std::u16string> keys = ParseDesktopEntry(FileText);
  // Indexing the map creates a missing key as an empty string, so a file without Type or Exec
  // fails here without a separate lookup.
  if (keys[std::string("Type")] != u"Application" || keys["Hidden"] == u"true" || keys["Exec"].empty()) return {};
  TDesktopApp app;
  app.Id = Id;
  app.Name = keys["Name"];
  app.Icon = keys["Icon"];
  app.Exec = keys["Exec"];
  // The edit verb: an action the application lists under that name.
  for (const std::u16string& action : ListValues(FileText, "Desktop Entry", "Actions")) {
    if (action != u"edit" && action != u"Edit") continue;
    // An action that is listed but has no group leaves EditExec empty; the application itself
    // stays valid.
    app.EditExec = ParseDesktopEntry(ActionGroup(FileText, plat::Utf16ToUtf8(action)))["Exec"];
    break;
  }
  return app;
}

TDesktopApp FindDesktopApp(std::u16string_view Id) {
  // Ids come from text files, and one with a slash could lead out of the applications folders.
  if (Id.empty() || Id.find(u'/') != std::u16string_view::npos) return {};
  std::vector<std::u16string> folders{Join(plat::XdgDataHome(), u"applications")};
  for (const std::u16string& f : plat::XdgDataDirs()) folders.push_back(Join(f, u"applications"));
  for (const std::u16string& folder : folders) {
    const std::u16string path = Join(folder, Id);
    if (!QFileInfo::exists(QString::fromStdU16String(path))) continue;
    // The first file of that id decides, even when it hides the application.
    return ReadDesktopApp(ReadSmallFile(path), Id);
  }
  return {};
}

TDesktopApp DefaultApplicationForType(std::u16string_view MimeType) {
  const std::string type = plat::Utf16ToUtf8(std::u16string(MimeType));
  const std::vector<std::u16string> lists = MimeAppsLists();
  // The group is the outer loop: a default in the least important list still beats an added
  // association in the most important one.
  for (const char* group : {"Default Applications", "Added Associations"})
    for (const std::u16string& list : lists)
      if (TDesktopApp app = FirstInstalled(ListValues(ReadSmallFile(list), group, type)); app.Valid()) return app;
  std::vector<std::u16string> caches{Join(plat::XdgDataHome(), u"applications/mimeinfo.cache")};
  for (const std::u16string& f : plat::XdgDataDirs()) caches.push_back(Join(f, u"applications/mimeinfo.cache"));
  for (const std::u16string& cache : caches)
    if (TDesktopApp app = FirstInstalled(ListValues(ReadSmallFile(cache), "MIME Cache", type)); app.Valid()) return app;
  return {};
}

TDesktopApp DefaultApplicationForFile(const std::u16string& Path) {
  static const QMimeDatabase database;
  const QString path = QString::fromStdU16String(Path);
  // A file inside an archive has no content on disk: its name decides.
  const bool onDisk = Path.find(u"::") == std::u16string::npos && QFileInfo::exists(path);
  const QMimeType type =
      database.mimeTypeForFile(path, onDisk ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension);
  if (!type.isValid()) return {};
  QStringList types{type.name()};
  types += type.allAncestors();
  // The whole search, caches included, runs for the file's own type before an ancestor gets its
  // turn, so a general program never displaces one for the exact type.
  for (const QString& t : types)
    if (TDesktopApp app = DefaultApplicationForType(t.toStdU16String()); app.Valid()) return app;
  return {};
}

std::vector<std::u16string> DesktopAppArguments(std::u16string_view Exec, const std::u16string& Path) {
  return ExpandExecLine(Exec, {Path});
}

bool ShowInFileManager(const std::u16string& Path, bool IsFolder, std::function<void()> Failed) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QString service = QString::fromLatin1(kFileManagerService);
  const bool registered = bus.interface()->isServiceRegistered(service).value();
  // A file manager that is not running still counts when the bus can start it; the call below then
  // does so.
  if (!registered && !bus.interface()->activatableServiceNames().value().contains(service)) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, QString::fromLatin1(kFileManagerPath), service,
                                     IsFolder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(QString::fromStdU16String(Path)).toString()} << QString();
  // The call is not waited for, so true means only that it was sent. An error reply or no answer
  // within 5000 ms arrives in the watcher, which has no parent and therefore has to delete itself.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [Failed = std::move(Failed)](QDBusPendingCallWatcher* W) {
                     if (W->isError() && Failed) Failed();
                     W->deleteLater();
                   });
  return true;
}

void OpenWithDesktopOpener(const std::u16string& Path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(Path)));
}
