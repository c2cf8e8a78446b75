/*
 * Fetches a list of schemes from a server, turns it into records with a status each, and installs,
 * updates or removes the scheme files in the user folder. LoadList fetches and ParseList fills two
 * parallel vectors, records and statuses, which share the index that Select, Install, Update and
 * Uninstall take. Download checks an answer in memory before it touches the disk, and changes
 * status and flags only after the file is written. Uninstall merely queues a file name; Hide
 * deletes the queued files and rescans the installed list, so until then that list may lag behind
 * the statuses. Show comes first in each showing, because it resets the change flags.
 */
#include "editorfeatures/SchemeDownload.h"

#include <algorithm>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorList.h"
#include "platform/SafeFileWriter.h"
#include "platform/exceptions.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/http.h"
#include "platform/strings.h"
#include "text/VQEditMappings8bit.h"

const char* const kSchemeUserAgent = "Tarvex 4.2.1";

namespace {

constexpr std::u16string_view kCrLf = u"\r\n";
// Serves both as the stride between records and as the divisor that bounds the count, so it has to
// agree with the fields ParseList reads, l[0] to l[10].
constexpr size_t kRecordLines = 11;
constexpr size_t kUnexpectedShown = 500;

std::u16string_view ExtensionOf(TSchemeKind Kind) { return Kind == TSchemeKind::Coloring ? u".vqcscs" : u".vqfns"; }
// The first line a downloaded scheme file must have; Download compares it exactly, case included.
std::u16string_view HeaderOf(TSchemeKind Kind) { return Kind == TSchemeKind::Coloring ? u"VQCSCS" : u"VQFNS"; }
std::u16string_view WhatOf(TSchemeKind Kind) {
  return Kind == TSchemeKind::Coloring ? u"custom syntax coloring schemes" : u"file navigation schemes";
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EndsWithNoCase(std::u16string_view s, std::u16string_view end) {
  // Without this test the subtraction in the loop would wrap around for a text shorter than the
  // ending.
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (LowerAscii(s[s.size() - end.size() + i]) != LowerAscii(end[i])) return false;
  return true;
}

// Strict check that lets DecodeServerAnswer tell UTF-8 from 8-bit text. Empty input and plain
// ASCII count as valid. The lead byte gives n, the number of continuation bytes, and each of those
// adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
bool IsValidUtf8(std::string_view b) {
  size_t i = 0;
  while (i < b.size()) {
    const auto c = static_cast<unsigned char>(b[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      // Lead bytes C0 and C1 are left out, since they could only encode values below 0x80 in two
      // bytes; the two-byte form therefore needs no range check later.
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + n, so that index must exist: with two bytes left and
    // n = 2 the sequence is cut off and the text is invalid.
    if (i + n >= b.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(b[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses values written longer than needed, the surrogates D800 to DFFF, and anything above
    // 10FFFF, which the lead byte F4 could still reach.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// The line break goes between lines only, not after the last. A First at or past the end gives an
// empty text, as for an "ERROR" answer with no further lines.
std::u16string JoinFrom(const std::vector<std::u16string>& Lines, size_t First) {
  std::u16string s;
  for (size_t i = First; i < Lines.size(); ++i) {
    if (i > First) s += kCrLf;
    s += Lines[i];
  }
  return s;
}

std::u16string ReplaceAll(std::u16string s, std::u16string_view from, std::u16string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or the loop would not end.
  for (size_t at = 0; (at = s.find(from, at)) != std::u16string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

std::u16string BuildDescription(const TSchemeRecord& r, const std::u16string& Text) {
  std::u16string d = u"Author: " + r.Author + u"\r\n";
  if (!r.AuthorWeb.empty()) d += u"Author's web site: " + r.AuthorWeb + u"\r\n";
  if (!r.AuthorEmail.empty()) d += u"Author's email address: " + r.AuthorEmail + u"\r\n";
  if (!r.FileTypeWeb.empty()) d += u"File type web site: " + r.FileTypeWeb + u"\r\n";
  return d + u"\r\n" + ReplaceAll(Text, u"§§§", kCrLf);
}

// Loads and compiles the received scheme; raises with the reason when it is not one this program reads.
void CheckScheme(TSchemeKind Kind, const std::vector<std::u16string>& Lines, const std::u16string& FileName) {
  // The parsers are local and dropped at once; what counts is whether they raise.
  if (Kind == TSchemeKind::Coloring) {
    TCSCSParser parser;
    parser.LoadFromText(JoinFrom(Lines, 0) + u"\r\n", FileName);
  } else {
    TFileNavigatorParser parser(Lines, FileName);
    parser.Compile();
  }
}

std::u16string ReasonOf(const std::exception& e) {
  // This type is tested first so that its Detail can be added to the message; the branches below
  // give a message alone.
  if (const auto* invalid = dynamic_cast<const ECSCSInvalid*>(&e))
    return invalid->Message() + (invalid->Detail.empty() ? u"" : u": " + invalid->Detail);
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return plat::Utf8ToUtf16(e.what());
}

}  // namespace

bool IsSafeSchemeFileName(std::u16string_view Name, TSchemeKind Kind) {
  if (Name.empty() || Name.front() == u'.' || Name.find(u"..") != std::u16string_view::npos) return false;
  for (char16_t c : Name)
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
  const std::u16string_view ext = ExtensionOf(Kind);
  // The length limit applies to the converted file name, whose size can differ from the number of
  // UTF-16 units in Name.
  return Name.size() > ext.size() && EndsWithNoCase(Name, ext) && plat::UnicodeToFileName(Name).size() <= 255;
}

std::u16string DecodeServerAnswer(std::string_view Bytes) {
  // The size tests come first so that a body of fewer than two or three bytes is not read past its
  // end. A marked body skips the UTF-8 test and goes to DecodeSchemeBytes.
  const bool bom = (Bytes.size() >= 2 &&
                    ((Bytes[0] == '\xFF' && Bytes[1] == '\xFE') || (Bytes[0] == '\xFE' && Bytes[1] == '\xFF'))) ||
                   (Bytes.size() >= 3 && Bytes.substr(0, 3) == "\xEF\xBB\xBF");
  if (!bom && IsValidUtf8(Bytes)) return plat::Utf8ToUtf16(Bytes);
  return DecodeSchemeBytes(Bytes);
}

namespace {

template <class TParser>
TSchemeListAccess AccessOf(TSchemeFileList<TParser>& List) {
  // The functions hold a reference to the list, not a copy, so the list must outlive the access
  // object and any TSchemeDownload built with it.
  return {[&List](const std::u16string& f) { return List.IndexOfFile(f); },
          [&List](int32_t i) { return List.IsUserScheme(i); }, [&List] { List.Rescan(); },
          [&List] { return List.UserFolder(); }};
}

}  // namespace

TSchemeListAccess SchemeListAccessOf(TCSCSList& List) { return AccessOf(List); }
TSchemeListAccess SchemeListAccessOf(TFileNavigatorList& List) { return AccessOf(List); }

TSchemeFetch SchemeHttpFetch(size_t MaxBytes, std::chrono::milliseconds Timeout) {
  return SchemeHttpFetch(THttpOptionsHook(), MaxBytes, Timeout);
}

TSchemeFetch SchemeHttpFetch(THttpOptionsHook Apply, size_t MaxBytes, std::chrono::milliseconds Timeout) {
  return [Apply = std::move(Apply), MaxBytes, Timeout](const std::string& Url) {
    plat::THttpOptions options;
    // The hook runs on each request, so it sees the settings of that moment. It runs before the
    // assignments below, which means it cannot change the user agent, the size limit or the
    // timeout.
    if (Apply) Apply(options);
    options.UserAgent = kSchemeUserAgent;
    options.MaxBytes = MaxBytes;
    options.Timeout = Timeout;
    plat::THttpResult r = plat::HttpGet(Url, options);
    return TSchemeFetchResult{r.Ok, std::move(r.Body), plat::Utf8ToUtf16(r.Error)};
  };
}

TSchemeDownload::TSchemeDownload(TSchemeKind Kind, TSchemeListAccess List, std::string BaseUrl, TSchemeFetch Fetch)
    : kind_(Kind), list_(std::move(List)), base_(std::move(BaseUrl)), fetch_(std::move(Fetch)) {}

// The third number of the query selects the request: 0 list, 1 install, 2 update. The fourth is
// the record's number, or 0 for the list. Installing record 7 asks for "?1421+999+1+7".
std::string TSchemeDownload::ListUrl() const {
  return base_ + "?" + std::to_string(kSchemeQueryNumber1) + "+" + std::to_string(kSchemeQueryNumber2) + "+0+0";
}
std::string TSchemeDownload::InstallUrl(int32_t Number) const {
  return base_ + "?" + std::to_string(kSchemeQueryNumber1) + "+" + std::to_string(kSchemeQueryNumber2) + "+1+" +
         std::to_string(Number);
}
std::string TSchemeDownload::UpdateUrl(int32_t Number) const {
  return base_ + "?" + std::to_string(kSchemeQueryNumber1) + "+" + std::to_string(kSchemeQueryNumber2) + "+2+" +
         std::to_string(Number);
}

std::u16string TSchemeDownload::ConnectionMessage() const {
  return u"Cannot connect to the Internet server managing the list of " + std::u16string(WhatOf(kind_)) +
         u".\r\nPlease make sure you are connected to the Internet.\r\nIf your Internet connection requires a proxy "
         u"server, please click the Settings button to configure it.";
}
std::u16string TSchemeDownload::NoAnswerMessage() const {
  return u"The Internet server managing the list of " + std::u16string(WhatOf(kind_)) + u" did not return any answer.";
}
std::u16string TSchemeDownload::UnexpectedAnswerMessage() const {
  return u"The Internet server managing the list of " + std::u16string(WhatOf(kind_)) +
         u" returned an unexpected answer.";
}
std::u16string TSchemeDownload::Unexpected(std::u16string_view Text) const {
  // Shows at most the first 500 UTF-16 units, as the answer may be a long page; a shorter text is
  // taken whole.
  return UnexpectedAnswerMessage() + u"\r\n\r\n" + std::u16string(Text.substr(0, kUnexpectedShown));
}

std::u16string TSchemeDownload::StatusText(TSchemeStatus Status) {
  switch (Status) {
    case TSchemeStatus::Installed: return u"YES";
    case TSchemeStatus::Updated: return u"Updated";
    case TSchemeStatus::NotInstalled: break;
  }
  return u"no";
}

// The pending uninstalls are not touched here; Hide is what empties them.
void TSchemeDownload::Show() {
  installed_ = updated_ = uninstalled_ = false;
  records_.clear();
  status_.clear();
  rejected_ = 0;
}

TSchemeOutcome TSchemeDownload::LoadList() {
  // Cleared before the request, so a failed connection leaves an empty list instead of the
  // previous one.
  records_.clear();
  status_.clear();
  rejected_ = 0;
  const TSchemeFetchResult r = fetch_(ListUrl());
  // Only this outcome sets ConnectionFailed; a failed install or update reports the same text
  // without the flag.
  if (!r.Ok) return {ConnectionMessage() + u"\r\n\r\n" + r.Error, true};
  return ParseList(r.Body);
}

TSchemeOutcome TSchemeDownload::ParseList(std::string_view Body) {
  records_.clear();
  status_.clear();
  rejected_ = 0;
  const std::u16string text = DecodeServerAnswer(Body);
  const std::vector<std::u16string> lines = SplitSchemeLines(text);
  if (lines.empty()) return {NoAnswerMessage()};
  if (lines[0] == u"ERROR" || lines[0] == u"666") return {JoinFrom(lines, 1)};
  if (lines[0] != u"LIST") return {Unexpected(text)};
  // The counts come from the server: both must fit the lines that actually arrived.
  int32_t skip = 0, count = 0;
  // The order matters: the size test protects both lines[1] and the subtraction, and the sign test
  // must precede the cast to size_t.
  if (lines.size() < 2 || !TryReadSchemeInteger(lines[1], skip) || skip < 0 ||
      static_cast<size_t>(skip) > lines.size() - 2)
    return {Unexpected(text)};
  const size_t countLine = 2 + static_cast<size_t>(skip);
  // A skip that reaches the end leaves no count line, which is tested before the subtraction below
  // can wrap. With 15 lines and a skip of 1, the count line is 3, 11 lines remain, and the count
  // may be at most 1.
  if (countLine >= lines.size() || !TryReadSchemeInteger(lines[countLine], count) || count < 0 ||
      static_cast<size_t>(count) > (lines.size() - countLine - 1) / kRecordLines)
    return {Unexpected(text)};
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const std::u16string* l = &lines[countLine + 1 + i * kRecordLines];
    TSchemeRecord r;
    // A record with an unreadable number is kept, with 0 as its number.
    if (!TryReadSchemeInteger(l[0], r.Number)) r.Number = 0;
    r.Caption = l[1];
    r.Column2 = l[2];
    r.Author = l[3];
    r.AuthorWeb = l[4];
    r.AuthorEmail = l[5];
    r.FileTypeWeb = l[6];
    r.FileName = l[7];
    r.Column4 = l[8];
    r.Column5 = l[9];
    r.Description = BuildDescription(r, l[10]);
    if (!IsSafeSchemeFileName(r.FileName, kind_)) {
      ++rejected_;  // a name that could reach outside the scheme folder is never offered
      continue;
    }
    // A file waiting for removal is still on disk and in the installed list, yet it has to show as
    // not installed. Both vectors are filled only here, past the rejection above, so their indexes
    // stay equal.
    status_.push_back(list_.IndexOfFile(r.FileName) >= 0 && !IsPending(r.FileName) ? TSchemeStatus::Installed
                                                                                   : TSchemeStatus::NotInstalled);
    records_.push_back(std::move(r));
  }
  return {};
}

bool TSchemeDownload::IsPending(const std::u16string& FileName) const {
  for (const std::u16string& p : pending_)
    if (p == FileName) return true;
  return false;
}

TSchemeSelection TSchemeDownload::Select(int32_t Index) const {
  TSchemeSelection s;
  if (Index < 0 || static_cast<size_t>(Index) >= records_.size()) return s;
  const TSchemeRecord& r = records_[static_cast<size_t>(Index)];
  s.Description = r.Description;
  switch (status_[static_cast<size_t>(Index)]) {
    case TSchemeStatus::Installed: {
      s.Update = true;
      const int32_t known = list_.IndexOfFile(r.FileName);
      // A scheme installed during this showing may be missing from the list until Hide rescans it,
      // so an unknown file counts as removable. A known one must be a user scheme.
      s.Uninstall = known < 0 || list_.IsUserScheme(known);
      break;
    }
    case TSchemeStatus::Updated: s.Uninstall = true; break;
    case TSchemeStatus::NotInstalled: s.Install = true; break;
  }
  return s;
}

std::u16string TSchemeDownload::TargetOf(const std::u16string& FileName, bool ForWriting) const {
  // The name is checked again here, so both writing and deleting pass this test whatever the
  // caller did.
  if (!IsSafeSchemeFileName(FileName, kind_)) return {};
  const std::u16string folder = list_.UserFolder();
  std::u16string resolvedFolder = plat::ExpandFileName(folder);
  while (resolvedFolder.size() > 1 && resolvedFolder.back() == u'/') resolvedFolder.pop_back();
  // The writer follows a link, which could point out of the folder: the resolved target must still be a child
  // of the folder. Removing takes the link itself, so there the bare name is enough.
  if (ForWriting) {
    const std::u16string target = plat::ExpandFileName(folder + FileName);
    // The part before the last slash must equal the folder: "/data/schemes/a.vqfns" gives
    // "/data/schemes", while a link leading to "/tmp/a.vqfns" gives "/tmp" and is refused. The
    // minimum of 1 keeps the "/" when the folder is the root.
    const size_t slash = target.rfind(u'/');
    if (slash == std::u16string::npos ||
        std::u16string_view(target).substr(0, std::max<size_t>(slash, 1)) != std::u16string_view(resolvedFolder))
      return {};
  }
  return folder + FileName;
}

TSchemeOutcome TSchemeDownload::Install(int32_t Index) {
  // An index out of range, -1 included, makes at() throw std::out_of_range.
  const TSchemeRecord& r = records_.at(static_cast<size_t>(Index));
  if (IsPending(r.FileName)) {
    // Taken back before the file was removed: nothing to download.
    std::erase(pending_, r.FileName);
    status_[static_cast<size_t>(Index)] = TSchemeStatus::Installed;
    return {};
  }
  return Download(Index, false);
}

TSchemeOutcome TSchemeDownload::Update(int32_t Index) { return Download(Index, true); }

// Shared by Install and Update, which differ in the address, the choice of encoding and the
// resulting status. Every failure returns a message before status or flags change.
TSchemeOutcome TSchemeDownload::Download(int32_t Index, bool IsUpdate) {
  const TSchemeRecord& r = records_.at(static_cast<size_t>(Index));
  const TSchemeFetchResult answer = fetch_(IsUpdate ? UpdateUrl(r.Number) : InstallUrl(r.Number));
  if (!answer.Ok) return {ConnectionMessage() + u"\r\n\r\n" + answer.Error};
  const std::u16string text = DecodeServerAnswer(answer.Body);
  const std::vector<std::u16string> lines = SplitSchemeLines(text);
  if (lines.empty()) return {NoAnswerMessage()};
  if (lines[0] == u"ERROR") return {JoinFrom(lines, 1)};
  if (lines[0] != HeaderOf(kind_)) return {Unexpected(text)};
  // Checked before any folder or file is created, so a scheme that does not load leaves the disk
  // as it was.
  try {
    CheckScheme(kind_, lines, r.FileName);
  } catch (const std::exception& e) {
    return {Unexpected(text) + u"\r\n\r\n" + ReasonOf(e)};
  }
  // Old formats are read as Windows-1252 by older programs; newer ones carry a byte-order mark.
  bool utf8 = true;
  // An install is written as UTF-8 with a mark whatever its version. An update is so written only
  // if its second line is a number of at least 5 for coloring or 2 for navigation; a missing or
  // unreadable version selects the 8-bit form.
  if (IsUpdate) {
    int32_t version = 0;
    const int32_t least = kind_ == TSchemeKind::Coloring ? 5 : 2;
    utf8 = lines.size() > 1 && TryReadSchemeInteger(lines[1], version) && version >= least;
  }
  std::string bytes = utf8 ? "\xEF\xBB\xBF" : "";
  for (const std::u16string& line : lines) {
    if (utf8) {
      bytes += plat::Utf16ToUtf8(line);
    } else {
      for (char16_t c : line) bytes += static_cast<char>(EncodeWin1252(c));
    }
    bytes += "\r\n";
  }
  try {
    const std::u16string folder = list_.UserFolder();
    // The folder is created first, so that it exists when TargetOf resolves the paths.
    plat::ForceFolders(folder);
    const std::u16string target = TargetOf(r.FileName, true);
    if (target.empty()) return {u"The scheme cannot be saved as " + folder + r.FileName + u"."};
    plat::SafeFileWriter writer(target);
    writer.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    writer.Commit();
  } catch (const std::exception& e) {
    return {u"The scheme could not be saved:\r\n\r\n" + ReasonOf(e)};
  }
  if (IsUpdate) {
    status_[static_cast<size_t>(Index)] = TSchemeStatus::Updated;
    updated_ = true;
  } else {
    status_[static_cast<size_t>(Index)] = TSchemeStatus::Installed;
    installed_ = true;
  }
  return {};
}

void TSchemeDownload::Uninstall(int32_t Index) {
  const TSchemeRecord& r = records_.at(static_cast<size_t>(Index));
  // Queued once only, so Hide does not try to remove the same file twice. Until Hide runs, Install
  // can take the entry back without a download.
  if (!IsPending(r.FileName)) pending_.push_back(r.FileName);
  status_[static_cast<size_t>(Index)] = TSchemeStatus::NotInstalled;
}

TSchemeOutcome TSchemeDownload::Hide() {
  TSchemeOutcome outcome;
  std::u16string failed;
  if (!pending_.empty()) {
    // Set even if a removal fails below, so the list is rescanned and shows what is really there.
    uninstalled_ = true;
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      const std::u16string target = TargetOf(*it, false);
      plat::TFileStatus status;
      bool isLink = false;
      const bool present = !target.empty() && plat::GetLinkStatus(target, status, isLink);
      // A file that is already gone counts as removed; a name for which TargetOf gives no path
      // counts as failed.
      if (target.empty() || (present && !plat::RemoveFile(target))) failed += u"\r\n" + list_.UserFolder() + *it;
    }
    // Failed names are dropped too: they are reported once and not tried again at the next Hide.
    pending_.clear();
  }
  if (!failed.empty()) outcome.Message = u"These scheme files could not be removed:" + failed;
  // Installs and updates reach the installed list through this rescan as well. The flags stay set
  // until the next Show.
  if (AnyChange()) list_.Rescan();
  return outcome;
}
