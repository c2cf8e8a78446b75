// Imported file listings: reading the listings, finding the paths in them, marking the items, the "import"
// element.
#include "model/TarvexImportFileList.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "model/PathExtract.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileSelection.h"
#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexFunctions.h"
#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "textbuffer/VQEditDataUnicodeString.h"
#include "textbuffer/VQEditFile.h"

namespace {

// Characters that no name of a path may hold in the forms written elsewhere.
bool IsForbiddenInName(char16_t c) {
  switch (c) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
    case u'\r':
    case u'\n': return true;
    default: return false;
  }
}

// Share widens the set by "$" alone, so "C$" passes as a share but not as a server. Letters and
// digits are ASCII only.
bool IsServerChar(char16_t c, bool Share) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'%' ||
         c == u'.' || c == u'_' || c == u'-' || (Share && c == u'$');
}

// The built-in expression of the "search" mode: a path of this system ("/" and names without line breaks), a
// drive path or a UNC path, standing on its own (not glued to other text).
constexpr char16_t kSearchExpression[] =
    u"(?<![^*?\"<>|\\s])"
    u"(?:(?:[a-z]:|\\\\\\\\[a-z0-9_.$]+\\\\[a-z0-9_.$]+)\\\\(?:[^\\\\/:*?\"<>|\\r\\n]+\\\\)*[^\\\\/:*?\"<>|\\r\\n]+"
    u"|/(?:[^/\\x00*?\"<>|\\r\\n]+/)*[^/\\x00*?\"<>|\\r\\n]+)"
    u"(?![^*?\"<>|\\s])";

// Every match of Matcher in Text: Visit(start, end, matcher).
template <class F>
void ForEachMatch(TPatternMatcher& Matcher, std::u16string_view Text, F&& Visit) {
  // The matcher searches this private copy of Text. Visit gets character offsets with the end
  // exclusive: a match at bytes 6 to 10 arrives as 3 and 5, which callers can apply to the Text
  // they passed in.
  TVQEditorDataUnicodeString data{std::u16string(Text)};
  if (Matcher.FindFirst(&data)) {
    do {
      // Offsets in the string buffer count bytes.
      Visit(Matcher.MatchStart.Offset / 2, Matcher.MatchEnd.Offset / 2);
    } while (Matcher.FindNext());
  }
  // The matcher outlives data, which is destroyed on return, so it must let go of the buffer
  // first. The static matcher of the search mode is used again by later calls.
  Matcher.ReleaseData();
}

std::unique_ptr<TPatternMatcher> Compile(std::u16string_view Regex) {
  return CompileRegexMatcher(Regex, false, true, true, false);
}

// Pieces of Text between the separators Sep (one character each); empty pieces are skipped.
template <class IsSep>
void SplitPieces(std::u16string_view Text, IsSep&& Sep, std::vector<std::u16string>& Out) {
  // The loop runs one step past the last character, so a final piece without a separator after it
  // is still emitted. With "a,,b", the comma at 1 emits "a", the comma at 2 finds start already at
  // 2 and emits nothing, and the end at 4 emits "b". Pieces are not trimmed.
  size_t start = 0;
  for (size_t i = 0; i <= Text.size(); ++i) {
    if (i == Text.size() || Sep(Text[i])) {
      if (i > start) Out.emplace_back(Text.substr(start, i - start));
      start = i + 1;
    }
  }
}

[[noreturn]] void Fail(const std::u16string& Message) { throw ETarvexOverallException(tveImportFileList, Message); }

}  // namespace

bool IsValidImportPath(std::u16string_view Text) {
  if (Text.empty()) return false;
  if (Text[0] == u'/') {
    // A path of this system may hold nearly everything, such as ":" or "*"; just the null
    // character and line breaks rule it out. "/" alone passes.
    for (char16_t c : Text)
      if (c == u'\0' || c == u'\r' || c == u'\n') return false;
    return true;
  }
  // From here on, i is the position after the root, where the check below expects a "\".
  size_t i = 0;
  if (Text.size() >= 2 && Text[1] == u':' &&
      ((Text[0] >= u'a' && Text[0] <= u'z') || (Text[0] >= u'A' && Text[0] <= u'Z'))) {
    i = 2;
  } else if (Text.size() >= 2 && Text[0] == u'\\' && Text[1] == u'\\') {
    i = 2;
    // The first round reads the server, the second the share. For "\\srv\c$\x", round one stops at
    // 5 and steps over the "\" to 6, and round two stops at 8, on the "\" that the check below
    // wants.
    for (bool share : {false, true}) {
      const size_t start = i;
      while (i < Text.size() && IsServerChar(Text[i], share)) ++i;
      if (i == start) return false;
      if (!share) {
        if (i >= Text.size() || Text[i] != u'\\') return false;
        ++i;
      }
    }
  } else {
    return false;
  }
  // The root must be closed by "\" in both forms: "C:" and "\\srv\data" fail, while "C:\" and
  // "\\srv\data\" pass.
  if (i >= Text.size() || Text[i] != u'\\') return false;
  ++i;
  // Folder names each followed by "\", then an optional file name.
  size_t nameStart = i;
  for (; i < Text.size(); ++i) {
    if (Text[i] == u'\\') {
      // An empty name between two separators is refused. In "C:\a\\b" the "\" at 4 sets nameStart
      // to 5, and the next "\" is at 5. A trailing "\" passes, because the loop ends before an
      // empty last name is looked at.
      if (i == nameStart) return false;
      nameStart = i + 1;
    } else if (IsForbiddenInName(Text[i])) {
      return false;
    }
  }
  return true;
}

bool TTarvexImportFileList::HasListings() const {
  // Entries with an empty name do not count, in line with Import and SaveToXML, which skip them.
  return std::any_of(Listings.begin(), Listings.end(), [](const std::u16string& s) { return !s.empty(); });
}

std::unique_ptr<TTarvexImportFileList> TTarvexImportFileList::CreateCopy() const {
  auto copy = std::make_unique<TTarvexImportFileList>();
  copy->Assign(*this);
  return copy;
}

// Copies field by field, and CreateCopy relies on it, so a field added to the class must be added
// here too or copies lose it.
void TTarvexImportFileList::Assign(const TTarvexImportFileList& Source) {
  if (&Source == this) return;
  Listings = Source.Listings;
  Split = Source.Split;
  Regex = Source.Regex;
  RelativeBase = Source.RelativeBase;
  Mark = Source.Mark;
  ClearMarked = Source.ClearMarked;
  ClearUnmarked = Source.ClearUnmarked;
  ClearGlobal = Source.ClearGlobal;
}

// Works in two steps: Split decides how candidates are cut from Text, then each one is resolved
// and tested by IsValidImportPath. Candidates that fail are dropped without an error. Paths is
// appended to, so Import can gather several listings in one vector.
void TTarvexImportFileList::ExtractPaths(std::u16string_view Text, std::vector<std::u16string>& Paths) {
  std::vector<std::u16string> candidates;
  switch (Split) {
    case ifsLine:
      SplitPieces(
          Text,
          [](char16_t c) {
            // A "\r\n" pair counts as two separators; the empty piece between them is skipped.
            return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
          },
          candidates);
      break;
    case ifsComma:
      SplitPieces(
          Text, [](char16_t c) { return c == u','; }, candidates);
      break;
    case ifsSemicolon:
      SplitPieces(
          Text, [](char16_t c) { return c == u';'; }, candidates);
      break;
    case ifsTab:
      SplitPieces(
          Text, [](char16_t c) { return c == u'\t'; }, candidates);
      break;
    case ifsSearch: {
      static std::mutex lock;
      static std::unique_ptr<TPatternMatcher> search;
      // The matcher is compiled on first use and shared by all calls. It keeps the state of the
      // current match, so the lock covers the whole search and not just the compiling.
      std::lock_guard<std::mutex> hold(lock);
      if (!search) search = Compile(kSearchExpression);
      ForEachMatch(*search, Text,
                   [&](int64_t a, int64_t b) { candidates.emplace_back(Text.substr(size_t(a), size_t(b - a))); });
      break;
    }
    case ifsRegex: {
      if (Regex.empty()) Fail(u"Please specify the regular expression to use to search for paths.");
      std::unique_ptr<TPatternMatcher> m = Compile(Regex);
      // Stays null when the expression has no group named "path"; the whole match is then the
      // candidate. With such a group, the expression may also match text around the path.
      TPatternGroup* path = nullptr;
      for (int i = 0; i < m->Pattern->NamedGroupCount(); ++i)
        if (m->Pattern->NamedGroup(i)->Name == u"path") path = m->Pattern->NamedGroup(i);
      ForEachMatch(*m, Text, [&](int64_t a, int64_t b) {
        candidates.push_back(path ? m->GetGroupText(path) : std::u16string(Text.substr(size_t(a), size_t(b - a))));
      });
      break;
    }
    case ifsSplit: {
      if (Regex.empty()) Fail(u"Please specify the regular expression to use to split the file listings into paths.");
      std::unique_ptr<TPatternMatcher> m = Compile(Regex);
      // start is the end of the last match, so the pieces are what lies between matches. With
      // "a--b" split at "--", the match 1 to 3 emits "a" and moves start to 3, and the rest, "b",
      // is added after the loop.
      size_t start = 0;
      ForEachMatch(*m, Text, [&](int64_t a, int64_t b) {
        if (size_t(a) > start) candidates.emplace_back(Text.substr(start, size_t(a) - start));
        start = std::max(start, size_t(b));
      });
      // The piece after the last match, or the whole text when nothing matched.
      if (start < Text.size()) candidates.emplace_back(Text.substr(start));
      break;
    }
  }
  // Without a base there is no resolver, and relative candidates then fail the validity test
  // below.
  std::unique_ptr<TPathExtracter> resolver;
  if (!RelativeBase.empty()) {
    resolver = std::make_unique<TPathExtracter>();
    // The trailing delimiter makes the base stand for a folder.
    resolver->SetPath(plat::IncludeTrailingPathDelimiter(RelativeBase));
  }
  for (std::u16string& c : candidates) {
    if (resolver) c = resolver->ResolveRelative(c);
    if (IsValidImportPath(c)) Paths.push_back(std::move(c));
  }
}

// Runs in two phases. The first reads the listings and looks up an item for each path, and a
// failure there leaves the marks as they were. The second takes the locks and sets the marks.
void TTarvexImportFileList::Import(TTarvexFileSelection& Selection) {
  std::vector<TFSItem*> items;
  try {
    std::vector<std::u16string> paths;
    for (const std::u16string& listing : Listings) {
      // If no entry has a name, paths stays empty and the import fails further down.
      if (listing.empty()) continue;
      if (!plat::FileExists(listing)) Fail(listing + u" does not exist.");
      TVQEditorFile buffer;
      buffer.OpenFile(listing, false, false, false);
      std::u16string text;
      buffer.GetText(text);
      ExtractPaths(text, paths);
    }
    // Sorted without duplicates, as file names compare here (two spellings in letter case are two files).
    std::sort(paths.begin(), paths.end(),
              [](const std::u16string& a, const std::u16string& b) { return plat::CompareFileNames(a, b) < 0; });
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (paths.empty()) Fail(kImportNoPathsMessage);
    for (const std::u16string& p : paths) {
      // Create is on and CheckDisk off, so a path on a drive that this system does not have, such
      // as "D:\x", still gets its drive and item. AcceptFolder lets a path name the root itself.
      TFSItem* item = Selection.FindPath(p, true, false, true, false);
      // One path without an item fails the whole import, before a mark is set.
      if (!item) Fail(kImportNoPathsMessage);
      items.push_back(item);
    }
  } catch (const ETarvexOverallException&) {
    // Failures raised by Fail already have the right kind and message and go on unchanged.
    throw;
  } catch (const Exception& e) {
    // Other exceptions, such as those from opening a listing or compiling the expression, are
    // turned into the one kind that callers expect, with their message kept.
    Fail(e.Message());
  }
  // Held until the method returns, which is why ClearMarks and UpdateIncluded are called with
  // Locked set. A selection that is not thread-safe passes null.
  TFSWriteHold hold(Selection.ThreadSafe ? &Selection.Lock : nullptr, false);
  // Clearing has to come before the loop, or it would wipe the marks set there.
  if (ClearMarked || ClearUnmarked) Selection.ClearMarks(ClearMarked, ClearUnmarked, true);
  if (ClearGlobal) Selection.ClearOptions();
  // Holds one write lock for each drive, taken at that drive's first item and kept for its later
  // ones. Items without a drive are guarded by the selection's lock.
  std::map<TFSDriveBase*, std::unique_ptr<TFSWriteHold>> driveHolds;
  for (TFSItem* item : items) {
    if (item->Drive && !driveHolds.count(item->Drive))
      driveHolds.emplace(item->Drive, std::make_unique<TFSWriteHold>(item->Drive->Lock.get(), false));
    // Marked and Unmarked exclude each other, so both branches set the two together. Unmarking
    // leaves Recurse and the masks alone.
    if (Mark == ifmUnmark) {
      item->Unmarked = true;
      item->Marked = false;
      continue;
    }
    item->Marked = true;
    item->Unmarked = false;
    if (item->IsFolder()) {
      auto* folder = static_cast<TFSFolder*>(item);
      // A folder without a drive belongs to the network node and gets Recurse in the plain marking
      // mode as well.
      if (Mark == ifmRecurse || !item->Drive) folder->Recurse = true;
      folder->UpdateMasks(false);
    }
  }
  // The drives are released first, so UpdateIncluded runs with just the selection's lock held.
  driveHolds.clear();
  Selection.UpdateIncluded(true);
}

void TTarvexImportFileList::SaveToXML(TTarvexXMLWriter& Writer) const {
  // Values equal to the field defaults are left out, and a new list that is read back gets them
  // from its initializers. Changing a default in the class would therefore change the meaning of
  // stored documents.
  if (Split != ifsLine) Writer.WriteWordAttribute("split", ImportFileListSplitTable, Split);
  if (!Regex.empty()) Writer.WriteAttribute("regex", Regex);
  if (!RelativeBase.empty()) Writer.WriteAttribute("relative", RelativeBase);
  if (Mark != ifmMark) Writer.WriteWordAttribute("mark", ImportFileListMarkTable, Mark);
  if (ClearMarked) Writer.WriteBoolAttribute("clearmarked", true);
  if (ClearUnmarked) Writer.WriteBoolAttribute("clearunmarked", true);
  if (ClearGlobal) Writer.WriteBoolAttribute("clearglobal", true);
  for (const std::u16string& l : Listings)
    if (!l.empty()) Writer.WriteTextElement("file", l);
}

std::unique_ptr<TTarvexImportFileList> TTarvexImportFileList::CreateFromXML(TTarvexXMLReader& Reader) {
  auto list = std::make_unique<TTarvexImportFileList>();
  list->ReadXML(Reader);
  return list;
}

void TTarvexImportFileList::ReadXML(TTarvexXMLReader& Reader) {
  // A copy, because the reader's Name holds attribute names while the attributes are read, and the
  // element's name is needed afterwards for the children.
  const std::u16string element = Reader.Name;
  ReadXMLAttributes(Reader, u"ImportFileList", [&](TVQXMLReader& r) {
    // The cast relies on ReadXMLAttributes passing on the same reader it was given; the word
    // tables need the derived type.
    auto& tr = static_cast<TTarvexXMLReader&>(r);
    const std::u16string& n = r.Name;
    if (n == u"split")
      Split = static_cast<TImportFileListSplit>(tr.ValueAsWord(ImportFileListSplitTable));
    else if (n == u"regex")
      Regex = r.Value;
    else if (n == u"relative")
      RelativeBase = r.Value;
    else if (n == u"mark")
      Mark = static_cast<TImportFileListMark>(tr.ValueAsWord(ImportFileListMarkTable));
    else if (n == u"clearmarked")
      ClearMarked = r.ValueAsBoolean();
    else if (n == u"clearunmarked")
      ClearUnmarked = r.ValueAsBoolean();
    else if (n == u"clearglobal")
      ClearGlobal = r.ValueAsBoolean();
    else
      return false;
    return true;
  });
  ReadXMLChildren(Reader, element, u"ImportFileList", [&](TTarvexXMLReader& r) {
    if (r.Name != u"file") return false;
    std::u16string text;
    r.ReadTextElement(u"file", text);
    Listings.push_back(std::move(text));
    return true;
  });
  // An empty "file" element satisfies this, since it adds an empty entry. Listings is not cleared
  // beforehand, so entries already present would satisfy it as well.
  if (Listings.empty()) RaiseXMLMissingChild(u"file", u"ImportFileList");
}
