// Splitting a source path into its parts, expanding path placeholder templates, resolving relative results,
// and the digit-run walker of the results reader.
#include "model/PathExtract.h"

#include <limits>

#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

// Splits a path into drive, folders and file name, and expands templates in which words between
// percent signs stand for those parts. SetPath only stores the path; it is parsed once, when a
// part is first needed, into spans from which the getters and the word values are cut. Expansion
// scans the template from the right, collects values and edits, then builds the result from left
// to right and, if asked, resolves leading ".." levels. The same code serves UTF-16 and 8-bit
// templates. Scratch strings and edit lists belong to the object, so two threads must not expand
// through one object at once.
constexpr size_t npos = std::u16string_view::npos;

// Both slashes separate words in a template, whatever the form of the path; only Parse tells the
// two apart.
template <class C>
constexpr bool IsSep(C c) {
  return c == C('/') || c == C('\\');
}
template <class C>
constexpr char16_t Unit(C c) {
  // Where char is signed, a byte such as 0xE4 would widen to 0xFFE4; going through unsigned char
  // gives 0x00E4.
  if constexpr (sizeof(C) == 1)
    return static_cast<unsigned char>(c);
  else
    return c;
}
// Only a to z change, so the comparison of words does not depend on the locale.
constexpr char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

// Piece equals the upper-case ASCII Word in any letter case.
template <class C>
bool IsWord(std::basic_string_view<C> Piece, std::string_view Word) {
  if (Piece.size() != Word.size()) return false;
  for (size_t i = 0; i < Word.size(); ++i)
    if (UpperAscii(Unit(Piece[i])) != static_cast<char16_t>(Word[i])) return false;
  return true;
}
template <class C>
bool StartsWithWord(std::basic_string_view<C> Piece, std::string_view Word) {
  return Piece.size() >= Word.size() && IsWord(Piece.substr(0, Word.size()), Word);
}

// An optional sign and one or more decimal digits that fit a 32-bit integer.
template <class C>
bool ParseInt32(std::basic_string_view<C> S, int32_t& Value) {
  // A sign alone or an empty text is refused, and Value is written only on success.
  size_t i = 0;
  bool Negative = false;
  if (i < S.size() && (S[i] == C('+') || S[i] == C('-'))) Negative = S[i++] == C('-');
  if (i >= S.size()) return false;
  int64_t V = 0;
  for (; i < S.size(); ++i) {
    const char16_t c = Unit(S[i]);
    if (c < u'0' || c > u'9') return false;
    V = V * 10 + (c - u'0');
    // The test on each digit keeps V far from the 64-bit limit however long the text is. It lets
    // 2147483648 through because that is valid after a minus sign; without one, the last range
    // test refuses it.
    if (V > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (Negative) V = -V;
  if (V > std::numeric_limits<int32_t>::max()) return false;
  Value = static_cast<int32_t>(V);
  return true;
}

// What one placeholder word stands for.
enum class TWord : uint8_t {
  File,
  FileName,
  // For the name "a.tar.gz", NoExt is "a.tar", NoDot is "a", Ext is "gz" and LongExt is "tar.gz".
  NoExt,
  NoDot,
  // The name without its last extension if that is gz or bz2 in any letter case, otherwise the
  // whole name: "a.tar.gz" gives "a.tar", and "a.tar" stays as it is.
  NoGz,
  Ext,
  LongExt,
  Path,
  Drive,
  Folder,
  FolderN,
  FolderFromRight,
  PathN,
  PathFromRight
};
struct TWordRef {
  TWord Word;
  // Has a meaning only for the four numbered words; the others leave it as it was.
  int32_t N = 0;
};

template <class C>
bool MatchWord(std::basic_string_view<C> Piece, TWordRef& Ref) {
  static constexpr std::pair<std::string_view, TWord> kExact[] = {
      {"FILE", TWord::File},           {"FILENAME", TWord::FileName}, {"FILENAMENOEXT", TWord::NoExt},
      {"FILENAMENODOT", TWord::NoDot}, {"FILENAMENOGZ", TWord::NoGz}, {"FILEEXT", TWord::Ext},
      {"FILELONGEXT", TWord::LongExt}, {"PATH", TWord::Path},         {"DRIVE", TWord::Drive},
      {"FOLDER", TWord::Folder}};
  for (const auto& [Word, Kind] : kExact)
    if (IsWord(Piece, Word)) {
      Ref.Word = Kind;
      return true;
    }
  // Reads what follows the prefix: "FOLDER2" gives FolderN with 2, "FOLDER<2" gives
  // FolderFromRight with 2. Ref may already be changed when this returns false, so callers must
  // not use it then.
  auto Numbered = [&](size_t Prefix, TWord Plain, TWord FromRight) {
    std::basic_string_view<C> Rest = Piece.substr(Prefix);
    Ref.Word = Plain;
    if (!Rest.empty() && Rest[0] == C('<')) {
      Ref.Word = FromRight;
      Rest.remove_prefix(1);
    }
    return ParseInt32(Rest, Ref.N);
  };
  // The least sizes ask for one character after the word; plain "FOLDER" and "PATH" were matched
  // in the table above.
  if (Piece.size() >= 7 && StartsWithWord(Piece, "FOLDER")) return Numbered(6, TWord::FolderN, TWord::FolderFromRight);
  if (Piece.size() >= 5 && StartsWithWord(Piece, "PATH")) return Numbered(4, TWord::PathN, TWord::PathFromRight);
  return false;
}

// Walks the tokens of Template from its right end as the expansion does. For each token, Token(a, b) gets the
// positions of its two percent signs and returns true when the token was replaced (the scan goes on left of
// a), false when the opening sign may close another token (the scan goes on with b = a).
template <class C, class TToken>
void ScanTokens(std::basic_string_view<C> Template, TToken&& Token) {
  // In "50%_%FILE%" the signs stand at 2, 4 and 9. The pair 4 and 9 is tried first; once it is
  // replaced, the scan goes on with the sign at 2, which finds no partner and ends it.
  size_t b = Template.rfind(C('%'));
  while (b != npos && b > 0) {
    const size_t a = Template.rfind(C('%'), b - 1);
    if (a == npos) return;
    // The shortest words, FILE and PATH, have four letters, so a shorter stretch holds none; its
    // opening sign may still close a token further left.
    if (b - a - 1 < 4) {
      b = a;
      continue;
    }
    if (Token(a, b))
      b = a == 0 ? npos : Template.rfind(C('%'), a - 1);
    else
      b = a;
  }
}

// The stretch between two percent signs is made of placeholder words only.
template <class C>
bool AllWords(std::basic_string_view<C> Stretch) {
  const size_t ps = !Stretch.empty() && IsSep(Stretch.front()) ? 1 : 0;
  // The size test keeps a stretch that is a single separator from being counted as both leading
  // and trailing.
  const size_t pe = Stretch.size() > ps && IsSep(Stretch.back()) ? Stretch.size() - 1 : Stretch.size();
  if (pe < ps) return false;
  size_t s = ps;
  TWordRef Ref;
  // Runs through pe itself so that the last piece is tested too. An empty piece, as in
  // "FILE//PATH", is no word and fails the whole stretch.
  for (size_t i = ps; i <= pe; ++i)
    if (i == pe || IsSep(Stretch[i])) {
      if (!MatchWord(Stretch.substr(s, i - s), Ref)) return false;
      s = i + 1;
    }
  return true;
}

template <class C>
bool ContainsCore(std::basic_string_view<C> Template, bool ResolveRelative) {
  // Such a template changes when relative results are resolved, even if it has no percent sign.
  if (ResolveRelative && Template.size() >= 2 && Template[0] == C('.') && Template[1] == C('.')) return true;
  bool Found = false;
  ScanTokens(Template, [&](size_t a, size_t b) {
    if (!Found && AllWords(Template.substr(a + 1, b - a - 1))) Found = true;
    return Found;
  });
  return Found;
}

// A separator inside a value that the token's slash character replaces; in the Linux form a backslash is
// a name character and stays.
constexpr bool IsValueSlash(char16_t c, char16_t Slash, bool Linux) {
  // Slash is 0 when the token holds no separator; the value then keeps its own.
  return Slash != 0 && (c == u'/' || (c == u'\\' && !Linux));
}

// The 8-bit or the UTF-16 one of two scratch strings.
template <class C>
std::basic_string<C>& Buffer(std::string& Narrow, std::u16string& Wide) {
  if constexpr (sizeof(C) == 1)
    return Narrow;
  else
    return Wide;
}

bool IsAscii(std::u16string_view S) {
  for (char16_t c : S)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

// ---- Splitting.

void TPathExtracter::SetPath(std::u16string_view NewPath) {
  // Asking again with the same path keeps the spans, so one path can serve many templates for a
  // single parse.
  if (parsed_ && NewPath == path_) return;
  path_.assign(NewPath);
  parsed_ = false;
}

void TPathExtracter::Parse() {
  const std::u16string_view W = path_;
  const size_t n = W.size();
  const bool HasDriveLetter = n >= 2 && W[1] == u':' && UpperAscii(W[0]) >= u'A' && UpperAscii(W[0]) <= u'Z';
  // A path with neither a drive letter nor a leading backslash takes the Linux form, a bare
  // "a.txt" included.
  linux_ = !HasDriveLetter && !(n >= 1 && W[0] == u'\\');
  const char16_t Sep = linux_ ? u'/' : u'\\';
  size_t RootLength = 0;
  if (HasDriveLetter) {
    RootLength = 2;
  } else if (!linux_ && n >= 2 && W[1] == u'\\') {
    // For "\\server\share\x" the root ends at the backslash at 8, so "\\server" is the drive and
    // "share" the first folder. Without a further backslash the whole path is the root.
    const size_t k = W.find(u'\\', 2);
    RootLength = k == npos ? n : k;
  }
  drive_ = {0, static_cast<uint32_t>(RootLength)};
  size_t Pos = RootLength;
  if (Pos < n && W[Pos] == Sep) ++Pos;
  const size_t FolderStart = Pos;

  folderCount_ = 0;
  size_t LevelStart = Pos, LastSep = npos;
  size_t i = Pos;
  // Folders are numbered from 1. In "/a/b.zip::c/d.txt" they are "a", "b.zip" (an archive level)
  // and "c". Once kMaxPathFolders levels are stored the scan stops, and all that follows counts as
  // file name.
  while (i < n && folderCount_ < kMaxPathFolders) {
    const bool Archive = W[i] == u':' && i + 1 < n && W[i + 1] == u':';
    if (W[i] != Sep && !Archive) {
      ++i;
      continue;
    }
    ++folderCount_;
    folders_[folderCount_] = {static_cast<uint32_t>(LevelStart), static_cast<uint32_t>(i - LevelStart)};
    archiveLevel_[folderCount_] = Archive;
    LastSep = i;
    i += Archive ? 2 : 1;
    LevelStart = i;
  }

  // The file name is what follows the last separator; the folder path ends before that separator.
  const size_t FolderPathEnd = LastSep != npos ? LastSep : RootLength;
  folderPath_ = {0, static_cast<uint32_t>(FolderPathEnd)};
  // In "C:\x.txt" the folder path ends at 2 but the folders would start at 3; without this test
  // the unsigned length would wrap.
  folder_ = FolderPathEnd > FolderStart
                ? TSpan{static_cast<uint32_t>(FolderStart), static_cast<uint32_t>(FolderPathEnd - FolderStart)}
                : TSpan{};
  const uint32_t NameStart = static_cast<uint32_t>(LevelStart), NameLength = static_cast<uint32_t>(n - LevelStart);
  // These defaults hold for a name without a dot: every shortened name is the full name, and both
  // extensions are empty spans at its end.
  fileName_ = noExt_ = noDot_ = noGz_ = {NameStart, NameLength};
  ext_ = longExt_ = {NameStart + NameLength, 0};
  const std::u16string_view Name = W.substr(NameStart);
  const size_t d1 = Name.find(u'.');
  // A leading dot counts as well: ".profile" gives an empty NoExt and NoDot, and the extension
  // "profile".
  if (d1 != npos) {
    const size_t dn = Name.rfind(u'.');
    noDot_ = {NameStart, static_cast<uint32_t>(d1)};
    longExt_ = {static_cast<uint32_t>(NameStart + d1 + 1), static_cast<uint32_t>(NameLength - d1 - 1)};
    noExt_ = {NameStart, static_cast<uint32_t>(dn)};
    ext_ = {static_cast<uint32_t>(NameStart + dn + 1), static_cast<uint32_t>(NameLength - dn - 1)};
    const std::u16string_view Ext = View(ext_);
    if (IsWord(Ext, "GZ") || IsWord(Ext, "BZ2")) noGz_ = noExt_;
  }
  parsed_ = true;
}

// In this and the following getters the comma makes sure the path is parsed before a span or count
// is read.
std::u16string_view TPathExtracter::Drive() { return EnsureParsed(), View(drive_); }
std::u16string_view TPathExtracter::FolderPath() { return EnsureParsed(), View(folderPath_); }
std::u16string_view TPathExtracter::Folder() { return EnsureParsed(), View(folder_); }
std::u16string_view TPathExtracter::FileName() { return EnsureParsed(), View(fileName_); }
std::u16string_view TPathExtracter::FileNameNoExt() { return EnsureParsed(), View(noExt_); }
std::u16string_view TPathExtracter::FileNameNoDot() { return EnsureParsed(), View(noDot_); }
std::u16string_view TPathExtracter::FileNameNoGz() { return EnsureParsed(), View(noGz_); }
std::u16string_view TPathExtracter::FileExt() { return EnsureParsed(), View(ext_); }
std::u16string_view TPathExtracter::FileLongExt() { return EnsureParsed(), View(longExt_); }
int32_t TPathExtracter::FolderCount() { return EnsureParsed(), folderCount_; }
bool TPathExtracter::LinuxForm() { return EnsureParsed(), linux_; }

std::u16string_view TPathExtracter::Folders(int32_t K) {
  EnsureParsed();
  return K >= 1 && K <= folderCount_ ? View(folders_[K]) : std::u16string_view();
}

bool TPathExtracter::ArchiveLevel(int32_t K) {
  EnsureParsed();
  return K >= 1 && K <= folderCount_ && archiveLevel_[K];
}

// The folders lie in the path joined by exactly the separators of the joins ("::" after an archive level),
// so a run of folders is one view of the path.
std::u16string_view TPathExtracter::HeadPaths(int32_t K) {
  EnsureParsed();
  if (K < 1 || K > folderCount_) return {};
  // With the folders "a", "b.zip" and "c" of "/a/b.zip::c/d.txt", K = 2 gives "a/b.zip".
  return std::u16string_view(path_).substr(folders_[1].Start,
                                           folders_[K].Start + folders_[K].Length - folders_[1].Start);
}

std::u16string_view TPathExtracter::TailPaths(int32_t K) {
  EnsureParsed();
  if (K < 1 || K > folderCount_) return {};
  // Counts from the right: with three folders and K = 2 the run starts at folder 3 - 2 + 1 = 2,
  // which gives "b.zip::c" for the same path.
  const TSpan First = folders_[folderCount_ - K + 1], Last = folders_[folderCount_];
  return std::u16string_view(path_).substr(First.Start, Last.Start + Last.Length - First.Start);
}

// ---- Words and tokens.

template <class C>
bool TPathExtracter::WordValueT(std::basic_string_view<C> Piece, std::u16string_view& Value) {
  // Reads the spans directly, so the caller must have parsed the path. True means that Piece is a
  // word; its value may still be empty, for example for a folder number beyond the last.
  TWordRef Ref;
  if (!MatchWord(Piece, Ref)) return false;
  const int32_t FC = folderCount_, N = Ref.N;
  switch (Ref.Word) {
    case TWord::File: Value = path_; break;
    case TWord::FileName: Value = View(fileName_); break;
    case TWord::NoExt: Value = View(noExt_); break;
    case TWord::NoDot: Value = View(noDot_); break;
    case TWord::NoGz: Value = View(noGz_); break;
    case TWord::Ext: Value = View(ext_); break;
    case TWord::LongExt: Value = View(longExt_); break;
    case TWord::Path: Value = View(folderPath_); break;
    case TWord::Drive: Value = View(drive_); break;
    case TWord::Folder: Value = View(folder_); break;
    case TWord::FolderN: Value = Folders(N); break;
    case TWord::FolderFromRight: Value = N >= 1 && N <= FC ? Folders(FC - N + 1) : std::u16string_view(); break;
    case TWord::PathN:
    case TWord::PathFromRight: {
      // "PATH<n" is "PATHn" with the head and tail joins swapped.
      const bool Head = Ref.Word == TWord::PathN;
      // A positive number takes that many folders, at most all of them; a negative one leaves out
      // that many. With three folders, "PATH-1" gives the last two and "PATH<-1" the first two.
      // Zero, or leaving out all folders or more, gives an empty value.
      if (N >= 1)
        Value = Head ? HeadPaths(std::min(N, FC)) : TailPaths(std::min(N, FC));
      else if (N < 0 && N > -FC)
        Value = Head ? TailPaths(FC + N) : HeadPaths(FC + N);
      else
        Value = {};
      break;
    }
  }
  return true;
}

bool TPathExtracter::WordValue(std::u16string_view Piece, std::u16string_view& Value) {
  EnsureParsed();
  return WordValueT(Piece, Value);
}

bool TPathExtracter::ContainsPlaceholders(std::u16string_view Template, bool ResolveRelative) {
  return ContainsCore(Template, ResolveRelative);
}

bool TPathExtracter::ContainsPlaceholdersAnsi(std::string_view Template, bool ResolveRelative) {
  return ContainsCore(Template, ResolveRelative);
}

bool TPathExtracter::IsPlaceholder(std::u16string_view Text) {
  // "%FILE%", with six characters, is the shortest text that can pass.
  if (Text.size() <= 5 || Text.front() != u'%' || Text.back() != u'%') return false;
  // Every stretch between neighbouring percent signs, from the right.
  size_t b = Text.size() - 1;
  while (b > 0) {
    const size_t a = Text.rfind(u'%', b - 1);
    // The text between two tokens is tested like a token, so "%FILE%/%PATH%" fails on its "/",
    // while "%FILE%PATH%" passes.
    if (!AllWords(Text.substr(a + 1, b - a - 1))) return false;
    b = a;
  }
  return true;
}

// ---- Expanding.

template <class C, class TAppend>
void TPathExtracter::ExpandCore(std::basic_string_view<C> Template, bool ResolveRelative, std::basic_string<C>& Out,
                                TAppend&& AppendValue) {
  EnsureParsed();
  edits_.clear();
  std::basic_string<C>& Scratch = Buffer<C>(scratch8_, scratch16_);
  Scratch.clear();
  ScanTokens(Template, [&](size_t a, size_t b) {
    const std::basic_string_view<C> Stretch = Template.substr(a + 1, b - a - 1);
    const bool Leading = IsSep(Stretch.front()), Trailing = IsSep(Stretch.back());
    C Slash = 0;
    // The last separator in the token wins; it joins the values and replaces the separators inside
    // them.
    for (C c : Stretch)
      if (IsSep(c)) Slash = c;
    const size_t ps = Leading ? 1 : 0, pe = Trailing ? Stretch.size() - 1 : Stretch.size();
    // The pieces from the right; the first that is no word ends the token at the separator after it.
    values_.clear();
    bool Complete = pe >= ps;
    size_t Pos = pe, KeptEnd = 0;
    while (Complete) {
      size_t s = Pos;
      while (s > ps && !IsSep(Stretch[s - 1])) --s;
      std::u16string_view Value;
      if (!WordValueT(Stretch.substr(s, Pos - s), Value)) {
        Complete = false;
        // With the path "a.txt", "%x/FILE%" takes FILE and then fails on "x", which ends at 1 in
        // the stretch. KeptEnd is 2 and the edit starts at 0 + 1 + 2 = 3, so the result is
        // "%x/a.txt".
        KeptEnd = Pos + 1;  // through the separator after the piece
        break;
      }
      values_.push_back(Value);
      if (s == ps) break;
      Pos = s - 1;
    }
    // No word at the right end: the text stays as it is, and the opening sign may close another
    // token.
    if (values_.empty()) return false;
    const size_t ScratchStart = Scratch.size();
    bool Any = false;
    // The values were collected from the right, so walking them backwards restores the order of
    // the template.
    for (size_t i = values_.size(); i-- > 0;) {
      const std::u16string_view Value = values_[i];
      // An empty value drops out together with its separator: for "/a/b.txt",
      // "%FOLDER1/FOLDER2/FILENAME%" gives "a/b.txt" and not "a//b.txt".
      if (Value.empty()) continue;
      if (Any)
        Scratch.push_back(Slash);
      else if (Complete && Leading)
        Scratch.push_back(Stretch.front());
      Any = true;
      AppendValue(Value, Slash, Scratch);
    }
    // Outer separators appear only beside a value, so a token whose values are all empty leaves
    // nothing behind.
    if (Any && Trailing) Scratch.push_back(Stretch.back());
    const size_t Start = Complete ? a : a + 1 + KeptEnd;
    edits_.push_back({Start, b + 1, ScratchStart, Scratch.size()});
    return Complete;
  });
  // Template is still read below, so it must not be a view of Out.
  Out.clear();
  size_t From = 0;
  // The edits were recorded from right to left and do not overlap; taken backwards they let the
  // template be copied in one pass.
  for (size_t i = edits_.size(); i-- > 0;) {
    const TEdit& E = edits_[i];
    Out.append(Template.substr(From, E.Start - From));
    Out.append(Scratch, E.Scratch, E.ScratchEnd - E.Scratch);
    From = E.End;
  }
  Out.append(Template.substr(From));
  if (ResolveRelative) {
    std::basic_string<C>& Resolved = Buffer<C>(resolve8_, resolve16_);
    // ResolveCore clears its target before it has read all of the text, hence the second string
    // and the swap.
    ResolveCore<C>(Out, Resolved);
    Out.swap(Resolved);
  }
}

void TPathExtracter::ExpandTo(std::u16string_view Template, bool ResolveRelative, std::u16string& Out) {
  const bool Linux = (EnsureParsed(), linux_);
  ExpandCore(Template, ResolveRelative, Out, [Linux](std::u16string_view Value, char16_t Slash, std::u16string& To) {
    for (char16_t c : Value) To.push_back(IsValueSlash(c, Slash, Linux) ? Slash : c);
  });
}

std::u16string TPathExtracter::Expand(std::u16string_view Template, bool ResolveRelative) {
  std::u16string Out;
  ExpandTo(Template, ResolveRelative, Out);
  return Out;
}

void TPathExtracter::ExpandAnsiTo(std::string_view Template, bool ResolveRelative, std::string& Out) {
  const bool Linux = (EnsureParsed(), linux_);
  ExpandCore(Template, ResolveRelative, Out, [Linux](std::u16string_view Value, char Slash, std::string& To) {
    std::u16string Converted(Value);
    // Slashes are replaced before the conversion, while each is still a unit of its own; in a
    // multibyte encoding a later byte of a character can have the value of a backslash.
    for (char16_t& c : Converted)
      if (IsValueSlash(c, Slash, Linux)) c = static_cast<unsigned char>(Slash);
    AppendTextAsAnsi(Converted, To);
  });
}

std::string TPathExtracter::ExpandAnsi(std::string_view Template, bool ResolveRelative) {
  std::string Out;
  ExpandAnsiTo(Template, ResolveRelative, Out);
  return Out;
}

// ---- Relative results.

template <class C>
void TPathExtracter::ResolveCore(std::basic_string_view<C> Text, std::basic_string<C>& Out) {
  EnsureParsed();
  auto Append = [&Out](std::u16string_view Part) {
    if constexpr (sizeof(C) == 1)
      AppendTextAsAnsi(Part, Out);
    else
      Out.append(Part);
  };
  const C FormSep = linux_ ? C('/') : C('\\');
  size_t i = 0;
  int32_t Levels = 0;
  while (i + 1 < Text.size() && Text[i] == C('.') && Text[i + 1] == C('.')) {
    if (i + 2 == Text.size()) {
      ++Levels, i += 2;
      break;
    }
    // Two dots followed by anything but a separator, as in "..x", begin a name and are no level.
    if (!IsSep(Text[i + 2])) break;
    ++Levels, i += 3;
  }
  Out.clear();
  if (Levels > 0) {
    const std::basic_string_view<C> Rest = Text.substr(i);
    const bool AddSep = !Rest.empty() && !IsSep(Rest[0]);
    const C s = AddSep || Rest.empty() ? FormSep : Rest[0];
    Append(View(drive_));
    // For "/a/b/c.txt" and "../x.txt" there are two folders and one level, so "a" remains and the
    // result is "/a/x.txt". With as many levels as folders, or more, only the drive is kept:
    // "..\..\..\x" from "C:\a\b.txt" gives "C:\x".
    if (Levels < folderCount_) {
      Out.push_back(s);
      Append(HeadPaths(folderCount_ - Levels));
    }
    if (AddSep) Out.push_back(FormSep);
    Out.append(Rest);
  } else {
    Out.assign(Text);
  }
  // A result that starts with exactly one separator is rooted but names no drive, so "\x" becomes
  // "C:\x". Two separators already begin a network root and are left alone.
  if (!Out.empty() && IsSep(Out[0]) && !(Out.size() >= 2 && IsSep(Out[1])) && drive_.Length > 0) {
    std::basic_string<C> Drive;
    if constexpr (sizeof(C) == 1)
      AppendTextAsAnsi(View(drive_), Drive);
    else
      Drive = View(drive_);
    Out.insert(0, Drive);
  }
}

std::u16string TPathExtracter::ResolveRelative(std::u16string_view Text) {
  std::u16string Out;
  ResolveCore(Text, Out);
  return Out;
}

std::string TPathExtracter::ResolveRelativeAnsi(std::string_view Text) {
  std::string Out;
  ResolveCore(Text, Out);
  return Out;
}

// ---- Helpers.

void ForEachNumberInText(std::u16string_view Text, const std::function<void(int32_t)>& Callback) {
  size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] < u'0' || Text[i] > u'9') {
      ++i;
      continue;
    }
    int64_t V = 0;
    bool Fits = true;
    // Runs to the end of the digits even after the number stopped fitting, or its tail would be
    // read as another number. "12,4000000000,7" calls back with 12 and 7.
    for (; i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9'; ++i) {
      if (Fits) V = V * 10 + (Text[i] - u'0');
      if (V > std::numeric_limits<int32_t>::max()) Fits = false;
    }
    if (Fits) Callback(static_cast<int32_t>(V));
  }
}

void AppendTextAsAnsi(std::u16string_view Text, std::string& Out) {
  if (IsAscii(Text)) {
    for (char16_t c : Text) Out.push_back(static_cast<char>(c));
    return;
  }
  // Encoded into a string of its own, so that the text already in Out is kept whatever the encoder
  // does with its target.
  std::string Bytes;
  TVQEditorDataBigBuffer::CreateFromText(Text)->GetEncoded(AnsiDataFormat, Bytes);
  Out += Bytes;
}

std::string TextToAnsi(std::u16string_view Text) {
  std::string Out;
  AppendTextAsAnsi(Text, Out);
  return Out;
}
