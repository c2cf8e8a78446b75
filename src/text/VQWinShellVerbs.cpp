// Context-menu commands as desktop entries, with the owner's manifest (see VQWinShell.h).
//
// A verb is the file $XDG_DATA_HOME/applications/<owner>-<verb>-<type>.desktop with the MIME types of its
// file type; file managers offer it in their "Open With" menus. Names are checked before any path is
// built from them, so no "/", "\" or ".." can lead outside that folder. Every entry written is recorded
// in $XDG_DATA_HOME/<owner>/desktop-files.list with a hash of its content; removal deletes an entry only
// when the manifest lists it and the file still has that content, so a file that is not ours, or that the
// user has changed since, is never deleted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/xdg.h"
#include "text/AppLocation.h"
#include "text/VQWinShell.h"

namespace {

// Longest verb or owner name, and longest extension (without its dot).
constexpr size_t kMaxVerbNameLength = 64;
constexpr size_t kMaxExtensionLength = 32;
// Largest manifest or MIME glob file read.
constexpr int64_t kMaxListFileBytes = 16 << 20;

bool IsPlainChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

bool IsPlainName(std::u16string_view s) {
  if (s.empty() || s.size() > kMaxVerbNameLength) return false;
  return std::all_of(s.begin(), s.end(), IsPlainChar);
}

bool IsAllFiles(const std::u16string& ext) { return ext == u"*"; }
bool IsFolderType(const std::u16string& ext) { return plat::SameTextAscii(ext, u"Folder"); }

// ".txt", ".c++", ".tar.gz": a dot, then plain characters, "+" and single inner dots.
bool IsPlainExtension(std::u16string_view ext) {
  if (ext.size() < 2 || ext.size() > kMaxExtensionLength + 1 || ext[0] != u'.') return false;
  std::u16string_view body = ext.substr(1);
  if (body.front() == u'.' || body.back() == u'.' || body.find(u"..") != std::u16string_view::npos) return false;
  return std::all_of(body.begin(), body.end(), [](char16_t c) { return IsPlainChar(c) || c == u'+' || c == u'.'; });
}

// A manifest may have been edited: only names of this form are ever deleted.
bool IsPlainDesktopFileName(std::u16string_view leaf) {
  if (leaf.size() <= 8 || leaf.substr(leaf.size() - 8) != u".desktop" || leaf[0] == u'.') return false;
  if (leaf.find(u"..") != std::u16string_view::npos) return false;
  return std::all_of(leaf.begin(), leaf.end(), [](char16_t c) { return IsPlainChar(c) || c == u'+' || c == u'.'; });
}

std::string ReadListFile(const std::u16string& name) {
  plat::TFileStatus status;
  if (!plat::GetFileStatus(name, status) || !status.IsRegular) return {};
  TFileStream f(name, TFileStream::fmOpenRead);
  int64_t size = std::min(f.Size(), kMaxListFileBytes);
  std::string bytes(static_cast<size_t>(size), '\0');
  f.ReadBuffer(bytes.data(), size);
  return bytes;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}

// FNV-1a, as 16 hexadecimal digits: tells our own content from a changed file.
std::string ContentHash(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The owner's record of the desktop entries it created: file name -> content hash.
class TManifest {
 public:
  explicit TManifest(const std::u16string& ownerName)
      : name_(plat::XdgDataHome() + u"/" + ownerName + u"/desktop-files.list") {
    const std::string text = ReadListFile(name_);
    for (std::string_view line : Lines(text)) {
      size_t tab = line.find('\t');
      if (tab == std::string_view::npos) continue;
      std::u16string leaf = plat::Utf8ToUtf16(line.substr(0, tab));
      if (IsPlainDesktopFileName(leaf)) entries_[leaf] = std::string(line.substr(tab + 1));
    }
  }
  const std::string* Find(const std::u16string& leaf) const {
    auto it = entries_.find(leaf);
    return it == entries_.end() ? nullptr : &it->second;
  }
  void Set(const std::u16string& leaf, const std::string& hash) { entries_[leaf] = hash; }
  void Erase(const std::u16string& leaf) { entries_.erase(leaf); }
  // Writes the manifest; an empty one is removed with its folder (when that is empty too).
  void Save() const {
    const std::u16string folder = plat::ExtractFilePath(name_);
    if (entries_.empty()) {
      plat::RemoveFile(name_);
      plat::RemoveEmptyFolder(folder);
      return;
    }
    plat::ForceFolders(folder);
    std::string text;
    for (const auto& [leaf, hash] : entries_) text += plat::Utf16ToUtf8(leaf) + "\t" + hash + "\n";
    plat::WriteFileAtomically(name_, text);
  }

 private:
  std::u16string name_;
  std::map<std::u16string, std::string> entries_;
};

std::u16string ApplicationsFolder() { return plat::XdgDataHome() + u"/applications"; }

// The menu text without accelerator marks: "&&" gives "&", a single "&" goes.
std::u16string WithoutAccelerators(const std::u16string& caption) {
  std::u16string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size() && caption[i + 1] == u'&')
      ++i;
    else if (caption[i] == u'&')
      continue;
    out.push_back(caption[i]);
  }
  return out;
}

// The MIME type of "*.ext" in a globs2 text ("weight:type:glob[:flags]") or globs text ("type:glob"), with
// its weight; empty when none matches.
void FindGlob(std::string_view text, bool weighted, const std::u16string& ext, std::u16string& best, int& bestWeight) {
  std::u16string wanted = u"*" + ext;
  for (std::string_view line : Lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> f;
    size_t pos = 0;
    while (pos <= line.size()) {
      size_t colon = line.find(':', pos);
      f.push_back(line.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos));
      if (colon == std::string_view::npos) break;
      pos = colon + 1;
    }
    size_t base = weighted ? 1 : 0;
    if (f.size() < base + 2) continue;
    int weight = weighted ? std::atoi(std::string(f[0]).c_str()) : 50;
    bool caseSensitive = weighted && f.size() > 3 && f[3].find("cs") != std::string_view::npos;
    std::u16string glob = plat::Utf8ToUtf16(f[base + 1]);
    bool match = caseSensitive ? glob == wanted : plat::SameTextAscii(glob, wanted);
    if (match && weight > bestWeight) {
      best = plat::Utf8ToUtf16(f[base]);
      bestWeight = weight;
    }
  }
}

}  // namespace

std::u16string ShellVerbFileName(const std::u16string& verb, const std::u16string& ext,
                                 const std::u16string& ownerName) {
  if (!IsPlainName(verb) || !IsPlainName(ownerName)) return {};
  std::u16string type;
  if (IsAllFiles(ext))
    type = u"all";
  else if (IsFolderType(ext))
    type = u"folder";
  else if (IsPlainExtension(ext))
    type = u"ext-" + plat::LowerCaseAscii(ext.substr(1));
  else
    return {};
  return ownerName + u"-" + verb + u"-" + type + u".desktop";
}

std::u16string ShellVerbMimeTypes(const std::u16string& ext) {
  if (IsAllFiles(ext)) return u"application/octet-stream;text/plain;";
  if (IsFolderType(ext)) return u"inode/directory;";
  if (!IsPlainExtension(ext)) return {};
  std::vector<std::u16string> roots = {plat::XdgDataHome()};
  for (const std::u16string& d : plat::XdgDataDirs()) roots.push_back(d);
  std::u16string best;
  int bestWeight = -1;
  for (const std::u16string& root : roots) {
    try {
      std::string globs2 = ReadListFile(root + u"/mime/globs2");
      if (!globs2.empty())
        FindGlob(globs2, true, ext, best, bestWeight);
      else
        FindGlob(ReadListFile(root + u"/mime/globs"), false, ext, best, bestWeight);
    } catch (const Exception&) {
      // An unreadable database of one folder leaves the others.
    }
  }
  return best.empty() ? best : best + u";";
}

void RegisterShellVerb(const std::u16string& verb, const std::u16string& ext, const std::u16string& description,
                       const std::u16string& ownerName, const std::u16string& caption, const TCommandArgs& command) {
  std::u16string leaf = ShellVerbFileName(verb, ext, ownerName);
  if (leaf.empty())
    throw Exception(u"Not a valid name for a context-menu command: " + ownerName + u", " + verb + u", " + ext);
  std::u16string mimeTypes = ShellVerbMimeTypes(ext);
  if (mimeTypes.empty()) throw Exception(kShellVerbFailedMessage);
  try {
    TDesktopEntryWriter w;
    w.Add("Type", u"Application");
    std::u16string name = WithoutAccelerators(caption);
    w.Add("Name", name.empty() ? verb : name);
    if (!description.empty()) w.Add("Comment", description);
    w.Add("Exec", FormatExecLine(command.empty() ? TCommandArgs{AppExeName, u"%1"} : command));
    w.Add("MimeType", mimeTypes);
    w.Add("NoDisplay", u"true");
    std::string content = w.Text();

    std::u16string file = ApplicationsFolder() + u"/" + leaf;
    TManifest manifest(ownerName);
    plat::TFileStatus status;
    bool isLink = false;
    if (plat::GetLinkStatus(file, status, isLink) && !manifest.Find(leaf))
      throw Exception(kShellVerbFailedMessage);  // someone else's file
    // The manifest first: a file that exists is then always one we know of.
    manifest.Set(leaf, ContentHash(content));
    manifest.Save();
    plat::ForceFolders(ApplicationsFolder());
    plat::WriteFileAtomically(file, content);
  } catch (const std::exception&) {
    throw Exception(kShellVerbFailedMessage);
  }
}

void UnregisterShellVerb(const std::u16string& verb, const std::u16string& ext, const std::u16string& ownerName) {
  std::u16string leaf = ShellVerbFileName(verb, ext, ownerName);
  if (leaf.empty()) return;
  try {
    TManifest manifest(ownerName);
    const std::string* hash = manifest.Find(leaf);
    if (!hash) return;
    std::u16string file = ApplicationsFolder() + u"/" + leaf;
    plat::TFileStatus status;
    bool isLink = false;
    if (plat::GetLinkStatus(file, status, isLink) && status.IsRegular && ContentHash(ReadListFile(file)) == *hash)
      plat::RemoveFile(file);
    manifest.Erase(leaf);
    manifest.Save();
  } catch (const std::exception&) {
    // Removal stops quietly at the first thing it cannot do.
  }
}
