// The hand-overs and the windowless run (see TarvexSilentRun.h).
#include "core/TarvexSilentRun.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <unordered_map>

#include "core/TarvexCompileErrors.h"
#include "core/TarvexCore.h"
#include "core/TarvexRunOwner.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexResultsMessages.h"
#include "model/TarvexResultsXMLWrite.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexStrings.h"
#include "pattern/VQRegexParser.h"
#include "platform/SafeFileWriter.h"
#include "platform/eventloop.h"
#include "platform/fileinfo.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/socketmsg.h"
#include "platform/straightwrite.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQMultiByteStrings.h"
#include "textbuffer/VQEditDataConvert.h"

namespace {

constexpr char16_t kCRLF2[] = u"\r\n\r\n";

std::string NulTerminatedUtf16(std::u16string_view Text) {
  std::string Bytes;
  Bytes.reserve(Text.size() * 2 + 2);
  for (char16_t C : Text) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>(C >> 8);
  }
  Bytes.append(2, '\0');
  return Bytes;
}

std::vector<std::u16string> RunningMainWindows(const std::u16string& Folder) {
  try {
    return plat::ListRunningInstances(kMainRole, Folder);
  } catch (const Exception&) {
    return {};  // no usable runtime folder: nobody to hand over to
  }
}

std::u16string Number(int Value) { return plat::Utf8ToUtf16(std::to_string(Value)); }

std::u16string FormatText(std::u16string_view Pattern, std::u16string_view Value) {
  return ERegexParser::FormatMessage(Pattern, {Value});
}

std::u16string FormatInt(std::u16string_view Pattern, int Value) { return FormatText(Pattern, Number(Value)); }

// The line that says where a compile error lies (Step and Term are -1 when not given).
std::u16string LocationLine(int32_t Step, int32_t Term) {
  if (Step < 0 && Term < 0) return u"The action you specified on the command line is invalid.";
  if (Step < 0)
    return FormatInt(u"Search term %d in the action you specified on the command line is invalid.", Term + 1);
  if (Term < 0) return FormatInt(u"Step %d in the sequence you specified on the command line is invalid.", Step + 1);
  // The term comes first in the text, the step second.
  return ERegexParser::FormatMessage(
      u"Search term %d in step %d in the sequence you specified on the command line is invalid.",
      {Number(Term + 1), Number(Step + 1)});
}

constexpr char16_t kNoFilesMessage[] =
    u"The command line paramaters do not specify which files should be grepped.  Either specify a .tvf file on the "
    u"command line, or use the /folder, /folderrecurse, and /masks parameters to specify the files and folders to "
    u"search through.";

bool MustExist(const std::u16string& FileName, const TMessageBoxSink& Show) {
  if (plat::FileExists(FileName)) return true;
  Show(kCommandLineErrorTitle,
       FormatText(u"The file %s that you specified on the command line does not exist.", FileName));
  return false;
}

bool HasResultsMatches(const TTarvexResults& R) { return R.MatchCount > 0 || R.MatchedFileCount > 0; }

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

std::string EncodeText(std::u16string_view Text, TVQEditDataFormat Format) {
  TTextEncoding Encoding(Format);
  std::string Bytes;
  Encoding.Put(Text, Bytes);
  Encoding.Finish(Bytes);
  return Bytes;
}

bool IsDeviceName(const std::u16string& FileName);

// A terminal, a pipe or a descriptor's name: nothing to replace, the text goes straight in, in order and
// without seeking, which a pipe or a terminal cannot do.
bool WritesStraight(const std::u16string& FileName) { return plat::WritesStraightTo(FileName); }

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

// A message line on standard error; names keep their own bytes.
void PrintLine(std::u16string_view Prefix, std::u16string_view Text) {
  const std::string Line = plat::UnicodeToFileName(std::u16string(Prefix) + std::u16string(Text)) + "\n";
  std::fwrite(Line.data(), 1, Line.size(), stderr);
}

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

// Copies Size bytes from Offset of a temporary file after what a save wrote so far.
using TCopyAside = std::function<void(plat::TUnnamedTempFile& File, int64_t Offset, int64_t Size)>;

// Where a save's text goes as it is made: Out is handed to Flush whenever it holds At units or more, also within
// one file's lines, so that a file with a great many matches is never held as one text. No Flush: Out keeps
// growing. Copy takes lines set aside already in the save's bytes, after Out was handed to Flush.
template <typename TText>
struct TFlushAt {
  size_t At = TText::npos;
  const std::function<void(TText&)>* Flush = nullptr;
  const TCopyAside* Copy = nullptr;
  void Check(TText& Out) const {
    if (Flush && Out.size() >= At) {
      (*Flush)(Out);
      Out.clear();
    }
  }
};
using TTextFlush = TFlushAt<std::u16string>;
using TBytesFlush = TFlushAt<std::string>;

// The digits of N followed by a colon, after the colon that ends a line's path: what numbers a result line.
std::string_view NumberBetweenColons(int32_t N, char (&Buffer)[16]) {
  Buffer[0] = ':';
  char* End = std::to_chars(Buffer + 1, Buffer + sizeof Buffer - 1, N).ptr;
  *End++ = ':';
  return {Buffer, static_cast<size_t>(End - Buffer)};
}

}  // namespace

// The lines of finished files, set aside in an unnamed temporary file while the run goes on so that their matches
// need not be held until the save. A save in a line by line encoding (UTF-8, a table that keeps ASCII) has them set
// aside in its bytes, which the save copies as they are; any other stays UTF-16 as made, which the save encodes in
// path order: such an encoding may carry state from one file's lines to the next.
class TSpilledResultsText {
 public:
  // SaveFolder, when given, is the folder of the regular file the text will be saved in: lines set aside in the
  // save's bytes go to a file there, which a save that is nothing but those bytes in order takes as its own.
  explicit TSpilledResultsText(TVQEditDataFormat Format, const std::u16string& SaveFolder = {}) {
    if (!EncodesLineByLine(Format)) return;
    encoding_ = std::make_unique<TTextEncoding>(Format);
    saveFolder_ = SaveFolder;
  }
  // Sets File's lines aside. A record without an error then goes from the results (its path is kept here for the
  // save's order); the run-wide counts it added stay, and they are all that the exit status and the messages read
  // of such a file. A record with an error stays for its message, without its matches. A record that others may
  // still point into, or any record once a write has failed, is left as it is: the save makes its lines then.
  void Take(TTarvexResults& Results, TResultsFileSource& File) noexcept;
  // Sets the lines of the first Count matches of File aside while the file is still searched: they come after its
  // error line and before the lines of the matches it holds when it is taken. False when they could not be written.
  bool TakePart(const TResultsFileSource& File, size_t Count) noexcept;
  // The parts taken of File are not saved: the record will not be added, or its matches were retracted.
  void VoidParts(const TResultsFileSource& File) noexcept { parts_.erase(&File); }
  bool Holds(const TResultsFileSource* File) const { return pieces_.contains(File) || parts_.contains(File); }
  // Appends File's lines to Out; false when none were set aside. A record that parts were taken of but that was not
  // taken itself (no room for its lines) has them made here around its parts.
  bool AppendTo(const TTarvexResults& Results, const TResultsFileSource* File, std::u16string& Out,
                const TTextFlush& Flush = {}) const;

  // The files whose records went, as indexes in the order of their paths (ties in the order they were added).
  std::vector<size_t> GoneInPathOrder() const;
  // True when gone file Gone comes before the record File (of Results) in the save's order: by path, and for equal
  // paths in the order the two were added.
  bool GoneBefore(size_t Gone, const TTarvexResults& Results, const TResultsFileSource& File) const;
  void AppendGone(size_t Gone, std::u16string& Out, const TTextFlush& Flush) const {
    Read(gone_[Gone].Text, Out, Flush);
  }

 private:
  // A stretch of the file: UTF-16 units, or bytes where the lines are set aside encoded.
  struct TPiece {
    int64_t Offset = 0;
    size_t Units = 0;
  };
  // A file's lines: Head alone, or for a file taken in parts its error line, then the stretches of partLists_[Parts].
  struct TText {
    TPiece Head;
    int32_t Parts = -1;
  };
  // A file whose record went: its lines, its path in the blocks, and how many records the results held before it.
  struct TGone {
    TText Text;
    const char16_t* Path = nullptr;
    uint32_t PathUnits = 0;
    int32_t RecordsBefore = 0;
  };
  static std::u16string_view PathOf(const TGone& Gone) { return {Gone.Path, Gone.PathUnits}; }
  // Writes the text Make makes, one stretch of the file after those written before.
  template <typename TString>
  TPiece Write(const std::function<void(TString& Text, const TFlushAt<TString>& Flush)>& Make);
  // The lines of File's first Count matches, as TakePart sets them aside.
  TPiece WritePart(const TResultsFileSource& File, size_t Count);
  // File's lines written: whole, or around the parts taken of it before.
  TText WriteFile(const TTarvexResults& Results, const TResultsFileSource& File);
  void Read(const TPiece& Piece, std::u16string& Out, const TTextFlush& Flush) const;
  void Read(const TText& Text, std::u16string& Out, const TTextFlush& Flush) const;
  void ReadParts(const std::vector<TPiece>& Parts, std::u16string& Out, const TTextFlush& Flush) const;
  // A copy of Path in the blocks.
  const char16_t* KeepPath(std::u16string_view Path);

  std::unique_ptr<plat::TUnnamedTempFile> file_;
  std::u16string saveFolder_;  // where file_ is made; empty: the private temporary folder
  // The save's encoding when the lines are set aside in it; every stretch begins and ends at a line's start.
  std::unique_ptr<TTextEncoding> encoding_;
  std::unordered_map<const TResultsFileSource*, TText> pieces_;
  // The parts taken of records still searched (or not taken themselves), in order; then of taken files.
  std::unordered_map<const TResultsFileSource*, std::vector<TPiece>> parts_;
  std::deque<std::vector<TPiece>> partLists_;
  // Neither grows by copying what it holds: a copy would hold a large run's paths twice for a moment.
  std::deque<TGone> gone_;
  // The paths of the gone files, one after another in blocks of kPathBlockUnits (a longer path has a block of its
  // own): one allocation per block instead of one string per file.
  static constexpr size_t kPathBlockUnits = 32768;
  std::vector<std::unique_ptr<char16_t[]>> pathBlocks_;
  char16_t* blockAt_ = nullptr;  // the free part of the last block
  size_t blockFree_ = 0;
  bool failed_ = false;
};

namespace {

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

// Prints every message of the results that the user must see on standard error, one line each: the files'
// errors in path order (naming the file), the errors of the run as a whole, the note that matches were
// dropped. True when there was an error.
bool PrintResultsMessages(const TTarvexResults& R) {
  bool Errors = false;
  std::vector<const TResultsFileSource*> Failed;
  for (const TResultsFileSource* F : R.SourceFiles)
    if (F->ErrorType != tveNone) Failed.push_back(F);
  SortFilesByPath(Failed);
  for (const TResultsFileSource* F : Failed) {
    const std::u16string Text = FileErrorMessage(*F, R.ActionType, R.TargetType);
    const std::u16string Path = VisibleLineBreaks(F->FileName);
    PrintLine(u"error: ", Text.find(F->FileName) == std::u16string::npos ? Path + u": " + Text : Text);
    Errors = true;
  }
  for (int32_t I = 0; I < R.ErrorCount(); ++I) {
    PrintLine(u"error: ", RunErrorMessage(R.GetErrorType(I), R.GetErrorText(I)));
    Errors = true;
  }
  if (const std::u16string TooMany = TooManyMatchesMessage(R); !TooMany.empty()) PrintLine(u"warning: ", TooMany);
  return Errors;
}

// Messages of the run that are no command line error print as "error: TEXT".
constexpr char16_t kErrorTitle[] = u"error";

// True when the save file names what the system's devices stand for (a descriptor, a terminal): such a name
// is written straight to, never replaced.
bool IsDeviceName(const std::u16string& FileName) {
  return FileName.starts_with(u"/dev/") || FileName.starts_with(u"/proc/");
}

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

// What a save name writes, by its extension: a results document (".tvr"), a sequence holding the results (".tvsr"),
// or the results as text (any other name). Both documents keep every searched file; text shows only the files that
// matched or failed.
enum class TSavedAs { Text, ResultsDocument, SequenceDocument };
TSavedAs SavedAs(const std::u16string& FileName) {
  const std::u16string Ext = plat::LowerCaseAscii(plat::ExtractFileExt(FileName));
  if (Ext == u".tvr") return TSavedAs::ResultsDocument;
  if (Ext == u".tvsr") return TSavedAs::SequenceDocument;
  return TSavedAs::Text;
}

// True when the selection's run would search FileName (an existing file): marked itself, or in a marked
// folder (recursively when the mark says so) and passing its masks and filters.
bool SelectionSearches(TTarvexFileSelection& Selection, const std::u16string& FileName) {
  std::unique_ptr<TTarvexFileSelection> Copy = TTarvexFileSelection::CreateCopy(Selection, false, true, fcmAll);
  TFSItem* Item = Copy->FindPath(FileName, false, false, true, true);
  auto* File = dynamic_cast<TFSFile*>(Item);
  if (!File) return false;
  File->UpdateIncluded(false, false, false);
  return File->Included;
}

}  // namespace

void PrintMessageBox(const std::u16string& Title, const std::u16string& Text) {
  std::u16string Body = Text;
  for (size_t At; (At = Body.find(u"\r\n")) != std::u16string::npos;) Body.replace(At, 2, u"\n");
  const std::string Line = plat::Utf16ToUtf8(Title) + ": " + plat::Utf16ToUtf8(Body) + "\n";
  std::fwrite(Line.data(), 1, Line.size(), stderr);
  std::fflush(stderr);
}

bool HandToRunningInstance(const TTarvexCommandLine& CommandLine, std::u16string_view Text,
                           std::chrono::milliseconds Timeout, const std::u16string& Folder) {
  if (!CommandLine.Reuse) return false;
  const std::string Bytes = NulTerminatedUtf16(Text);
  for (const std::u16string& Socket : RunningMainWindows(Folder)) {
    const plat::TSocketReply Reply = plat::SendSocketMessage(Socket, plat::kCopyDataCommandLine, Bytes, Timeout);
    if (Reply.Status == plat::TSendStatus::Answered && Reply.Value == plat::kCopyDataAccepted) return true;
  }
  return false;
}

bool HandOverURL(std::chrono::milliseconds Timeout, const std::u16string& Folder) {
  if (PendingURL.empty()) return false;
  const std::string Bytes = NulTerminatedUtf16(PendingURL);
  std::u16string Offered;
  for (const std::u16string& Socket : RunningMainWindows(Folder)) {
    const plat::TSocketReply Reply = plat::SendSocketMessage(Socket, plat::kCopyDataOfferURL, Bytes, Timeout);
    if (Reply.Status != plat::TSendStatus::Answered) continue;
    if (Reply.Value >= 2) return true;  // that window has shown it
    if (Reply.Value == 1) Offered = Socket;
  }
  if (Offered.empty()) return false;
  plat::SendSocketMessage(Offered, plat::kCopyDataShowURL, Bytes, Timeout);
  return true;
}

std::u16string StripTags(std::u16string_view Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    if (Text[I] == u'<') {
      size_t J = I + 1;
      while (J < Text.size() && Text[J] != u'<' && Text[J] != u'>') ++J;
      if (J < Text.size() && Text[J] == u'>' && J > I + 1) {
        // A line break tag keeps its line break, so that sentences and paragraphs stay apart.
        std::u16string Tag = plat::LowerCaseAscii(Text.substr(I + 1, J - I - 1));
        std::erase(Tag, u' ');
        if (Tag == u"br" || Tag == u"br/") Out += u"\r\n";
        I = J + 1;
        continue;
      }
    }
    Out += Text[I++];
  }
  return Out;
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

std::vector<std::u16string> ArchivesLeftOut(TTarvexFileSelection& Selection) {
  std::vector<std::u16string> Notes;
  // Folders only: what lies inside an archive is the archive's to enter.
  std::vector<TFSFolder*> Stack;
  for (int D = 0; D < Selection.GetDriveCount(); ++D) Stack.push_back(Selection.GetDrive(D));
  while (!Stack.empty()) {
    TFSFolder* Folder = Stack.back();
    Stack.pop_back();
    const bool Flat = Folder->Marked && !Folder->Recurse;
    for (const auto& Child : Folder->Folders) {
      auto* Archive = dynamic_cast<TFSArchive*>(Child.get());
      if (!Archive) {
        Stack.push_back(Child.get());
        continue;
      }
      // Documents stored as archives follow their folder's mark; an archive with a mark of its own is the
      // user's choice.
      if (Flat && Archive->Exists && !Archive->Marked && !Archive->Unmarked && !Archive->IsDocument() &&
          IsArchiveSearched(&Selection, Archive))
        Notes.push_back(u"The archive " + VisibleLineBreaks(Archive->GetPath(false)) +
                        u" is not searched: the folder " + VisibleLineBreaks(Folder->GetPath(false)) +
                        u" is searched without its subfolders, and archives are entered like subfolders (use "
                        u"/folderrecurse, or name the archive with /file).");
    }
  }
  std::sort(Notes.begin(), Notes.end());
  return Notes;
}

std::vector<std::u16string> HiddenFilesLeftOut(TTarvexFileSelection& Selection) {
  std::vector<std::u16string> Notes;
  // A file is hidden when its name or a folder's on its path starts with a dot; archives keep their own items.
  std::vector<std::pair<TFSFolder*, bool>> Stack;
  for (int D = 0; D < Selection.GetDriveCount(); ++D) Stack.emplace_back(Selection.GetDrive(D), false);
  while (!Stack.empty()) {
    const auto [Folder, InHidden] = Stack.back();
    Stack.pop_back();
    for (const auto& File : Folder->Files)
      if (File->Marked && (InHidden || File->Name.starts_with(u".")))
        Notes.push_back(u"The file " + VisibleLineBreaks(File->GetPath(false)) +
                        u" is not searched: it is hidden (its name or a folder's on its path starts with a dot), and "
                        u"hidden files are left out (turn on the preference HiddenFiles, \"Show hidden files and "
                        u"folders\", to search them).");
    for (const auto& Child : Folder->Folders)
      if (!dynamic_cast<TFSArchive*>(Child.get()))
        Stack.emplace_back(Child.get(), InHidden || Child->Name.starts_with(u"."));
  }
  std::sort(Notes.begin(), Notes.end());
  return Notes;
}

bool CheckAction(TTarvexCommandLine& CL, const TMessageBoxSink& Show) {
  if (!CL.ActionFile.empty()) {
    if (!MustExist(CL.ActionFile, Show)) return false;
    std::unique_ptr<TTarvexFileSelection> Selection;
    std::unique_ptr<TTarvexAction> Loaded;
    LoadNamedStoredFile(CL.ActionFile, [&] { LoadActionFile(CL.ActionFile, nullptr, Selection, Loaded); });
    CL.ActionFile.clear();
    CL.Action = std::move(Loaded);
    if (!CL.FileSelection && Selection) CL.FileSelection = std::move(Selection);
  }
  try {
    CL.Action->Validate();
  } catch (const ETarvexValidate& E) {
    const auto* List = dynamic_cast<const ETarvexValidateList*>(&E);
    const std::u16string Line =
        List ? FormatInt(u"Search term %d in the action you specified on the command line is invalid.",
                         List->TermIndex + 1)
             : u"The action you specified on the command line is invalid.";
    Show(kCommandLineErrorTitle, Line + kCRLF2 + E.Title + kCRLF2 + StripTags(E.Message()));
    return false;
  }
  return true;
}

bool CheckSequence(TTarvexCommandLine& CL, const TMessageBoxSink& Show) {
  if (!CL.SequenceFile.empty()) {
    if (!MustExist(CL.SequenceFile, Show)) return false;
    std::unique_ptr<TTarvexSequence> Loaded;
    LoadNamedStoredFile(CL.SequenceFile, [&] { LoadSequenceFile(CL.SequenceFile, nullptr, Loaded, false); });
    CL.SequenceFile.clear();
    CL.Sequence = std::move(Loaded);
  }
  try {
    CL.Sequence->Validate();
  } catch (const ETarvexValidate& E) {
    std::u16string Line = u"The sequence you specified on the command line is invalid.";
    if (const auto* S = dynamic_cast<const ETarvexValidateSequence*>(&E)) {
      int Position = 0;
      for (size_t I = 0; I < CL.Sequence->Steps.size(); ++I)
        if (CL.Sequence->Steps[I].get() == S->Step) Position = static_cast<int>(I) + 1;
      Line = FormatInt(u"Step %d in the sequence you specified on the command line is invalid.", Position);
    }
    Show(kCommandLineErrorTitle, Line + kCRLF2 + E.Title + kCRLF2 + StripTags(E.Message()));
    return false;
  }
  return true;
}

bool CheckFolderMasks(TFSFolder& Root, const TMessageBoxSink& Show) {
  // Depth first without recursion: a folder, then its subfolders (archives included) in order.
  std::vector<TFSFolder*> Stack{&Root};
  while (!Stack.empty()) {
    TFSFolder* Folder = Stack.back();
    Stack.pop_back();
    if (Folder->Marked) {
      bool InInclude = false;
      std::u16string ErrorText;
      int Pos = 0, Len = 0;
      if (!Folder->CheckMasks(InInclude, ErrorText, false, Pos, Len)) {
        Show(kCommandLineErrorTitle, u"Invalid file mask." + std::u16string(kCRLF2) + ErrorText);
        return false;
      }
    }
    if (!Folder->HasMarks) continue;
    for (size_t I = Folder->Folders.size(); I-- > 0;) Stack.push_back(Folder->Folders[I].get());
  }
  return true;
}

bool CheckFileSelection(TTarvexCommandLine& CL, const TMessageBoxSink& Show) {
  if (!CL.FileSelectionFile.empty()) {
    if (!MustExist(CL.FileSelectionFile, Show)) return false;
    std::unique_ptr<TTarvexFileSelection> Loaded;
    LoadNamedStoredFile(CL.FileSelectionFile, [&] { LoadFileSelectionFile(CL.FileSelectionFile, nullptr, Loaded); });
    CL.FileSelectionFile.clear();
    CL.Results.reset();
    CL.FileSelection = std::move(Loaded);
  } else if (!CL.FileSelection) {
    Show(kCommandLineErrorTitle, kNoFilesMessage);
    return false;
  }
  TTarvexFileSelection& S = *CL.FileSelection;
  if (!S.HasMarks() && !(S.ImportList && S.ImportList->HasListings())) {
    // The names given that do not exist are why nothing is left to search.
    Show(kCommandLineErrorTitle, kNoFilesMessage + CL.MissingNamesText());
    return false;
  }
  for (auto& Drive : S.Drives)
    if (!CheckFolderMasks(*Drive, Show)) return false;
  if (S.Network && !CheckFolderMasks(*S.Network, Show)) return false;
  return true;
}

namespace {

// One windowless run: the state RunSilent's steps share.
class TSilentRun {
 public:
  TSilentRun(TTarvexCommandLine& CL, const TSilentRunOptions& Options) : cl_(CL), options_(Options) {}
  // The results outlive the run: they must not call into what it set the text aside in.
  ~TSilentRun() { StopSettingTextAside(); }
  int Run();

 private:
  void Box(const std::u16string& Title, const std::u16string& Text) {
    boxShown_ = true;
    options_.ShowMessage(Title, Text);
  }
  int Fail(const std::u16string& Text) {
    Box(kCommandLineErrorTitle, Text);
    return 2;
  }
  // Fail for the steps that answer whether the run may go on.
  bool Refuse(const std::u16string& Text) {
    Fail(Text);
    return false;
  }
  // The preferences, the cache folder, the undo history and the checks of the run's own settings; false after a
  // box.
  bool CheckRunSetup();
  // Connects to the undo manager when the run backs files up and keeps an undo history; false after a box.
  bool ConnectUndoManager(plat::TEventLoop& Loop);
  // A run saved as text keeps only the files its text shows.
  void KeepOnlyShownResults(TTarvexCore& Core);
  // A run whose only output is its text save sets each finished file's lines aside (see TSpilledResultsText).
  void SetTextAside(TTarvexCore& Core, TExecutionMode Mode);
  // Ends the setting aside before the save reads what was set aside.
  void StopSettingTextAside();
  bool Checks();
  bool CheckSaveFile();
  bool Compile(TTarvexCore& Core);
  // Folds what killed runs left beside the history into it, then starts this run's journal; false after a box.
  bool StartJournal(TTarvexCore& Core);
  void RunFinished(TTarvexCore& Core, plat::TEventLoop& Loop);
  void Save();
  int ExitStatus() const;

  TTarvexCommandLine& cl_;
  const TSilentRunOptions& options_;
  bool boxShown_ = false;
  // The notes of archives the selection left out (ArchivesLeftOut), for standard error and the text save.
  std::vector<std::u16string> leftOut_;
  // The notes of files named on the command line that the listing leaves out as hidden (HiddenFilesLeftOut).
  std::vector<std::u16string> hiddenLeftOut_;
  std::unique_ptr<TSpilledResultsText> spilled_;
};

bool TSilentRun::Checks() {
  const TMessageBoxSink Show = [this](const std::u16string& T, const std::u16string& X) { Box(T, X); };
  const bool HasAction = cl_.Action || !cl_.ActionFile.empty();
  const bool HasSequence = cl_.Sequence || !cl_.SequenceFile.empty();
  if (HasAction && HasSequence) {
    Fail(
        u"You specified both an action and a sequence to be executed on the command line.  Please specify an action "
        u"or a sequence but not both.");
    return false;
  }
  if (HasAction) return CheckAction(cl_, Show) && CheckFileSelection(cl_, Show);
  if (HasSequence) {
    if (!CheckSequence(cl_, Show)) return false;
    if (cl_.Sequence->UsesFileSelector() && !CheckFileSelection(cl_, Show)) return false;
    if (!cl_.FileSelection) cl_.FileSelection = std::make_unique<TTarvexFileSelection>(false, false);
    return true;
  }
  Fail(
      u"You specified the /silent command line parameter, but you did not specify an action or sequence to be "
      u"executed.");
  return false;
}

// The save file is checked before anything runs: a run that changes files must not find out only at its end
// that its results cannot be written, nor write its results over a file it searches.
bool TSilentRun::CheckSaveFile() {
  if (cl_.SaveFile.empty()) return true;
  const std::u16string& Save = cl_.SaveFile;
  plat::TFileStatus Status;
  if (plat::GetFileStatus(Save, Status)) {
    if (Status.IsFolder) {
      Fail(FormatText(u"The file %s that you specified with /save is a folder.", Save));
      return false;
    }
    if (!Status.IsRegular) return true;  // a device, a pipe, a terminal: written straight to
    std::vector<TTarvexFileSelection*> Selections{cl_.FileSelection.get()};
    if (cl_.Sequence)
      for (int32_t I = 0; I < cl_.Sequence->StepCount(); ++I)
        Selections.push_back(cl_.Sequence->GetStep(I)->FileSelection.get());
    // The name given, and the file it leads to through links.
    std::vector<std::u16string> Names{Save};
    try {
      const std::u16string Real = plat::FileNameToUnicode(plat::ResolveOwnLinkChain(plat::UnicodeToFileName(Save)));
      if (Real != Save) Names.push_back(Real);
    } catch (const Exception&) {
      // A loop of links: the writer refuses it later with its reason.
    }
    for (TTarvexFileSelection* Selection : Selections)
      for (const std::u16string& Name : Names)
        if (Selection && SelectionSearches(*Selection, Name)) {
          Fail(
              FormatText(u"The file %s that you specified with /save is one of the files to be searched.  Save the "
                         u"results into a file that the run does not search.",
                         Save));
          return false;
        }
    return true;
  }
  if (IsDeviceName(Save)) return true;
  const std::u16string Folder = plat::ExtractFilePath(Save);
  if (!plat::GetFileStatus(Folder.empty() ? u"." : Folder, Status) || !Status.IsFolder) {
    Fail(FormatText(u"The folder of the file %s that you specified with /save does not exist.", Save));
    return false;
  }
  return true;
}

bool TSilentRun::Compile(TTarvexCore& Core) {
  try {
    Core.Compile();
    return true;
  } catch (const ESearchTextException& E) {
    const TTarvexAction* Compiled = cl_.Action.get();
    if (cl_.Sequence && E.Step >= 0 && E.Step < cl_.Sequence->StepCount())
      Compiled = cl_.Sequence->GetStep(E.Step)->Action.get();
    const bool Collect = Compiled && Compiled->ActionType == atCollect;
    cl_.ErrorText = LocationLine(E.Step, E.TermIndex) + kCRLF2 +
                    SearchTextErrorMessage(E, Collect ? TPairBoxText::Collection : TPairBoxText::Replacement, Collect);
    Box(kCommandLineErrorTitle, cl_.ErrorText);
  } catch (const EQVXRegexParser& E) {
    Box(kCommandLineErrorTitle, LocationLine(E.Step, E.TermIndex) + kCRLF2 + E.Message());
  } catch (const Exception& E) {
    Box(kErrorTitle, E.Message());
  }
  return false;
}

bool TSilentRun::StartJournal(TTarvexCore& Core) {
  const bool KeepsUndo =
      !cl_.NoUndo &&
      (cl_.Sequence ? cl_.Sequence->NeedsBackups() : cl_.Action->ModifiesFiles() && cl_.Action->BackupType != btNone);
  const std::u16string History = cl_.UndoHistoryFile.empty() ? options_.DefaultUndoHistoryFile : cl_.UndoHistoryFile;
  if (!KeepsUndo || History.empty()) return true;
  try {
    // What a killed run with this history left goes into the history first (its temporaries removed), so that
    // every file it changed can be undone.
    if (cl_.NoUndoManager) {
      TUndoJournal::FoldInto(History);
    } else if (cl_.UndoClient) {
      std::vector<std::u16string> Folded;
      if (std::unique_ptr<TUndoAction> Left = TUndoJournal::Recover(History, Folded)) {
        if (cl_.UndoClient->WaitIdle() && !cl_.UndoClient->AddAction(std::move(Left))) TUndoJournal::Discard(Folded);
      } else {
        TUndoJournal::Discard(Folded);
      }
    }
    Core.EditSetup().Journal = std::make_unique<TUndoJournal>(History);
  } catch (const Exception& E) {
    Box(kErrorTitle, StoredFileErrorText(History, E));
    return false;
  }
  return true;
}

void TSilentRun::RunFinished(TTarvexCore& Core, plat::TEventLoop& Loop) {
  if (Core.RunSequence()) {
    if (Core.IsRunning()) {
      Core.NextStep();
      if (Core.IsRunning()) return;
    }
  } else {
    cl_.Results.reset();
    cl_.RunSelection.reset();
    cl_.FileSelection.reset();
    std::unique_ptr<TTarvexResults> Taken;
    std::shared_ptr<TTarvexFileSelection> Searched;
    Core.DetachResults(Taken, Searched);
    cl_.RunSelection = std::move(Searched);
    cl_.Results = std::move(Taken);
    if (cl_.RunSelection) leftOut_ = ArchivesLeftOut(*cl_.RunSelection);
    leftOut_.insert(leftOut_.end(), hiddenLeftOut_.begin(), hiddenLeftOut_.end());
  }
  cl_.Finished = true;
  const TTarvexAction* Ran = Core.RunAction();
  if (!cl_.NoUndo && Ran && Ran->ModifiesFiles() && Ran->BackupType != btNone) {
    // The journal goes only once the history (or the manager) holds the action.
    bool Kept = true;
    if (cl_.NoUndoManager) {
      try {
        Core.SaveUndoToFile(cl_.UndoHistoryFile);
      } catch (const Exception& E) {
        Kept = false;
        Box(kErrorTitle, FormatText(u"The undo history could not be saved to the file %s.", cl_.UndoHistoryFile) +
                             kCRLF2 + E.Message());
      }
    } else if (std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction(); Undo && cl_.UndoClient) {
      Kept = cl_.UndoClient->WaitIdle() && !cl_.UndoClient->AddAction(std::move(Undo));
    } else if (Undo) {
      Kept = false;
    }
    if (Kept && Core.EditSetup().Journal) Core.EditSetup().Journal->Finish();
  }
  if (Core.RunSequence()) {
    std::unique_ptr<TTarvexResults> Taken;
    std::shared_ptr<TTarvexFileSelection> Searched;
    Core.DetachResults(Taken, Searched);
  }
  Loop.Quit();
}

void TSilentRun::Save() {
  TRunResultsSave What;
  What.FileName = cl_.SaveFile;
  What.Encoding = cl_.SaveEncoding;
  What.Options = cl_.HasResultsOptions ? cl_.ResultsOptions : DefaultResultsOptions();
  What.Sequence = cl_.Sequence.get();
  What.Action = cl_.Action.get();
  What.Results = &cl_.Results;
  What.Selection = &cl_.RunSelection;
  What.Warnings = leftOut_;
  What.Spilled = spilled_.get();
  SaveRunResults(What);
}

int TSilentRun::ExitStatus() const {
  if (boxShown_) return 2;
  bool Matches = false, Errors = false;
  const auto Look = [&](const TTarvexResults& R) {
    Errors = PrintResultsMessages(R) || Errors;
    Matches = Matches || HasResultsMatches(R);
  };
  if (cl_.Sequence) {
    for (int32_t I = 0; I < cl_.Sequence->StepCount(); ++I)
      if (const TTarvexResults* R = cl_.Sequence->GetStep(I)->Results.get()) Look(*R);
  } else if (cl_.Results) {
    Look(*cl_.Results);
  }
  for (const std::u16string& Note : leftOut_) PrintLine(u"warning: ", Note);
  if (Errors) return 2;
  return Matches ? 0 : 1;
}

bool TSilentRun::CheckRunSetup() {
  TTarvexSearchPrefs& Prefs = SearchPrefs();
  Prefs.Load();
  Prefs.CloseIniFile(false);
  if (cl_.NoCache)
    Prefs.DisableCache();
  else if (!Prefs.CreateCacheFolder())
    return Refuse(
        u"The conversion cache folder specified on the File Formats tab in the preferences could not be "
        u"created.");
  if (!cl_.UndoHistoryFile.empty()) {
    const std::u16string Folder = plat::ExtractFilePath(cl_.UndoHistoryFile);
    plat::TFileStatus Status;
    if (!plat::GetFileStatus(Folder, Status) || !Status.IsFolder)
      return Refuse(FormatText(
          u"The path %s that you specified for the undo history file points to a folder that does not exist.",
          cl_.UndoHistoryFile));
  }
  if (cl_.NoUndoManager && cl_.UndoHistoryFile.empty())
    return Refuse(
        u"When using /noundomanager you need to specify the full path to the .tvu file to save the undo "
        u"history.  Use /noundo if you do not want to save the undo history at all.");
  // The history this run adds to must be readable before any file changes: one that is truncated, invalid or
  // of a newer version would otherwise be replaced at the end and every earlier action lost.
  if (cl_.NoUndoManager && !cl_.NoUndo && plat::FileExists(cl_.UndoHistoryFile)) {
    try {
      TTarvexUndo::CreateFromFile(cl_.UndoHistoryFile);
    } catch (const Exception& E) {
      return Refuse(StoredFileErrorText(cl_.UndoHistoryFile, E));
    }
  }
  return Checks() && CheckSaveFile();
}

bool TSilentRun::ConnectUndoManager(plat::TEventLoop& Loop) {
  const bool UsesUndoManager = !cl_.NoUndo && !cl_.NoUndoManager &&
                               ((cl_.Sequence && cl_.Sequence->NeedsBackups()) ||
                                (!cl_.Sequence && cl_.Action->ModifiesFiles() && cl_.Action->BackupType != btNone));
  if (!UsesUndoManager) return true;
  cl_.UndoClient = std::make_unique<TTarvexUndoClient>(
      Loop, cl_.UndoHistoryFile,
      [this](TTarvexUndoClient&) {
        cl_.UndoConnected = true;
        cl_.UndoFailed = false;
      },
      [this](TTarvexUndoClient&, const std::u16string& ErrorText, std::u16string& PendingName) {
        cl_.UndoFailed = true;
        Box(kCommandLineErrorTitle, ErrorText);
        PendingName.clear();
      });
  if (!cl_.UndoClient->WaitConnected([this] { return cl_.UndoConnected; }, options_.UndoConnectTimeout)) {
    cl_.UndoClient.reset();
    return Refuse(std::u16string(u"Unable to connect to the undo manager.  Try closing all Tarvex instances and then "
                                 u"restart Tarvex.") +
                  kCRLF2 +
                  u"If this problem persist, and you do not get any error messages other than this one, try deleting "
                  u"your Tarvex Undo Histroy file.  It may have become excessively large.  It is saved in your \"My "
                  u"Documents\" folder by default.");
  }
  // The manager opens the history as the client connects. One it cannot read (truncated, invalid, of a newer
  // version) refuses the run before any file changes, as without the manager: its error, which carries the
  // reader's message, was shown by the error callback.
  if (!cl_.UndoClient->WaitIdle(options_.UndoConnectTimeout) || cl_.UndoFailed) {
    const bool Told = cl_.UndoFailed;
    cl_.UndoClient.reset();
    return Told ? false : Refuse(u"The undo manager did not open the undo history in time.");
  }
  return true;
}

void TSilentRun::KeepOnlyShownResults(TTarvexCore& Core) {
  // Text shows only the files that matched or failed, and so does the exit status: the record of every other
  // searched file would only be carried to the end of the run.
  if (cl_.Sequence || SavedAs(cl_.SaveFile) != TSavedAs::Text) return;
  Core.RunResults()->KeepsEmptyFiles = false;
  // Nor does it show a file's date or size, and a plain search reads them nowhere else (file placeholders,
  // grouped entries in date order and written targets do): the listing need not read them.
  const bool FilePlaceholders = Core.CompiledPlaceholders() && !Core.CompiledPlaceholders()->Empty(plFile);
  const TTarvexAction& A = *Core.RunAction();
  if (A.ActionType == atSearch && !Core.RunResults()->GroupMatches && !FilePlaceholders)
    Core.WorkingSelection()->SkipsFileInfo = true;
  // A list of files saved as text is their paths alone; it needs no status when nothing is written from the
  // files either (a preview, or no target). The listing's kind stands for the file, as it does for find by name.
  if (A.ActionType == atFind && (cl_.Preview || A.TargetType == ttNone) && !Core.RunResults()->GroupMatches &&
      !FilePlaceholders)
    Core.WorkingSelection()->SkipsFileInfo = true;
}

void TSilentRun::SetTextAside(TTarvexCore& Core, TExecutionMode Mode) {
  // Only a single action's text is made file by file (a sequence's steps and the documents need every record),
  // only when nothing is written (targets and undo point at matches), and not when the run groups matches (the
  // end of such a run prunes and counts them again).
  if (!options_.SetsTextAside || cl_.Sequence || cl_.SaveFile.empty() || SavedAs(cl_.SaveFile) != TSavedAs::Text ||
      Mode == emExecute)
    return;
  const TTarvexAction& A = *Core.RunAction();
  TTarvexResults* Results = Core.RunResults();
  if (A.ModifiesFiles() || A.HasCollectedTarget() || Results->GroupMatches) return;
  spilled_ = std::make_unique<TSpilledResultsText>(cl_.SaveEncoding, SaveFolderOf(cl_.SaveFile));
  Results->OnSourceAdded = [Spilled = spilled_.get(), Results](TResultsFileSource& File) {
    Spilled->Take(*Results, File);
  };
  // A file's parts stay well below the memory limit, so that the limit trips only for what is really held.
  Results->PartBytes = std::min(options_.TextAsidePartBytes, Results->MemoryLimitMegabytes * 1048576 / 8);
  Results->OnSourcePart = [Spilled = spilled_.get()](const TResultsFileSource& File, size_t Count) {
    return Spilled->TakePart(File, Count);
  };
  Results->OnSourcePartsVoid = [Spilled = spilled_.get()](const TResultsFileSource& File) { Spilled->VoidParts(File); };
}

void TSilentRun::StopSettingTextAside() {
  // Under the write lock, as every call of the hook: a worker the run gave up on may still hand a file over.
  if (!spilled_ || !cl_.Results) return;
  cl_.Results->Lock.BeginWrite();
  cl_.Results->OnSourceAdded = nullptr;
  cl_.Results->OnSourcePart = nullptr;
  cl_.Results->OnSourcePartsVoid = nullptr;
  cl_.Results->Lock.EndWrite();
}

int TSilentRun::Run() {
  if (!cl_.ErrorText.empty()) return Fail(cl_.ErrorText);
  if (cl_.Preview && cl_.SaveFile.empty())
    return Fail(
        u"You specified the /preview and /silent parameters without the /save parameter.  This is not useful, as a "
        u"preview has no effect besides gathering results.  Either remove the /silent parameter to display the "
        u"results in Tarvex, or add the /save parameter to save the results into a file.");
  try {
    if (!CheckRunSetup()) return 2;
    if (!cl_.Sequence && cl_.FileSelection && !SearchPrefs().HiddenFiles)
      hiddenLeftOut_ = HiddenFilesLeftOut(*cl_.FileSelection);

    plat::TEventLoop Loop;
    plat::SetMainThreadDispatcher(&Loop);
    struct TDispatcherReset {
      ~TDispatcherReset() { plat::SetMainThreadDispatcher(nullptr); }
    } DispatcherReset;
    TTarvexCore Core;
    TTarvexRunOwner Owner(Loop, Core, [&] { RunFinished(Core, Loop); });
    Owner.GiveUpDelay = options_.GiveUpDelay;
    if (cl_.Sequence)
      Core.SetSequence(cl_.Sequence.get());
    else
      Core.SetAction(*cl_.Action);
    Core.SetFileSelection(*cl_.FileSelection);

    if (!ConnectUndoManager(Loop)) return 2;
    if (!StartJournal(Core)) {
      cl_.UndoClient.reset();
      return 2;
    }
    if (options_.OnCoreReady) options_.OnCoreReady(Core);
    if (!Compile(Core)) {
      cl_.UndoClient.reset();
      return 2;
    }
    Core.EditSetup().NoUndo = cl_.NoUndo;
    KeepOnlyShownResults(Core);
    TExecutionMode Mode = emQuick;
    if (cl_.Preview)
      Mode = emPreview;
    else if (cl_.Execute && !cl_.SaveFile.empty())
      Mode = emExecute;
    SetTextAside(Core, Mode);
    Core.Start(Mode);
    if (!cl_.Finished) Loop.Run();
    StopSettingTextAside();
    if (!cl_.SaveFile.empty()) Save();
    cl_.UndoClient.reset();
  } catch (const Exception& E) {
    cl_.UndoClient.reset();
    Box(kErrorTitle, E.Message());
  }
  return ExitStatus();
}

}  // namespace

int RunSilent(TTarvexCommandLine& CommandLine, const TSilentRunOptions& Options) {
  return TSilentRun(CommandLine, Options).Run();
}

void SaveRunResults(TRunResultsSave& What) {
  const TSavedAs Kind = SavedAs(What.FileName);
  const TResultsOptions& Options = What.Options;
  const auto SelectionHooks = [](TTarvexFileSelection* Selection) {
    TResultsSelectionHooks Hooks;
    if (Selection)
      Hooks.Write = [Selection](TTarvexXMLWriter& Writer) {
        Writer.WriteOpeningTag("fileselection");
        Selection->SaveToXML(Writer, fssResults);
        Writer.WriteClosingTag("fileselection");
      };
    return Hooks;
  };
  if (Kind == TSavedAs::ResultsDocument) {
    if (What.Sequence) {
      // The last step that ran, with its own action and the files it searched.
      for (int32_t I = What.Sequence->StepCount(); I-- > 0;) {
        TTarvexSequenceStep* Step = What.Sequence->GetStep(I);
        if (!Step->Results || !Step->Action) continue;
        const TResultsSelectionHooks Hooks = SelectionHooks(Step->FileSelection.get());
        SaveResultsFile(What.FileName, *Step->Results, Options, *Step->Action, &Hooks);
        return;
      }
      throw Exception(u"The sequence produced no results to save.");
    }
    const TResultsSelectionHooks Hooks = SelectionHooks(What.Selection->get());
    SaveResultsFile(What.FileName, **What.Results, Options, *What.Action, &Hooks);
  } else if (Kind == TSavedAs::SequenceDocument) {
    if (What.Sequence) {
      What.Sequence->SaveToFile(What.FileName, true);
      return;
    }
    // A single action is saved as a sequence of one step holding its results.
    TTarvexSequence One(nullptr, What.Action->Clone());
    One.GetStep(0)->SetResults(**What.Selection, std::move(*What.Results));
    One.SaveToFile(What.FileName, true);
    // The step's copy of the selection took the results' items over: both come back together.
    *What.Results = std::move(One.GetStep(0)->Results);
    *What.Selection = std::move(One.GetStep(0)->FileSelection);
  } else if (What.Sequence) {
    std::u16string Text;
    for (int32_t I = 0; I < What.Sequence->StepCount(); ++I)
      if (const TTarvexResults* R = What.Sequence->GetStep(I)->Results.get()) Text += ResultsAsText(*R);
    WriteEncoded(What.FileName, Text, What.Encoding);
  } else {
    SaveResultsText(What.FileName, **What.Results, What.Encoding, What.Warnings, What.Spilled);
  }
}
