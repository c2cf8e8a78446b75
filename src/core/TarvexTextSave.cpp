// The results as text and the lines set aside for it (see TarvexTextSave.h).
#include "core/TarvexTextSave.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "model/TarvexResultsMessages.h"
#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/straightwrite.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQMultiByteStrings.h"
#include "textbuffer/VQEditDataConvert.h"

namespace {

std::u16string HexOf(std::string_view Bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string Out;
  for (unsigned char B : Bytes) {
    if (!Out.empty()) Out += u' ';
    Out += kDigits[B >> 4];
    Out += kDigits[B & 15];
  }
  return Out;
}

// Line breaks inside a path or a context, which would split a result line, are shown as these symbols.
constexpr char16_t kLineFeedSymbol = u'\u2424';
constexpr char16_t kReturnSymbol = u'\u240D';

}  // namespace

// Text made part of one result line: CR LF and LF become the line-feed symbol, a lone CR the return symbol.
std::u16string VisibleLineBreaks(std::u16string_view Text) {
  if (std::none_of(Text.begin(), Text.end(), [](char16_t C) { return C == u'\r' || C == u'\n'; }))
    return std::u16string(Text);
  std::u16string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') continue;
    Out += Text[I] == u'\n' ? kLineFeedSymbol : Text[I] == u'\r' ? kReturnSymbol : Text[I];
  }
  return Out;
}

namespace {

// A context's text without the line break that ends it; breaks inside it made visible.
std::u16string ContextLine(const TResultsContext& C, bool Binary) {
  std::u16string Text = Binary || C.Text.empty() ? (C.Bytes.empty() ? C.Text : HexOf(C.Bytes)) : C.Text;
  while (!Text.empty() && (Text.back() == u'\n' || Text.back() == u'\r')) Text.pop_back();
  return VisibleLineBreaks(Text);
}

bool IsHighSurrogate(char16_t U) { return U >= 0xD800 && U <= 0xDBFF; }

// True when U is a low surrogate standing alone: a file name's byte that is not part of valid UTF-8.
bool IsNameByte(char16_t U, char16_t Previous) { return U >= 0xDC80 && U <= 0xDCFF && !IsHighSurrogate(Previous); }

// True when Format writes ASCII as its own bytes and its encoder holds nothing after any unit but a high surrogate:
// UTF-8, and the tables of one byte per character that keep ASCII (each checked). Text in such a format may be
// encoded a line at a time, each line ending in the state it began, and the bytes are those of the whole text.
bool EncodesLineByLine(TVQEditDataFormat Format) {
  if (Format == dfUtf8) return true;
  if (!SingleByteDataFormats.Contains(Format) || !AsciiCompatibleDataFormats.Contains(Format) ||
      IsMultiByteDataFormat(Format) || IndicDataFormats.Contains(Format) || Format == dfViqr || Format == dfVni)
    return false;
  const TSingleByteEncoder Encode = SingleByteEncoderOf(Format);
  if (!Encode) return false;
  for (char16_t C = 0; C < 0x80; ++C)
    if (Encode(C) != C) return false;
  return true;
}

}  // namespace

// Text in data format Format, given a piece at a time; a file name's bytes that are not UTF-8 (lone surrogates
// U+DC80..U+DCFF) are written as those bytes, so that a saved path names the file that exists.
class TTextEncoding {
 public:
  explicit TTextEncoding(TVQEditDataFormat Format)
      : encoder_(Format), step_(static_cast<size_t>(encoder_.MaxStepBytes())), asciiAsIs_(EncodesLineByLine(Format)) {}
  void Put(std::u16string_view Text, std::string& Bytes) {
    Bytes.reserve(Bytes.size() + Text.size());
    for (size_t I = 0; I < Text.size();) {
      // UTF-8 and the tables that keep ASCII write it as its own bytes: a run of it is copied, unless the encoder
      // holds a high surrogate that the run's first unit must follow.
      if (asciiAsIs_ && Text[I] < 0x80 && !IsHighSurrogate(previous_)) {
        // The run's end is looked for eight units at a time (a unit is ASCII when its bits above 7 are clear),
        // then unit by unit in the last block; the copy narrows from pointers, with no check per unit.
        size_t End = I;
        for (uint64_t Block[2]; End + 8 <= Text.size(); End += 8) {
          std::memcpy(Block, Text.data() + End, sizeof Block);
          if ((Block[0] | Block[1]) & 0xFF80FF80FF80FF80u) break;
        }
        while (End < Text.size() && Text[End] < 0x80) ++End;
        const size_t At = Bytes.size();
        Bytes.resize(At + (End - I));
        char* Out = Bytes.data() + At;
        const char16_t* In = Text.data() + I;
        for (size_t K = 0; K < End - I; ++K) Out[K] = static_cast<char>(In[K]);
        previous_ = Text[End - 1];
        I = End;
        continue;
      }
      const char16_t C = Text[I++];
      if (IsNameByte(C, previous_))
        Bytes += static_cast<char>(C - 0xDC00);
      else
        Bytes.append(reinterpret_cast<const char*>(step_.data()), encoder_.Put(C, step_.data()));
      previous_ = C;
    }
  }
  // ASCII text, as Put would write it.
  void PutAscii(std::string_view Ascii, std::string& Bytes) {
    if (Ascii.empty()) return;
    if (!asciiAsIs_ || IsHighSurrogate(previous_)) {
      for (const char C : Ascii) {
        const char16_t U = static_cast<unsigned char>(C);
        Put({&U, 1}, Bytes);
      }
      return;
    }
    Bytes.append(Ascii);
    previous_ = static_cast<char16_t>(Ascii.back());
  }
  // Text that Put wrote before from the state at a line's start (Encoded), again: for a line by line format, at
  // a line's start, and when the text (Last its last unit) does not end in a high surrogate.
  void PutAgain(std::string_view Encoded, char16_t Last, std::string& Bytes) {
    Bytes.append(Encoded);
    previous_ = Last;
  }
  // What the encoding still owes at the end of the text.
  void Finish(std::string& Bytes) {
    Bytes.append(reinterpret_cast<const char*>(step_.data()), encoder_.Finish(step_.data()));
  }

 private:
  TVQFormatEncoder encoder_;
  std::vector<uint8_t> step_;
  const bool asciiAsIs_;
  char16_t previous_ = 0;
};

namespace {

std::string EncodeText(std::u16string_view Text, TVQEditDataFormat Format) {
  TTextEncoding Encoding(Format);
  std::string Bytes;
  Encoding.Put(Text, Bytes);
  Encoding.Finish(Bytes);
  return Bytes;
}

// A terminal, a pipe or a descriptor's name: nothing to replace, the text goes straight in, in order and
// without seeking, which a pipe or a terminal cannot do.
bool WritesStraight(const std::u16string& FileName) { return plat::WritesStraightTo(FileName); }

}  // namespace

void WriteEncoded(const std::u16string& FileName, std::u16string_view Text, TVQEditDataFormat Format) {
  const std::string Bytes = EncodeText(Text, Format);
  if (WritesStraight(FileName)) {
    plat::WriteStraight(FileName, Bytes);
    return;
  }
  plat::SafeFileWriter Out(FileName, plat::TLinkAtName::FollowOwn);
  Out.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Out.Commit();
}

namespace {

// The order of the files' paths, unit by unit as their strings compare. Paths below one folder share a long
// start: it is passed over four units at a time, where most of the sort of a large save went.
bool PathBefore(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i + 4 <= n && std::memcmp(a.data() + i, b.data() + i, 4 * sizeof(char16_t)) == 0) i += 4;
  for (; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return a.size() < b.size();
}
bool FilePathBefore(const TResultsFileSource* A, const TResultsFileSource* B) {
  return PathBefore(A->FileName, B->FileName);
}

}  // namespace

// Sorts Files by path, equal paths in the order they came: the same order std::stable_sort gives. Found files
// arrive in long runs already in path order (a folder's names, one folder after another), so the runs are found
// in one pass and merged pairwise, each merge taking from the earlier run on a tie; a list already in order costs
// that one pass and no comparison of the sort.
void SortFilesByPath(std::vector<const TResultsFileSource*>& Files) {
  std::vector<size_t> Ends;  // where each run in order ends
  for (size_t I = 1; I < Files.size(); ++I)
    if (FilePathBefore(Files[I], Files[I - 1])) Ends.push_back(I);
  if (Ends.empty()) return;
  Ends.push_back(Files.size());
  std::vector<const TResultsFileSource*> Other(Files.size());
  while (Ends.size() > 1) {
    std::vector<size_t> Merged;
    size_t Begin = 0;
    for (size_t I = 0; I < Ends.size(); I += 2) {
      const size_t End = I + 1 < Ends.size() ? Ends[I + 1] : Ends[I];
      std::merge(Files.begin() + Begin, Files.begin() + Ends[I], Files.begin() + Ends[I], Files.begin() + End,
                 Other.begin() + Begin, FilePathBefore);
      Merged.push_back(End);
      Begin = End;
    }
    Files.swap(Other);
    Ends.swap(Merged);
  }
}

namespace {

// The digits of N followed by a colon, after the colon that ends a line's path: what numbers a result line.
std::string_view NumberBetweenColons(int32_t N, char (&Buffer)[16]) {
  Buffer[0] = ':';
  char* End = std::to_chars(Buffer + 1, Buffer + sizeof Buffer - 1, N).ptr;
  *End++ = ':';
  return {Buffer, static_cast<size_t>(End - Buffer)};
}

// The records that print anything (an error, a match, the file as found, lines set aside), in path order. Results
// that keep a record of every searched file (read from a document, say) hold many that print nothing: they are
// left out before the sort.
std::vector<const TResultsFileSource*> FilesInPathOrder(const TTarvexResults& Results,
                                                        const TSpilledResultsText* Spilled = nullptr) {
  std::vector<const TResultsFileSource*> Files;
  for (const TResultsFileSource* F : Results.SourceFiles)
    if (F->ErrorType != tveNone || F->Matched || !F->Matches.empty() || (Spilled && Spilled->Holds(F)))
      Files.push_back(F);
  SortFilesByPath(Files);
  return Files;
}

}  // namespace

TSpilledResultsText::TSpilledResultsText(TVQEditDataFormat Format, const std::u16string& SaveFolder) {
  if (!EncodesLineByLine(Format)) return;
  encoding_ = std::make_unique<TTextEncoding>(Format);
  saveFolder_ = SaveFolder;
}

TSpilledResultsText::~TSpilledResultsText() = default;

// The folder of the file a save to FileName replaces (the end of its chain of links), where its lines may be set
// aside; empty when the save is written straight in or the chain cannot be followed.
std::u16string SaveFolderOf(const std::u16string& FileName) {
  if (WritesStraight(FileName)) return {};
  try {
    return plat::FileNameToUnicode(plat::FolderOf(plat::ResolveOwnLinkChain(plat::UnicodeToFileName(FileName))));
  } catch (const Exception&) {
    return {};
  }
}

// After "PATH: N" on the line of a file whose matches were all dropped.
constexpr char16_t kMatchesNotKept[] = u" matches counted, none kept: the results stopped keeping matches";

namespace {

// The lines of F's matches from First to before Stop; Path is F's path as the lines show it.
void AppendMatchLines(const TResultsFileSource& F, const std::u16string& Path, size_t First, size_t Stop,
                      std::u16string& Out, const TTextFlush& Flush) {
  char Number[16];
  for (size_t I = First; I < Stop; ++I) {
    const auto& M = F.Matches[I];
    Flush.Check(Out);
    Out += Path;
    if (M->FirstContext && M->ContextNumber > 0)
      for (const char C : NumberBetweenColons(M->ContextNumber, Number)) Out += static_cast<char16_t>(C);
    else
      Out += u':';
    if (M->FirstContext)
      Out += ContextLine(*M->FirstContext, F.Binary);
    else
      Out += VisibleLineBreaks(M->Text.empty() && !M->Bytes.empty() ? HexOf(M->Bytes) : M->Text);
    Out += u'\n';
  }
}

void AppendErrorLine(const TTarvexResults& Results, const TResultsFileSource& F, const std::u16string& Path,
                     std::u16string& Out) {
  if (F.ErrorType != tveNone)
    Out += Path + u": error: " + FileErrorMessage(F, Results.ActionType, Results.TargetType) + u'\n';
}

// A file's path as its lines show it, encoded at its first line and then copied: every line starts in the same state.
class TEncodedPath {
 public:
  explicit TEncodedPath(const std::u16string& FileName) : visible_(VisibleLineBreaks(FileName)) {}
  const std::u16string& Visible() const { return visible_; }
  // The path at the start of a line, in Encoding (a line by line one).
  void Put(TTextEncoding& Encoding, std::string& Out) {
    if (!bytes_.empty()) {
      Encoding.PutAgain(bytes_, visible_.back(), Out);
      return;
    }
    const size_t At = Out.size();
    Encoding.Put(visible_, Out);
    // A path ending in a high surrogate leaves it with the encoder, for the colon after it: no copy then.
    if (!visible_.empty() && !IsHighSurrogate(visible_.back())) bytes_.assign(Out, At);
  }

 private:
  std::u16string visible_;
  std::string bytes_;
};

// A context's line (see ContextLine) in Encoding, straight from its text where it has no line break inside; the
// last unit put (0 when the line is empty).
char16_t PutContextLine(const TResultsContext& C, bool Binary, TTextEncoding& Encoding, std::string& Out) {
  std::u16string_view Text = C.Text;
  while (!Text.empty() && (Text.back() == u'\n' || Text.back() == u'\r')) Text.remove_suffix(1);
  if (Binary || C.Text.empty() ||
      std::any_of(Text.begin(), Text.end(), [](char16_t U) { return U == u'\r' || U == u'\n'; })) {
    const std::u16string Line = ContextLine(C, Binary);
    Encoding.Put(Line, Out);
    return Line.empty() ? 0 : Line.back();
  }
  Encoding.Put(Text, Out);
  return Text.empty() ? 0 : Text.back();
}

// The context line of the last match written, encoded: the matches on one line follow one another, and each
// shows the whole line again. Every line is put after a colon, so its bytes are the same each time; a line ending
// in a high surrogate leaves it with the encoder for the line break after it, and is encoded each time.
class TEncodedContextLine {
 public:
  void Put(const TResultsContext& C, bool Binary, TTextEncoding& Encoding, std::string& Out) {
    if (&C == context_) {
      Encoding.PutAgain(bytes_, last_, Out);
      return;
    }
    context_ = nullptr;
    const size_t At = Out.size();
    last_ = PutContextLine(C, Binary, Encoding, Out);
    if (last_ == 0 || IsHighSurrogate(last_)) return;
    bytes_.assign(Out, At);
    context_ = &C;
  }

 private:
  const TResultsContext* context_ = nullptr;  // the line whose bytes are kept
  std::string bytes_;
  char16_t last_ = 0;
};

// The lines of AppendMatchLines made in Encoding (a line by line one), their bytes appended to Out.
void AppendMatchBytes(const TResultsFileSource& F, TEncodedPath& Path, size_t First, size_t Stop,
                      TTextEncoding& Encoding, std::string& Out, const TBytesFlush& Flush) {
  char Number[16];
  TEncodedContextLine Line;
  for (size_t I = First; I < Stop; ++I) {
    const auto& M = F.Matches[I];
    Flush.Check(Out);
    Path.Put(Encoding, Out);
    Encoding.PutAscii(M->FirstContext && M->ContextNumber > 0 ? NumberBetweenColons(M->ContextNumber, Number) : ":",
                      Out);
    if (M->FirstContext)
      Line.Put(*M->FirstContext, F.Binary, Encoding, Out);
    else
      Encoding.Put(VisibleLineBreaks(M->Text.empty() && !M->Bytes.empty() ? HexOf(M->Bytes) : M->Text), Out);
    Encoding.PutAscii("\n", Out);
  }
}

void AppendErrorBytes(const TTarvexResults& Results, const TResultsFileSource& F, const TEncodedPath& Path,
                      TTextEncoding& Encoding, std::string& Out) {
  std::u16string Line;
  AppendErrorLine(Results, F, Path.Visible(), Line);
  Encoding.Put(Line, Out);
}

// One file's lines of ResultsAsText, appended to Out. A file without kept matches decides its line by the state
// of the results as they are now: the save makes it at the end. Parts, when given, appends the lines of the
// matches set aside while the file was searched: they follow the error and precede the matches the record holds.
void AppendFileText(const TTarvexResults& Results, const TResultsFileSource& F, std::u16string& Out,
                    const TTextFlush& Flush = {}, const std::function<void(std::u16string&)>& Parts = {}) {
  const std::u16string Path = VisibleLineBreaks(F.FileName);
  AppendErrorLine(Results, F, Path, Out);
  if (Parts) {
    Parts(Out);
  } else if (F.Matches.empty()) {
    // A file whose every match was dropped by the memory budget says so: a bare path would read as a file
    // found without matches to show.
    if (Results.TooManyMatches && F.MatchCount() > 0)
      Out += Path + u": " + plat::Utf8ToUtf16(std::to_string(F.MatchCount())) + kMatchesNotKept + u'\n';
    else if (F.Matched)
      Out.append(Path).push_back(u'\n');
    return;
  }
  AppendMatchLines(F, Path, 0, F.Matches.size(), Out, Flush);
}

// The text of ResultsAsText, handed to Flush whenever it holds FlushAt characters or more (whole lines) and at
// its end: a large save never holds the whole text at once. Lines that Spilled set aside in the save's bytes go to
// Copy, in their place among the text.
void EmitResultsText(const TTarvexResults& Results, const std::vector<std::u16string>& Warnings, size_t FlushAt,
                     const std::function<void(std::u16string&)>& Flush, const TSpilledResultsText* Spilled = nullptr,
                     const TCopyAside* Copy = nullptr) {
  const TTextFlush InFile{FlushAt, &Flush, Copy};
  std::u16string Out;
  // The records left merge with the files whose records went, in the order of their paths.
  const std::vector<const TResultsFileSource*> Files = FilesInPathOrder(Results, Spilled);
  const std::vector<size_t> Gone = Spilled ? Spilled->GoneInPathOrder() : std::vector<size_t>{};
  for (size_t I = 0, G = 0; I < Files.size() || G < Gone.size();) {
    InFile.Check(Out);
    if (G < Gone.size() && (I == Files.size() || Spilled->GoneBefore(Gone[G], Results, *Files[I]))) {
      Spilled->AppendGone(Gone[G++], Out, InFile);
      continue;
    }
    const TResultsFileSource* F = Files[I++];
    if (!Spilled || !Spilled->AppendTo(Results, F, Out, InFile)) AppendFileText(Results, *F, Out, InFile);
  }
  // What concerns the run as a whole follows the files, on lines without a path.
  for (int32_t I = 0; I < Results.ErrorCount(); ++I)
    Out += u"error: " + RunErrorMessage(Results.GetErrorType(I), Results.GetErrorText(I)) + u'\n';
  for (const std::u16string& W : Warnings) Out += u"warning: " + W + u'\n';
  if (const std::u16string TooMany = TooManyMatchesMessage(Results); !TooMany.empty())
    Out += u"warning: " + TooMany + u'\n';
  Flush(Out);
}

// Characters of text a save encodes and writes at a time.
constexpr size_t kSaveChunkChars = size_t(1) << 16;

}  // namespace

template <typename TString>
TSpilledResultsText::TPiece TSpilledResultsText::Write(
    const std::function<void(TString& Text, const TFlushAt<TString>& Flush)>& Make) {
  if (!file_)
    file_ = saveFolder_.empty() ? std::make_unique<plat::TUnnamedTempFile>()
                                : std::make_unique<plat::TUnnamedTempFile>(saveFolder_);
  // Written as made, a chunk at a time: the chunks follow one another in the file (every write is made under the
  // results' write lock).
  TPiece Piece{-1, 0};
  const std::function<void(TString&)> Put = [&](TString& Text) {
    const int64_t At = file_->Append(Text.data(), Text.size() * sizeof(typename TString::value_type));
    if (Piece.Offset < 0) Piece.Offset = At;
    Piece.Units += Text.size();
  };
  TString Text;
  Make(Text, TFlushAt<TString>{kSaveChunkChars * sizeof(char16_t) / sizeof(typename TString::value_type), &Put});
  Put(Text);
  return Piece;
}

TSpilledResultsText::TPiece TSpilledResultsText::WritePart(const TResultsFileSource& File, size_t Count) {
  if (encoding_)
    return Write<std::string>([&](std::string& Bytes, const TBytesFlush& Flush) {
      TEncodedPath Path(File.FileName);
      AppendMatchBytes(File, Path, 0, Count, *encoding_, Bytes, Flush);
    });
  const std::u16string Path = VisibleLineBreaks(File.FileName);
  return Write<std::u16string>(
      [&](std::u16string& Text, const TTextFlush& Flush) { AppendMatchLines(File, Path, 0, Count, Text, Flush); });
}

TSpilledResultsText::TText TSpilledResultsText::WriteFile(const TTarvexResults& Results,
                                                          const TResultsFileSource& File) {
  const auto Parts = parts_.find(&File);
  if (encoding_) {
    // The error line and the lines of the matches held: whole, or after the parts taken before.
    TEncodedPath Path(File.FileName);
    TText Lines{Write<std::string>([&](std::string& Bytes, const TBytesFlush& Flush) {
      AppendErrorBytes(Results, File, Path, *encoding_, Bytes);
      if (Parts == parts_.end()) AppendMatchBytes(File, Path, 0, File.Matches.size(), *encoding_, Bytes, Flush);
    })};
    if (Parts == parts_.end()) return Lines;
    std::vector<TPiece> Stretches = Parts->second;
    Stretches.push_back(Write<std::string>([&](std::string& Bytes, const TBytesFlush& Flush) {
      AppendMatchBytes(File, Path, 0, File.Matches.size(), *encoding_, Bytes, Flush);
    }));
    partLists_.push_back(std::move(Stretches));
    Lines.Parts = static_cast<int32_t>(partLists_.size() - 1);
    return Lines;
  }
  if (Parts == parts_.end())
    return {Write<std::u16string>(
        [&](std::u16string& Text, const TTextFlush& Flush) { AppendFileText(Results, File, Text, Flush); })};
  const std::u16string Path = VisibleLineBreaks(File.FileName);
  TText Lines{Write<std::u16string>(
      [&](std::u16string& Text, const TTextFlush&) { AppendErrorLine(Results, File, Path, Text); })};
  std::vector<TPiece> Stretches = Parts->second;
  Stretches.push_back(Write<std::u16string>([&](std::u16string& Text, const TTextFlush& Flush) {
    AppendMatchLines(File, Path, 0, File.Matches.size(), Text, Flush);
  }));
  partLists_.push_back(std::move(Stretches));
  Lines.Parts = static_cast<int32_t>(partLists_.size() - 1);
  return Lines;
}

void TSpilledResultsText::Take(TTarvexResults& Results, TResultsFileSource& File) noexcept {
  // Targets and unique entries point at matches: a record that has them keeps its matches.
  if (failed_ || (File.Matches.empty() && !parts_.contains(&File)) || File.TargetFile || !File.UniqueMatches.empty())
    return;
  for (const auto& M : File.Matches)
    if (M->Target) return;
  bool Goes = false;
  try {
    const TText Lines = WriteFile(Results, File);
    Goes = File.ErrorType == tveNone && File.FileName.size() <= UINT32_MAX;
    if (Goes) {
      const char16_t* Path = KeepPath(File.FileName);
      // The record is the last one added: the records before it are all that the results hold.
      gone_.push_back({Lines, Path, static_cast<uint32_t>(File.FileName.size()), Results.SourceFiles.Count() - 1});
    } else {
      pieces_.emplace(&File, Lines);
    }
  } catch (...) {
    // No room for the text (a full disk, no temporary folder): this record and all that follow keep their matches,
    // and the save makes their lines as it would have without the temporary file.
    failed_ = true;
    return;
  }
  parts_.erase(&File);
  if (Goes)
    Results.LetGoSourceFile(&File);
  else
    File.DropMatchesAndContexts();
}

bool TSpilledResultsText::TakePart(const TResultsFileSource& File, size_t Count) noexcept {
  if (failed_) return false;
  try {
    const TPiece Lines = WritePart(File, Count);
    parts_[&File].push_back(Lines);
  } catch (...) {
    // As in Take: the worker keeps this file's matches, and the save makes their lines after the parts taken.
    failed_ = true;
    return false;
  }
  return true;
}

const char16_t* TSpilledResultsText::KeepPath(std::u16string_view Path) {
  if (!blockAt_ || Path.size() > blockFree_) {
    const size_t Units = std::max(Path.size(), kPathBlockUnits);
    pathBlocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(Units));
    blockAt_ = pathBlocks_.back().get();
    blockFree_ = Units;
  }
  char16_t* At = blockAt_;
  std::copy(Path.begin(), Path.end(), At);
  blockAt_ += Path.size();
  blockFree_ -= Path.size();
  return At;
}

void TSpilledResultsText::Read(const TPiece& Piece, std::u16string& Out, const TTextFlush& Flush) const {
  if (encoding_) {
    // Bytes of the save: the text before them goes first, then they are copied as they are.
    if (Piece.Units == 0) return;
    (*Flush.Flush)(Out);
    Out.clear();
    (*Flush.Copy)(*file_, Piece.Offset, static_cast<int64_t>(Piece.Units));
    return;
  }
  int64_t Offset = Piece.Offset;
  size_t Left = Piece.Units;
  while (Left > 0) {
    // A piece may end between the two units of a character: the encoder carries the first to the next piece.
    const size_t Units = Flush.Flush ? std::min(Left, std::max<size_t>(Flush.At, 1)) : Left;
    const size_t At = Out.size();
    Out.resize(At + Units);
    file_->Read(Offset, Out.data() + At, Units * sizeof(char16_t));
    Offset += static_cast<int64_t>(Units * sizeof(char16_t));
    Left -= Units;
    Flush.Check(Out);
  }
}

void TSpilledResultsText::Read(const TText& Text, std::u16string& Out, const TTextFlush& Flush) const {
  Read(Text.Head, Out, Flush);
  if (Text.Parts >= 0) ReadParts(partLists_[static_cast<size_t>(Text.Parts)], Out, Flush);
}

void TSpilledResultsText::ReadParts(const std::vector<TPiece>& Parts, std::u16string& Out,
                                    const TTextFlush& Flush) const {
  for (const TPiece& Piece : Parts) Read(Piece, Out, Flush);
}

bool TSpilledResultsText::AppendTo(const TTarvexResults& Results, const TResultsFileSource* File, std::u16string& Out,
                                   const TTextFlush& Flush) const {
  if (const auto It = pieces_.find(File); It != pieces_.end()) {
    Read(It->second, Out, Flush);
    return true;
  }
  const auto Parts = parts_.find(File);
  if (Parts == parts_.end()) return false;
  AppendFileText(Results, *File, Out, Flush, [&](std::u16string& Text) { ReadParts(Parts->second, Text, Flush); });
  return true;
}

std::vector<size_t> TSpilledResultsText::GoneInPathOrder() const {
  std::vector<size_t> Order(gone_.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  std::stable_sort(Order.begin(), Order.end(),
                   [this](size_t A, size_t B) { return PathBefore(PathOf(gone_[A]), PathOf(gone_[B])); });
  return Order;
}

bool TSpilledResultsText::GoneBefore(size_t Gone, const TTarvexResults& Results, const TResultsFileSource& File) const {
  const TGone& G = gone_[Gone];
  if (PathBefore(PathOf(G), File.FileName)) return true;
  if (PathBefore(File.FileName, PathOf(G))) return false;
  // Equal paths (rare): the record was added before the gone file when fewer records preceded it.
  return Results.SourceFiles.IndexOf(&File) >= G.RecordsBefore;
}

std::u16string ResultsAsText(const TTarvexResults& Results, const std::vector<std::u16string>& Warnings) {
  std::u16string Text;
  EmitResultsText(Results, Warnings, std::u16string::npos, [&](std::u16string& Out) { Text = std::move(Out); });
  return Text;
}

namespace {

// Bytes of text held after the set-aside file's while the save may still take that file as its own; past this the
// save copies it instead.
constexpr size_t kAdoptTailBytes = size_t(4) << 20;

// Where a text save's bytes go as they are made. A regular file is written through the safe writer; the rename stays
// unflushed: a crash may leave the file the name held before, whole, but never a part of either (the results can be
// made again). A terminal, a pipe or a device gets each piece as it comes, in order. Lines set aside in the save's
// bytes are copied into their place, in the kernel where it can; a save that is the whole set-aside file from its
// start, in order, with nothing before it, takes that file as its own instead (the text after it appended), when
// the file was made beside the save.
class TTextSaveOutput {
 public:
  explicit TTextSaveOutput(const std::u16string& FileName) {
    if (WritesStraight(FileName)) {
      straight_ = std::make_unique<plat::TStraightWriter>(FileName);
      return;
    }
    writer_ = std::make_unique<plat::SafeFileWriter>(FileName, plat::TLinkAtName::FollowOwn);
    writer_->LeaveFolderUnflushed();
    adopting_ = true;
  }
  // Writes Bytes (then cleared) after what came before.
  void Write(std::string& Bytes) {
    if (Bytes.empty()) return;
    if (adopting_ && taken_ > 0 && tail_.size() + Bytes.size() <= kAdoptTailBytes) {
      tail_ += Bytes;
    } else {
      // Text before the set-aside file's, or too much after it: the save is one of its own.
      if (adopting_) StopAdopting();
      Put(Bytes.data(), Bytes.size());
    }
    Bytes.clear();
  }
  // Writes Size bytes of File from Offset after what came before.
  void Copy(plat::TUnnamedTempFile& File, int64_t Offset, int64_t Size) {
    if (adopting_ && File.InFolderAsked() && (!aside_ || aside_ == &File) && tail_.empty() && Offset == taken_) {
      aside_ = &File;
      taken_ += Size;
      return;
    }
    if (adopting_) StopAdopting();
    CopyOut(File, Offset, Size);
  }
  // Puts the save in place.
  void Commit() {
    if (adopting_ && aside_ && taken_ == aside_->Size() && aside_->GiveTo(*writer_)) {
      adopting_ = false;
      Put(tail_.data(), tail_.size());
    }
    if (adopting_) StopAdopting();
    if (straight_) {
      straight_->Close();
      return;
    }
    writer_->Commit();
  }

 private:
  void Put(const char* Data, size_t Size) {
    if (straight_)
      straight_->Write({Data, Size});
    else
      writer_->WriteBuffer(Data, static_cast<int64_t>(Size));
  }
  void CopyOut(plat::TUnnamedTempFile& File, int64_t Offset, int64_t Size) {
    if (writer_) {
      File.CopyTo(*writer_, Offset, Size);
      return;
    }
    // A pipe cannot take a copy at an offset: the bytes go through a buffer, a piece at a time.
    constexpr int64_t kPiece = int64_t{1} << 20;
    buffer_.resize(static_cast<size_t>(std::min(Size, kPiece)));
    for (int64_t Done = 0; Done < Size;) {
      const size_t Now = static_cast<size_t>(std::min(Size - Done, kPiece));
      File.Read(Offset + Done, buffer_.data(), Now);
      straight_->Write({buffer_.data(), Now});
      Done += static_cast<int64_t>(Now);
    }
  }
  // The save is not the set-aside file: what it took of it so far is copied, then the text held after it.
  void StopAdopting() {
    adopting_ = false;
    if (aside_) CopyOut(*aside_, 0, taken_);
    Put(tail_.data(), tail_.size());
    tail_ = {};
  }

  std::unique_ptr<plat::SafeFileWriter> writer_;
  std::unique_ptr<plat::TStraightWriter> straight_;
  bool adopting_ = false;  // the save may still become the set-aside file
  plat::TUnnamedTempFile* aside_ = nullptr;
  int64_t taken_ = 0;  // the bytes of aside_ the save is so far, from its start
  std::string tail_;   // the text after them
  std::string buffer_;
};

}  // namespace

void SaveResultsText(const std::u16string& FileName, const TTarvexResults& Results, TVQEditDataFormat Format,
                     const std::vector<std::u16string>& Warnings, const TSpilledResultsText* Spilled) {
  TTextSaveOutput Output(FileName);
  TTextEncoding Encoding(Format);
  std::string Bytes;
  const TCopyAside Copy = [&](plat::TUnnamedTempFile& File, int64_t Offset, int64_t Size) {
    Output.Copy(File, Offset, Size);
  };
  EmitResultsText(
      Results, Warnings, kSaveChunkChars,
      [&](std::u16string& Out) {
        Encoding.Put(Out, Bytes);
        Output.Write(Bytes);
      },
      Spilled, &Copy);
  Encoding.Finish(Bytes);
  Output.Write(Bytes);
  Output.Commit();
}
