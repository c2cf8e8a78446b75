// The command line's parser: splitting and joining, the walk over the items, the option words and the
// classification of bare file names (see TarvexCommandLine.h).
#include "core/TarvexCommandLine.h"

#include <cassert>
#include <cstdlib>
#include <iterator>

#include "core/TarvexUndoClient.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexLoaders.h"
#include "pattern/VQRegexParser.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "text/VQEncodings.h"
#include "text/VQWinShell.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataDecodeEscape.h"

// Set by Parse to what follows "tarvex:forum/" in the first item after the program's own, with its
// letter case kept.
std::u16string PendingURL;

namespace {

// Control characters, tabs and line breaks count as blanks too, not just the space.
constexpr bool IsBlank(char16_t C) { return C <= u' '; }

std::u16string Lower(std::u16string_view Text) { return plat::LowerCaseAscii(Text); }

std::u16string Format1(std::u16string_view Pattern, std::u16string_view Value) {
  return ERegexParser::FormatMessage(Pattern, {Value});
}

// A decimal number of digits only, within 0 .. Max; -1 for anything else.
int SmallNumber(std::u16string_view Text, int Max) {
  // Four digits at most keep Value at 9999 or below, so it cannot overflow; leading zeros count,
  // and "00001" is refused.
  if (Text.empty() || Text.size() > 4) return -1;
  int Value = 0;
  for (char16_t C : Text) {
    if (C < u'0' || C > u'9') return -1;
    Value = Value * 10 + (C - u'0');
  }
  return Value <= Max ? Value : -1;
}

// A decimal integer with an optional sign, within the 32-bit range.
bool ParseInteger(std::u16string_view Text, int32_t& Value) {
  size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == u'-' || Text[I] == u'+')) Negative = Text[I++] == u'-';
  // An empty text or a sign alone is no number.
  if (I == Text.size()) return false;
  int64_t V = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < u'0' || Text[I] > u'9') return false;
    V = V * 10 + (Text[I] - u'0');
    // Stopping here keeps V far from overflow however many digits follow. The bound is one above
    // the largest positive value so that "-2147483648" passes; the unsigned "2147483648" is
    // refused after the sign is applied.
    if (V > 2147483648LL) return false;
  }
  if (Negative) V = -V;
  if (V > 2147483647LL) return false;
  Value = static_cast<int32_t>(V);
  return true;
}

// An enumeration value given as a number 0 .. Table.Count - 1 or as its word (letter case ignored); -1 when
// neither.
int EnumValue(const TWordTable& Table, std::u16string_view Text) {
  // With a table of three words "2" gives 2, while "3" is out of range and is then looked up as a
  // word.
  const int Number = SmallNumber(Text, static_cast<int>(Table.Count) - 1);
  if (Number >= 0) return Number;
  return Table.Find(Lower(Text));
}

// Literal list, hex and hex list become literal; regex list regex; regex free list regex free; hex delimited
// literal delimited.
TSearchType TextForm(TSearchType T) {
  // Used when a text term is set: a byte or list type gives way to its single-text form, and a
  // type that already takes text stays.
  switch (T) {
    case stLiteralList:
    case stHex:
    case stHexList: return stLiteral;
    case stRegexList: return stRegex;
    case stRegexFreeList: return stRegexFree;
    case stHexDelimited: return stLiteralDelimited;
    default: return T;
  }
}

// Keeps the kind of term, bytes, regex or literal, and makes it delimited. Whatever is neither
// binary nor regex becomes literal.
TSearchType DelimitedForm(TSearchType T) {
  if (IsBinarySearchType(T)) return stHexDelimited;
  if (IsRegexSearchType(T)) return stRegexDelimited;
  return stLiteralDelimited;
}

std::u16string TrimBlanks(std::u16string_view Text) {
  size_t A = 0, B = Text.size();
  while (A < B && IsBlank(Text[A])) ++A;
  while (B > A && IsBlank(Text[B - 1])) --B;
  return std::u16string(Text.substr(A, B - A));
}

std::string ReadFileBytes(const std::u16string& FileName) {
  TFileStream Stream(FileName, TFileStream::fmOpenRead);
  const int64_t Size = Stream.Size();
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (Size > kSearchTermsFileLimit) throw Exception(u"The file is larger than search terms can be.");
  std::string Bytes(static_cast<size_t>(Size), '\0');
  if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

// Consulted only for items starting with "/", to tell an option from a path. It also holds the
// action words, such as "search" and "rename", that neither kOptionHandlers nor kOptionFlags lists
// because DispatchOption finds them in ActionTypeTable.
constexpr std::u16string_view kOptionWords[] = {u"contextfile",
                                                u"contextfolder",
                                                u"contextfolderrecurse",
                                                u"simple",
                                                u"search",
                                                u"collect",
                                                u"find",
                                                u"findname",
                                                u"rename",
                                                u"replace",
                                                u"delete",
                                                u"merge",
                                                u"split",
                                                u"searchtext",
                                                u"replacetext",
                                                u"searchbytes",
                                                u"replacebytes",
                                                u"searchtextfile",
                                                u"searchbytesfile",
                                                u"regex",
                                                u"literal",
                                                u"delimitprefix",
                                                u"delimitsearch",
                                                u"delimitreplace",
                                                u"optnonoverlap",
                                                u"optdotall",
                                                u"optwords",
                                                u"optcase",
                                                u"optadaptive",
                                                u"optinvert",
                                                u"context",
                                                u"contextextra",
                                                u"target",
                                                u"backup",
                                                u"optbinary",
                                                u"optarchives",
                                                u"markresults",
                                                u"folder",
                                                u"folderrecurse",
                                                u"folderexclude",
                                                u"file",
                                                u"fileexclude",
                                                u"masks",
                                                u"resultsoptions",
                                                u"save",
                                                u"noundo",
                                                u"noundomanager",
                                                u"nocache",
                                                u"preview",
                                                u"execute",
                                                u"quick",
                                                u"silent",
                                                u"reuse",
                                                u"quit"};
// The array takes its size from its initializer, so this catches a word added or dropped by
// accident. A word left out here would be taken for a path when a file of that name exists.
static_assert(std::size(kOptionWords) == 54);

// An item starting with "-" is an option; one starting with "/" too, unless it is an absolute path: it is no
// option word and holds another "/" or names something that exists.
bool IsOptionItem(const std::u16string& Item) {
  // "-" decides alone, even where a file of that name exists.
  if (Item[0] == u'-') return true;
  if (Item[0] != u'/') return false;
  const std::u16string Word = Lower(std::u16string_view(Item).substr(1));
  for (std::u16string_view Known : kOptionWords)
    if (Word == Known) return true;
  // "/data/a.tvr" holds a second slash and is a path. "/qiut" is an option unless such a file
  // exists, so a misspelt word reaches DispatchOption and is reported there.
  return Word.find(u'/') == std::u16string::npos && !plat::FileExists(Item);
}

}  // namespace

// Quotes may open and close inside an item: a"b c"d gives the one item ab cd. JoinCommandLine
// writes text that this splits back into the same items.
std::vector<std::u16string> SplitCommandLine(std::u16string_view Text) {
  std::vector<std::u16string> Items;
  size_t I = 0;
  const size_t N = Text.size();
  for (;;) {
    while (I < N && IsBlank(Text[I])) ++I;
    if (I >= N) break;
    // A pair of quotes standing alone leaves Item empty, and it is still added, so an empty
    // parameter keeps its place.
    std::u16string Item;
    while (I < N && !IsBlank(Text[I])) {
      if (Text[I] != u'"') {
        Item += Text[I++];
        continue;
      }
      // A quoted stretch: up to the next lone quote (or the end); two quotes stand for one.
      ++I;
      while (I < N) {
        if (Text[I] == u'"') {
          // Within a quoted stretch "x""y" gives x"y. A quote that is not doubled ends the stretch
          // but not the item, which runs on to the next blank.
          if (I + 1 < N && Text[I + 1] == u'"') {
            Item += u'"';
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Item += Text[I++];
      }
    }
    Items.push_back(std::move(Item));
  }
  return Items;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& Items) {
  std::u16string Text;
  for (const std::u16string& Item : Items) {
    if (!Text.empty() || &Item != &Items.front()) Text += u' ';
    // An empty item without quotes would vanish when the text is split again.
    bool Quote = Item.empty();
    for (char16_t C : Item)
      if (IsBlank(C) || C == u'"') Quote = true;
    if (!Quote) {
      Text += Item;
      continue;
    }
    Text += u'"';
    for (char16_t C : Item) {
      // A quote inside is doubled: the item say "hi" becomes "say ""hi""".
      if (C == u'"') Text += u'"';
      Text += C;
    }
    Text += u'"';
  }
  return Text;
}

std::u16string ResolveCommandLineName(const std::u16string& Name) {
  std::u16string Resolved = ResolveFileName(Name);
  // An empty result is handed back as it is, so callers can tell that no name came out; expanding
  // it could turn it into a folder's path.
  if (Resolved.empty()) return Resolved;
  if (!plat::IsAbsolutePath(Resolved)) Resolved = plat::ExpandFileName(Resolved);
  return Resolved;
}

TTarvexCommandLine::TTarvexCommandLine() = default;

TTarvexCommandLine::~TTarvexCommandLine() {
  // Results point into the selection's items: they go first.
  Results.reset();
  RunSelection.reset();
  Sequence.reset();
  Action.reset();
  FileSelection.reset();
}

void TTarvexCommandLine::SetError(std::u16string Text) {
  // The first error wins. Handlers may go on and report again without hiding the original cause,
  // and Walk stops once the text is set.
  if (ErrorText.empty()) ErrorText = std::move(Text);
}

// Item 0 is the program's own and is never interpreted. Exceptions from the options and the
// loaders end up in ErrorText instead of reaching the caller.
void TTarvexCommandLine::Parse(std::u16string_view Text) {
  items_ = SplitCommandLine(Text);
  // Starts as a plain copy; handlers replace single entries by absolute paths, so what nobody
  // resolves stays as it was given. The indexes match those of items_.
  absolute_.assign(items_.begin(), items_.end());
  if (items_.size() < 2) return;
  const std::u16string First = Lower(items_[1]);
  try {
    if (First == u"/sendto" || First == u"/sendtorecurse") {
      SendTo(First == u"/sendtorecurse");
      return;
    }
    // Seven characters are the prefix. The comparison ignores letter case, but Rest is cut from
    // the original item: "Tarvex:Forum/Ab" leaves "Ab" for PendingURL.
    if (First.starts_with(u"tarvex:")) {
      const std::u16string Rest = items_[1].substr(7);
      if (Lower(Rest).starts_with(u"forum/"))
        PendingURL = Rest.substr(6);
      else
        SetError(u"Invalid URL " + Rest);
      return;
    }
    Walk();
  } catch (const std::exception& E) {
    // The message alone: it says what happened (and names the file where one is concerned); the class name of
    // the exception means nothing to the user.
    const auto* Ours = dynamic_cast<const Exception*>(&E);
    // If an error was already set before the exception, that one stays.
    SetError(Ours ? Ours->Message() : plat::Utf8ToUtf16(E.what()));
  }
}

void TTarvexCommandLine::KeepAbsolute(size_t Index, std::u16string Path) {
  assert(Index < absolute_.size());
  // A name that could not be resolved leaves the original item in place.
  if (!Path.empty()) absolute_[Index] = std::move(Path);
}

// Rebuilds the command line with absolute paths. Entries that ClassifyPending emptied are left
// out, because the first item of the name already carries the whole of it.
std::u16string TTarvexCommandLine::AbsolutePathsText() const {
  std::vector<std::u16string> Items;
  for (const std::optional<std::u16string>& Item : absolute_)
    if (Item) Items.push_back(*Item);
  return JoinCommandLine(Items);
}

// File names with blanks may come unquoted, so bare items are collected in pending_ until together
// they name an existing file. "/data/My Files/a.tvr" arrives as "/data/My" and "Files/a.tvr"; the
// first alone is no file, both joined by a space are.
void TTarvexCommandLine::Walk() {
  pending_.clear();
  // The header has no increment: next_ is shared with the option handlers, which move it past the
  // parameters they take.
  for (next_ = 1; next_ < items_.size() && ErrorText.empty();) {
    const std::u16string Item = items_[next_++];
    if (Item.empty()) continue;
    if (IsOptionItem(Item)) {
      // A collected name ends at an option and is recorded first, so that the option can load and
      // change the document named before it.
      ClassifyPending();
      DispatchOption(Lower(std::u16string_view(Item).substr(1)));
      continue;
    }
    if (pending_.empty())
      pendingFirst_ = next_ - 1;
    else
      pending_ += u' ';
    // The first and last index tell ClassifyPending which entries of absolute_ belong to the name.
    pendingLast_ = next_ - 1;
    pending_ += Item;
    const std::u16string Name = ResolveCommandLineName(TrimBlanks(pending_));
    plat::TFileStatus Status;
    // A folder does not end the name, as it may be the beginning of a longer path. A name that
    // matches no file is classified at the next option or at the end.
    if (plat::GetFileStatus(Name, Status) && !Status.IsFolder) ClassifyPending();
  }
  if (ErrorText.empty()) ClassifyPending();
}

void TTarvexCommandLine::ClassifyPending() {
  const std::u16string Name = TrimBlanks(pending_);
  // Emptied before any return, so that the next bare item starts a new name.
  pending_.clear();
  if (Name.empty()) return;
  std::u16string Resolved = ResolveCommandLineName(Name);
  if (!Resolved.empty()) {
    // The whole name goes into the first entry and the others are dropped. For a name from items 1
    // and 2, entry 1 gets the full path and entry 2 disappears from AbsolutePathsText.
    for (size_t I = pendingFirst_ + 1; I <= pendingLast_; ++I) absolute_[I].reset();
    KeepAbsolute(pendingFirst_, Resolved);
  }
  Classify(Resolved);
}

// Only records the name by its extension and loads nothing; GetAction and GetFileSelection load
// the file when an option needs its content. A later name of the same kind replaces the earlier
// one.
void TTarvexCommandLine::Classify(const std::u16string& Name) {
  const std::u16string Ext = Lower(plat::ExtractFileExt(Name));
  if (Ext == u".tvu")
    UndoHistoryFile = Name;
  else if (Ext == u".tvl")
    LibraryFile = Name;
  else if (Ext == u".tvr")
    ResultsFile = Name;
  else if (Ext == u".tvsa" || Ext == u".tvsr")
    SequenceFile = Name;
  else if (Ext == u".tva")
    ActionFile = Name;
  else if (Ext == u".tvf")
    FileSelectionFile = Name;
  else
    OpenFile = Name;
}

// Takes the next item whatever it starts with, so a search text may begin with "-" or "/". On
// failure Value is untouched, and a null Missing means no error is set.
bool TTarvexCommandLine::NextParameter(std::u16string& Value, const char16_t* Missing) {
  if (next_ >= items_.size()) {
    if (Missing) SetError(Missing);
    return false;
  }
  Value = items_[next_++];
  return true;
}

void TTarvexCommandLine::NewEmptySelection() {
  // The results point into the selection that the next line destroys.
  Results.reset();
  FileSelection = std::make_unique<TTarvexFileSelection>(false, false);
  FileSelection->Clear();
}

// Builds the action at the first call and returns the same one afterwards: from a named action
// file, else from a named results file, else a fresh one after Reset(). Options therefore change
// what the file held.
TTarvexAction& TTarvexCommandLine::GetAction() {
  if (Action) return *Action;
  std::unique_ptr<TTarvexFileSelection> Selection;
  if (!ActionFile.empty()) {
    const std::u16string Name = std::move(ActionFile);
    // The name is cleared before loading, so the same file is not loaded a second time, even if
    // the load throws. A moved-from string has no certain content, hence the explicit clear.
    ActionFile.clear();
    LoadNamedStoredFile(Name, [&] { LoadActionFile(Name, nullptr, Selection, Action); });
    // A selection that earlier options have already built or marked is kept.
    if (!FileSelection && Selection) FileSelection = std::move(Selection);
  } else if (!ResultsFile.empty()) {
    const std::u16string Name = std::move(ResultsFile);
    ResultsFile.clear();
    std::unique_ptr<TTarvexResults> Loaded;
    LoadNamedStoredFile(Name, [&] { LoadResultsFile(Name, nullptr, Selection, ResultsOptions, Loaded, Action); });
    HasResultsOptions = true;
    // The old results go before the selection they point into is replaced. The new ones move in
    // last; moving the unique_ptr leaves the selection object where it was, so their pointers stay
    // valid.
    Results.reset();
    if (Selection) FileSelection = std::move(Selection);
    Results = std::move(Loaded);
  }
  // Covers both the case without any file and a file that brought no action.
  if (!Action) {
    Action = std::make_unique<TTarvexAction>();
    Action->Reset();
  }
  return *Action;
}

// A named file selection is loaded even when a selection exists and replaces it. Otherwise an
// existing one is returned, and only without one are the action file, the results file and an
// empty selection tried in that order.
TTarvexFileSelection& TTarvexCommandLine::GetFileSelection() {
  std::unique_ptr<TTarvexFileSelection> Selection;
  if (!FileSelectionFile.empty()) {
    const std::u16string Name = std::move(FileSelectionFile);
    FileSelectionFile.clear();
    LoadNamedStoredFile(Name, [&] { LoadFileSelectionFile(Name, nullptr, Selection); });
    Results.reset();
    FileSelection = std::move(Selection);
  } else if (!FileSelection) {
    if (!ActionFile.empty()) {
      const std::u16string Name = std::move(ActionFile);
      ActionFile.clear();
      std::unique_ptr<TTarvexAction> Loaded;
      LoadNamedStoredFile(Name, [&] { LoadActionFile(Name, nullptr, Selection, Loaded); });
      Action = std::move(Loaded);
      FileSelection = std::move(Selection);
    }
    // Reached when no action file was named or the one named brought no selection.
    if (!FileSelection && !ResultsFile.empty()) {
      const std::u16string Name = std::move(ResultsFile);
      ResultsFile.clear();
      std::unique_ptr<TTarvexAction> LoadedAction;
      std::unique_ptr<TTarvexResults> Loaded;
      LoadNamedStoredFile(Name,
                          [&] { LoadResultsFile(Name, nullptr, Selection, ResultsOptions, Loaded, LoadedAction); });
      HasResultsOptions = true;
      // An action that is already there, perhaps changed by options, is not replaced by the one
      // from the results file.
      if (!Action) Action = std::move(LoadedAction);
      Results.reset();
      FileSelection = std::move(Selection);
      Results = std::move(Loaded);
    }
    // From here on FileSelection is set, so later options mark in the same selection.
    if (!FileSelection) NewEmptySelection();
  }
  return *FileSelection;
}

void TTarvexCommandLine::MarkResults(const std::u16string& FileName) {
  // Declared before Loaded on purpose: locals are destroyed in reverse order, so the results go
  // before the selection they point into if loading throws.
  std::unique_ptr<TTarvexFileSelection> Selection;
  std::unique_ptr<TTarvexResults> Loaded;
  std::unique_ptr<TTarvexAction> LoadedAction;
  // Local, like LoadedAction: of the results file only the marked selection is kept, and the
  // ResultsOptions and Action of the command line do not change.
  TResultsOptions Options;
  const std::u16string Name = ResolveCommandLineName(FileName);
  LoadNamedStoredFile(Name, [&] { LoadResultsFile(Name, nullptr, Selection, Options, Loaded, LoadedAction); });
  // With no selection in the file the marking works on an empty one.
  if (!Selection) Selection = std::make_unique<TTarvexFileSelection>(false, false);
  Selection->MarkMatchedFiles();
  Loaded.reset();  // before the selection its records point into
  Results.reset();
  FileSelection = std::move(Selection);
}

// Exactly "1" or "0" is accepted. Anything else sets the error and counts as off, so callers may
// store the value without a check of their own.
bool TTarvexCommandLine::ParseBoolean(const std::u16string& Text) {
  if (Text == u"1") return true;
  if (Text != u"0")
    SetError(Format1(
        u"\"%s\" is not a valid option.  Specify 0 (zero) to turn the option off, or 1 (one) to turn it on", Text));
  return false;
}

// Two digits make a byte, the high half first: "41 42" gives 0x41 and 0x42. Spaces are skipped
// wherever they stand.
void TTarvexCommandLine::ParseHex(const std::u16string& Text, std::string& Bytes) {
  Bytes.clear();
  int High = -1;
  for (char16_t C : Text) {
    // The range check has to come before the cast: U+0141 cut to eight bits would be 0x41 and pass
    // as the letter A. After a bad character the loop goes on, but only the first error is kept.
    if (C > 0x7F || !IsASCIIHexDigit(static_cast<uint8_t>(C))) {
      if (C != u' ') SetError(Format1(u"\"%s\" is not a valid hexadecimal value or byte sequence", Text));
      continue;
    }
    const int Digit = HexDigitValue(static_cast<uint8_t>(C));
    if (High < 0) {
      High = Digit;
    } else {
      Bytes += static_cast<char>(High * 16 + Digit);
      High = -1;
    }
  }
}

// Marks or excludes each path of the list and returns the resolved paths joined with ";", which
// the caller puts into absolute_ in place of the parameter. Splitting that text again gives the
// same paths.
std::u16string TTarvexCommandLine::MarkPaths(const std::u16string& Paths, bool Files, bool Recurse, bool Exclude) {
  TTarvexFileSelection& Selection = GetFileSelection();
  std::u16string Absolute;
  // Pieces split at "," and ";" outside double quotes.
  std::vector<std::u16string> Pieces(1);
  bool Quoted = false;
  for (char16_t C : Paths) {
    // The quotes stay in the piece for now and are trimmed with the blanks below; here they only
    // protect separators, so "/a,b";/c gives two pieces, not three.
    if (C == u'"') Quoted = !Quoted;
    if (!Quoted && (C == u',' || C == u';'))
      Pieces.emplace_back();
    else
      Pieces.back() += C;
  }
  for (const std::u16string& Raw : Pieces) {
    size_t A = 0, B = Raw.size();
    while (A < B && (IsBlank(Raw[A]) || Raw[A] == u'"')) ++A;
    while (B > A && (IsBlank(Raw[B - 1]) || Raw[B - 1] == u'"')) --B;
    // Nothing is left of an empty piece, as in "/a;;/b".
    if (A == B) continue;
    std::u16string Path = ResolveCommandLineName(Raw.substr(A, B - A));
    // The length test keeps the root "/" from losing its only character.
    if (Path.size() > 1) Path = plat::ExcludeTrailingPathDelimiter(Path);
    if (!Path.empty()) {
      // Quoted where a separator is part of the path.
      const bool Quote = Path.find_first_of(u",;") != std::u16string::npos;
      if (!Absolute.empty()) Absolute += u';';
      Absolute += Quote ? u'"' + Path + u'"' : Path;
    }
    TFSItem* Item = Selection.FindPath(Path, true, !Files, true, true);
    // Paths that are not found are collected for MissingNamesText and are no error. Excluding
    // something that does not exist is not worth a message.
    if (!Item && !Exclude) (Files ? MissingFiles : MissingFolders).push_back(Path);
    // An archive named as a file is the whole archive: marked like a folder with its subfolders, so that it is
    // entered when archives are searched and is one file when they are not.
    const bool WholeArchive = Files && dynamic_cast<TFSArchive*>(Item);
    // The kind must match the option: a folder given to /file or a file given to /folder is passed
    // over, except for an archive given as a file.
    if (!Item || (Item->IsFolder() == Files && !WholeArchive)) continue;
    if (Files && !WholeArchive) {
      // Marked and Unmarked are set together so that they never both hold; a later option on the
      // same path reverses an earlier one.
      Item->Marked = !Exclude;
      Item->Unmarked = Exclude;
    } else {
      // The cast holds because the test above lets through only folders here when Files is false,
      // and an archive otherwise.
      auto* Folder = static_cast<TFSFolder*>(Item);
      if (Exclude) {
        Folder->Unmarked = true;
        Folder->Marked = false;
      } else {
        Folder->Marked = true;
        Folder->Unmarked = false;
        Folder->Recurse = Recurse || WholeArchive;
        // A marked folder takes the selection's global masks as they are at this moment.
        Folder->SetMasks(Selection.GlobalIncludeMasks, Selection.GlobalExcludeMasks, false, true,
                         Selection.GlobalRegexMasks);
      }
    }
    Item->UpdateIncluded(true, false, false);
  }
  return Absolute;
}

std::u16string TTarvexCommandLine::MarkFiles(const std::u16string& Paths, bool Exclude) {
  // Recurse is false because single files have no subfolders; MarkPaths turns it on itself for a
  // whole archive.
  return MarkPaths(Paths, true, false, Exclude);
}

std::u16string TTarvexCommandLine::MarkFolders(const std::u16string& Paths, bool Recurse, bool Exclude) {
  return MarkPaths(Paths, false, Recurse, Exclude);
}

// Each item after the first two is one whole path: nothing is joined at blanks or split at commas,
// and option words are not recognised. A path that is not found is skipped without being listed as
// missing.
void TTarvexCommandLine::SendTo(bool Recurse) {
  // Starts from an empty selection, so only the paths given here are marked.
  NewEmptySelection();
  for (size_t I = 2; I < items_.size(); ++I) {
    if (items_[I].empty()) continue;
    std::u16string Path = ResolveCommandLineName(items_[I]);
    KeepAbsolute(I, Path);
    if (Path.size() > 1) Path = plat::ExcludeTrailingPathDelimiter(Path);
    TFSItem* Item = FileSelection->FindPath(Path, true, false, true, true);
    if (!Item) continue;
    Item->Marked = true;
    // A file can be sent too, and the cast to a folder is valid only after the IsFolder() test.
    if (Recurse && Item->IsFolder()) static_cast<TFSFolder*>(Item)->Recurse = true;
    Item->UpdateIncluded(true, false, false);
  }
}

// Moves next_ only when the item is a known charset or format name. CheckedEncodingParameter
// depends on this, since the format alone does not tell a given encoding from the default.
TVQEditDataFormat TTarvexCommandLine::EncodingParameter() {
  if (next_ < items_.size()) {
    TVQEditDataFormat Format = dfBytes;
    bool Known = CharsetToDataFormat(items_[next_], Format);
    if (!Known) {
      try {
        Format = DataFormatFromName(items_[next_]);
        Known = true;
      } catch (const Exception&) {
        // Not a format name either: Known stays false and the caller reports the parameter.
      }
    }
    if (Known) {
      ++next_;
      return Format;
    }
  }
  return DefaultDataFormat;
}

TVQEditDataFormat TTarvexCommandLine::CheckedEncodingParameter(std::u16string_view Option, bool NameMayFollow,
                                                               TVQEditDataFormat Default) {
  const size_t Before = next_;
  const TVQEditDataFormat Format = EncodingParameter();
  // A moved next_ is the sign that an encoding was given, even one equal to the default.
  if (next_ != Before) return Format;
  // An item that is no option and no stored document was meant as the encoding: a misspelt one must not
  // quietly give another.
  if (next_ < items_.size() && !items_[next_].empty() && items_[next_][0] != u'/' && items_[next_][0] != u'-') {
    static constexpr std::u16string_view kDocuments[] = {u".tvu",  u".tvl", u".tvr", u".tvsa",
                                                         u".tvsr", u".tva", u".tvf"};
    // Only an item that starts with neither "/" nor "-" gets here; an option or an absolute path
    // is left for Walk, and the default applies.
    const std::u16string& Item = items_[next_];
    const std::u16string Ext = Lower(plat::ExtractFileExt(Item));
    plat::TFileStatus Status;
    // Only when a name may follow does an existing file excuse the item. "/save out.txt notes.txt"
    // is therefore reported even if notes.txt exists, while "/save out.txt set.tva" leaves set.tva
    // for Walk.
    const bool Names = NameMayFollow && plat::GetFileStatus(ResolveCommandLineName(Item), Status);
    if (!Names && std::find(std::begin(kDocuments), std::end(kDocuments), Ext) == std::end(kDocuments)) {
      SetError(Format1(u"%s is not a valid encoding for the " + std::u16string(Option) + u" parameter", Item));
      ++next_;
      return dfBytes;
    }
  }
  return Default;
}

TVQEditDataFormat TTarvexCommandLine::SaveEncodingParameter() {
  // Without an encoding, new text is written as the system writes new text files.
  return CheckedEncodingParameter(u"/save", false, NewTextFileDataFormat());
}

// Hands over both together, because the results point into the selection; the receiver must
// destroy the results first, as the destructor here does. Afterwards both members are null.
void TTarvexCommandLine::ReleaseModel(std::unique_ptr<TTarvexFileSelection>& TakenSelection,
                                      std::unique_ptr<TTarvexResults>& TakenResults) {
  TakenSelection = std::move(FileSelection);
  TakenResults = std::move(Results);
}

void TTarvexCommandLine::LoadSearchTextFile(bool Bytes) {
  std::u16string Path;
  if (!NextParameter(Path, u"Expected one more parameter with the path to the file to load the search terms from"))
    return;
  Path = ResolveCommandLineName(Path);
  // Has to come before the encoding is read, which may move next_ on so that next_ - 1 would be
  // another item.
  KeepAbsolute(next_ - 1, Path);
  // A file to open may follow the terms' file; anything else there was meant as their encoding.
  const TVQEditDataFormat Format = Bytes ? 0 : CheckedEncodingParameter(u"/searchtextfile", true, DefaultDataFormat);
  std::string Data;
  try {
    Data = ReadFileBytes(Path);
  } catch (const Exception& E) {
    // Caught here rather than in Parse so that the message names the file and the purpose.
    SetError(Format1(u"Cannot load the search terms from file \"%s\":", Path) + u"\r\n\r\n" + E.Message());
    return;
  }
  // Asked for only after the file was read, so a failed load creates no action and loads no
  // document.
  TTarvexAction& A = GetAction();
  if (Bytes) {
    A.SearchBytes = std::move(Data);
    // A delimited search stays delimited when its terms become bytes.
    A.SearchType = IsDelimitedSearchType(A.SearchType) ? stHexDelimited : stHex;
    return;
  }
  TVQEditorDataBufferedPtr Buffer = TVQEditorDataBuffered::CreateFromEncoded(Data, Format);
  // The signature must go before the text is taken, or it would become part of the search term.
  Buffer->StripSignature(Format);
  std::u16string Text;
  Buffer->GetText(Text);
  A.SearchText = std::move(Text);
  A.SearchType = TextForm(A.SearchType);
}

// Accepts an optional type word and two numbers: "/contextextra 2 3" sets ExtraBefore to 2 and
// ExtraAfter to 3 and picks the type itself.
void TTarvexCommandLine::ContextExtraOption(const std::u16string&) {
  static constexpr char16_t Missing[] =
      u"/contextextra parameter must be followed by the extra context type and two numbers for extra context before "
      u"and after";
  // The subtraction is unsigned and needs next_ to be no greater than the item count. Every place
  // that advances next_ checks the remaining items first; keep it so, or the result wraps to a
  // huge number.
  if (items_.size() - next_ < 2) {
    SetError(Missing);
    return;
  }
  TTarvexActionPartContext& Context = GetAction().Context;
  const int Word = ContextExtraTable.Find(Lower(items_[next_]));
  if (Word >= 0) {
    Context.Extra = static_cast<TContextExtra>(Word);
    ++next_;
  } else {
    // Without a type word the context type known so far decides, so a /context that comes later
    // does not change this choice.
    Context.Extra = Context.ContextType == ctSection ? ceContext : ceLines;
  }
  // Counted again because a type word may have used one of the two items seen above.
  if (items_.size() - next_ < 2) {
    SetError(Missing);
  } else {
    for (int32_t* Target : {&Context.ExtraBefore, &Context.ExtraAfter}) {
      const std::u16string& Item = items_[next_++];
      if (!ParseInteger(Item, *Target)) {
        SetError(Format1(u"%s is not a valid extra context type for the /contextextra parameter", Item));
        // After a bad first number the second is neither read nor skipped; Walk stops on the error
        // anyway.
        break;
      }
    }
  }
  // Extra context needs a context to extend, so lines are chosen where none was set.
  if (Context.ContextType == ctNone) Context.ContextType = ctLine;
}

// Takes one to three parameters: the type, then for most types the destination and the location.
// What was valid is stored even when a later parameter fails.
void TTarvexCommandLine::TargetOption(const std::u16string&) {
  std::u16string Item;
  if (!NextParameter(Item, u"Expected one more parameter with the target type")) return;
  const int Type = EnumValue(TargetTypeTable, Item);
  if (Type < 0) return SetError(Format1(u"%s is not a valid target type", Item));
  TTarvexAction& A = GetAction();
  A.TargetType = static_cast<TTargetType>(Type);
  // These types are complete without a destination; reading on would swallow the next option.
  if (Type == ttSame || Type == ttNone || Type == ttReplacement) return;
  if (!NextParameter(Item, u"Expected one more parameter with the target destination")) return;
  const int Dest = EnumValue(TargetDestTable, Item);
  if (Dest < 0) return SetError(Format1(u"%s is not a valid target destination", Item));
  A.TargetDest = static_cast<TTargetDest>(Dest);
  if (!NextParameter(Item, u"Expected one more parameter with the target location")) return;
  // A relative location stays relative: each source file or the search root resolves it when the run
  // computes a target, not the folder the program was started in.
  A.TargetLocation = ResolveFileName(Item);
}

void TTarvexCommandLine::BackupOption(const std::u16string&) {
  std::u16string Item;
  if (!NextParameter(Item, u"Expected one more parameter with the backup type")) return;
  const int Type = EnumValue(BackupTypeTable, Item);
  if (Type < 0) return SetError(Format1(u"%s is not a valid backup type", Item));
  TTarvexAction& A = GetAction();
  A.BackupType = static_cast<TBackupType>(Type);
  // For these two types the next item is no destination and is left alone.
  if (Type != btNone && Type != btHistory) {
    if (!NextParameter(Item, u"Expected one more parameter with the backup destination")) return;
    const int Dest = EnumValue(BackupDestTable, Item);
    if (Dest < 0) return SetError(Format1(u"%s is not a valid backup destination", Item));
    A.BackupDest = static_cast<TBackupDest>(Dest);
  }
  // Asked after the type and the destination are stored, so that the answer reflects this option
  // and not the earlier settings.
  if (A.BackupLocationType() != bltNone) {
    if (!NextParameter(Item, u"Expected one more parameter with the backup location")) return;
    // Like the target location, this is not expanded to an absolute path here.
    A.BackupLocation = ResolveFileName(Item);
  }
}

void TTarvexCommandLine::ResultsOptionsOption(const std::u16string&) {
  // The six values are positional and none may be left out, so the count is checked before any is
  // taken.
  if (items_.size() - next_ < 6) {
    SetError(u"Expected six results options after the /resultsoptions parameter");
    return;
  }
  HasResultsOptions = true;
  // The order of the tables is the order of the parameters: display, group, totals, file sorting,
  // match sorting, replacement.
  const TWordTable* Tables[6] = {&ResultsDisplayOptionTable,     &ResultsGroupOptionTable,
                                 &ResultsTotalsOptionTable,      &ResultsSortFilesOptionTable,
                                 &ResultsSortMatchesOptionTable, &ResultsReplaceOptionTable};
  for (const TWordTable* Table : Tables) {
    const std::u16string& Item = items_[next_++];
    const int Value = EnumValue(*Table, Item);
    if (Value < 0) {
      SetError(u"Invalid results option \"" + Item + u"\"");
      // The bad item is already consumed, so the values after it still meet their own tables; the
      // error names the first bad one.
      continue;
    }
    const auto V = static_cast<uint8_t>(Value);
    // The address of the table tells which field the value belongs to; one of these six tests
    // holds in each round.
    if (Table == &ResultsDisplayOptionTable) ResultsOptions.Display = static_cast<TResultsDisplayOption>(V);
    if (Table == &ResultsGroupOptionTable) ResultsOptions.Group = static_cast<TResultsGroupOption>(V);
    if (Table == &ResultsTotalsOptionTable) ResultsOptions.Totals = static_cast<TResultsTotalsOption>(V);
    if (Table == &ResultsSortFilesOptionTable) ResultsOptions.SortFiles = static_cast<TResultsSortFilesOption>(V);
    if (Table == &ResultsSortMatchesOptionTable) ResultsOptions.SortMatches = static_cast<TResultsSortMatchesOption>(V);
    if (Table == &ResultsReplaceOptionTable) ResultsOptions.Replace = static_cast<TResultsReplaceOption>(V);
  }
}

namespace {

constexpr char16_t kMissingSwitch[] = u"Expected one more parameter 0 (zero) or 1 (one) to turn the option on or off";
constexpr char16_t kMissingFolder[] = u"Expected one more parameter with the full path to the folder";
constexpr char16_t kMissingFile[] = u"Expected one more parameter with the full path to the file";

}  // namespace

// The option words and their handlers; words of one family share a handler that tells them apart by the word.
const TTarvexCommandLine::TOptionHandler TTarvexCommandLine::kOptionHandlers[] = {
    {u"contextfile", &TTarvexCommandLine::ContextPathOption},
    {u"contextfolder", &TTarvexCommandLine::ContextPathOption},
    {u"contextfolderrecurse", &TTarvexCommandLine::ContextPathOption},
    {u"searchtext", &TTarvexCommandLine::SearchTermOption},
    {u"replacetext", &TTarvexCommandLine::SearchTermOption},
    {u"searchbytes", &TTarvexCommandLine::SearchTermOption},
    {u"replacebytes", &TTarvexCommandLine::SearchTermOption},
    {u"searchtextfile", &TTarvexCommandLine::SearchTextFileOption},
    {u"searchbytesfile", &TTarvexCommandLine::SearchTextFileOption},
    {u"regex", &TTarvexCommandLine::SearchKindOption},
    {u"literal", &TTarvexCommandLine::SearchKindOption},
    {u"delimitprefix", &TTarvexCommandLine::DelimiterOption},
    {u"delimitsearch", &TTarvexCommandLine::DelimiterOption},
    {u"delimitreplace", &TTarvexCommandLine::DelimiterOption},
    {u"optnonoverlap", &TTarvexCommandLine::ActionSwitchOption},
    {u"optdotall", &TTarvexCommandLine::ActionSwitchOption},
    {u"optwords", &TTarvexCommandLine::ActionSwitchOption},
    {u"optcase", &TTarvexCommandLine::ActionSwitchOption},
    {u"optadaptive", &TTarvexCommandLine::ActionSwitchOption},
    {u"optinvert", &TTarvexCommandLine::ActionSwitchOption},
    {u"context", &TTarvexCommandLine::ContextTypeOption},
    {u"contextextra", &TTarvexCommandLine::ContextExtraOption},
    {u"target", &TTarvexCommandLine::TargetOption},
    {u"backup", &TTarvexCommandLine::BackupOption},
    {u"optbinary", &TTarvexCommandLine::SelectionSwitchOption},
    {u"optarchives", &TTarvexCommandLine::SelectionSwitchOption},
    {u"markresults", &TTarvexCommandLine::MarkResultsOption},
    {u"folder", &TTarvexCommandLine::FolderOption},
    {u"folderrecurse", &TTarvexCommandLine::FolderOption},
    {u"folderexclude", &TTarvexCommandLine::FolderOption},
    {u"file", &TTarvexCommandLine::FileOption},
    {u"fileexclude", &TTarvexCommandLine::FileOption},
    {u"masks", &TTarvexCommandLine::MasksOption},
    {u"resultsoptions", &TTarvexCommandLine::ResultsOptionsOption},
    {u"save", &TTarvexCommandLine::SaveOption},
};

// The option words that only turn a flag of the windowless run on.
const TTarvexCommandLine::TOptionFlag TTarvexCommandLine::kOptionFlags[] = {
    {u"noundo", &TTarvexCommandLine::NoUndo},   {u"noundomanager", &TTarvexCommandLine::NoUndoManager},
    {u"nocache", &TTarvexCommandLine::NoCache}, {u"preview", &TTarvexCommandLine::Preview},
    {u"execute", &TTarvexCommandLine::Execute}, {u"quick", &TTarvexCommandLine::Quick},
    {u"silent", &TTarvexCommandLine::Silent},   {u"reuse", &TTarvexCommandLine::Reuse},
    {u"quit", &TTarvexCommandLine::Quit},
};

// Word comes in lower case and without its "-" or "/". Action words are tried first, then the
// handlers, then the flags; the first match ends the search.
void TTarvexCommandLine::DispatchOption(const std::u16string& Word) {
  const int ActionWord = ActionTypeTable.Find(Word);
  if (ActionWord >= 0) {
    // GetAction() may first load a file named earlier: "a.tva /replace" loads the action and then
    // changes only its type.
    GetAction().ActionType = static_cast<TActionType>(ActionWord);
    return;
  }
  for (const TOptionHandler& Option : kOptionHandlers)
    if (Option.Word == Word) return (this->*Option.Handle)(Word);
  for (const TOptionFlag& Option : kOptionFlags)
    if (Option.Word == Word) {
      // The table holds pointers to bool members, so a new flag needs a row there and a word in
      // kOptionWords, but no code here.
      this->*Option.Flag = true;
      return;
    }
  // Also the end for an item such as "/typo" that IsOptionItem took for an option without knowing
  // the word.
  SetError(Format1(u"/%s is not a valid Tarvex command line parameter", Word));
}

// Each sentence starts with an empty line, so the text can be put straight after a message; it is
// empty when nothing is missing. Folders come before files.
std::u16string TTarvexCommandLine::MissingNamesText() const {
  std::u16string Text;
  for (const std::u16string& Folder : MissingFolders)
    Text += u"\r\n\r\n" + Format1(u"The folder %s does not exist.", Folder);
  for (const std::u16string& File : MissingFiles) Text += u"\r\n\r\n" + Format1(u"The file %s does not exist.", File);
  return Text;
}

void TTarvexCommandLine::ContextPathOption(const std::u16string& Word) {
  std::u16string P;
  if (Word == u"contextfile") {
    if (!NextParameter(P, kMissingFile)) return;
    ContextFile = ResolveCommandLineName(P);
    // next_ - 1 is the parameter just taken, so the absolute path replaces it and not the option
    // word.
    KeepAbsolute(next_ - 1, ContextFile);
    return;
  }
  if (!NextParameter(P, kMissingFolder)) return;
  ContextFolder = ResolveCommandLineName(P);
  KeepAbsolute(next_ - 1, ContextFolder);
  // Assigned either way, so a later /contextfolder turns off the recursion of an earlier
  // /contextfolderrecurse.
  ContextFolderRecurse = Word == u"contextfolderrecurse";
}

void TTarvexCommandLine::SearchTermOption(const std::u16string& Word) {
  // Two tests tell the four words apart: "searchtext" is search and text, "replacebytes" is
  // replacement and bytes.
  const bool Search = Word.starts_with(u"search"), Bytes = Word.ends_with(u"bytes");
  std::u16string P;
  if (!NextParameter(P, Bytes ? (Search ? u"Expected one more parameter with the bytes to search for"
                                        : u"Expected one more parameter with the replacement bytes")
                              : (Search ? u"Expected one more parameter with the text to search for"
                                        : u"Expected one more parameter with the replacement text")))
    return;
  TTarvexAction& A = GetAction();
  if (Bytes) {
    ParseHex(P, Search ? A.SearchBytes : A.ReplaceBytes);
    // The replacement sets the type as well as the search term does, so the last of these options
    // decides whether the action works on bytes or on text.
    A.SearchType = IsDelimitedSearchType(A.SearchType) ? stHexDelimited : stHex;
  } else {
    (Search ? A.SearchText : A.ReplaceText) = P;
    A.SearchType = TextForm(A.SearchType);
  }
}

void TTarvexCommandLine::SearchTextFileOption(const std::u16string& Word) {
  LoadSearchTextFile(Word == u"searchbytesfile");
}

void TTarvexCommandLine::SearchKindOption(const std::u16string& Word) {
  TTarvexAction& A = GetAction();
  // Read before the type is overwritten, so that /regex and /literal change the kind of term and
  // leave the delimiting as it was.
  const bool Delimited = IsDelimitedSearchType(A.SearchType);
  if (Word == u"regex")
    A.SearchType = Delimited ? stRegexDelimited : stRegex;
  else
    A.SearchType = Delimited ? stLiteralDelimited : stLiteral;
}

void TTarvexCommandLine::DelimiterOption(const std::u16string& Word) {
  TTarvexAction& A = GetAction();
  // Any of the three delimiters makes the search delimited, while bytes, regex or literal is kept.
  A.SearchType = DelimitedForm(A.SearchType);
  std::u16string P;
  if (NextParameter(P, u"Expected one more parameter with the delimiter"))
    (Word == u"delimitprefix"   ? A.PrefixDelimiter
     : Word == u"delimitsearch" ? A.SearchDelimiter
                                : A.ReplaceDelimiter) = P;
}

// One parameter, 0 or 1, serves all six words, and the word picks the field. The value is
// converted once, so a bad one is reported once.
void TTarvexCommandLine::ActionSwitchOption(const std::u16string& Word) {
  std::u16string P;
  if (!NextParameter(P, kMissingSwitch)) return;
  TTarvexAction& A = GetAction();
  const bool On = ParseBoolean(P);
  if (Word == u"optnonoverlap") A.Concurrent = On;
  if (Word == u"optdotall") A.DotAll = On;
  if (Word == u"optwords") A.WholeWords = On;
  if (Word == u"optcase") A.CaseSensitive = On;
  if (Word == u"optadaptive") A.CaseAdaptive = On;
  if (Word == u"optinvert") A.Sectioning.InvertResults = On;
}

void TTarvexCommandLine::ContextTypeOption(const std::u16string&) {
  std::u16string P;
  if (!NextParameter(P, u"/context parameter must be followed by the context type")) return;
  // Only the word is accepted here, not the number that the target and backup types also allow.
  const int Type = ContextTypeTable.Find(Lower(P));
  if (Type < 0)
    SetError(Format1(u"%s is not a valid context type for the /context parameter", P));
  else
    GetAction().Context.ContextType = static_cast<TContextType>(Type);
}

void TTarvexCommandLine::SelectionSwitchOption(const std::u16string& Word) {
  std::u16string P;
  if (!NextParameter(P, kMissingSwitch)) return;
  const bool On = ParseBoolean(P);
  // May load a selection named earlier, so the switch is set on top of what that file holds.
  TTarvexFileSelection& S = GetFileSelection();
  (Word == u"optbinary" ? S.Binary : S.SearchArchives) = On;
}

void TTarvexCommandLine::MarkResultsOption(const std::u16string&) {
  std::u16string P;
  if (!NextParameter(P, u"Expected the path to a .tvr Tarvex Results file after the /markresults parameter")) return;
  // MarkResults resolves the name again for itself; this call only updates the item for
  // AbsolutePathsText.
  KeepAbsolute(next_ - 1, ResolveCommandLineName(P));
  MarkResults(P);
}

// Marking does not move next_, so next_ - 1 is still the parameter. If no path could be resolved
// the text is empty and KeepAbsolute leaves the item as given.
void TTarvexCommandLine::FolderOption(const std::u16string& Word) {
  std::u16string P;
  if (NextParameter(P, kMissingFolder))
    KeepAbsolute(next_ - 1, MarkFolders(P, Word == u"folderrecurse", Word == u"folderexclude"));
}

void TTarvexCommandLine::FileOption(const std::u16string& Word) {
  std::u16string P;
  if (NextParameter(P, kMissingFile)) KeepAbsolute(next_ - 1, MarkFiles(P, Word == u"fileexclude"));
}

void TTarvexCommandLine::MasksOption(const std::u16string&) {
  if (items_.size() - next_ < 3) {
    SetError(u"Expected three parameters with mask options after /masks");
    // Skips what there is of the three parameters; the limit keeps next_ from passing the end,
    // which the unsigned counts elsewhere rely on.
    next_ = std::min(items_.size(), next_ + 3);
    return;
  }
  const std::u16string Include = items_[next_], Exclude = items_[next_ + 1], Regex = items_[next_ + 2];
  next_ += 3;
  // The third parameter tells whether both mask lists are regular expressions. A bad value sets
  // the error and is taken as 0.
  const bool IsRegex = ParseBoolean(Regex);
  GetFileSelection().SetGlobalMasks(Include, Exclude, false, true, IsRegex);
}

void TTarvexCommandLine::SaveOption(const std::u16string&) {
  std::u16string P;
  if (!NextParameter(P, u"Expected one more parameter with a file name")) return;
  SaveFile = ResolveCommandLineName(P);
  KeepAbsolute(next_ - 1, SaveFile);
  const std::u16string Ext = Lower(plat::ExtractFileExt(SaveFile));
  // These two document types take no encoding, so an item after such a name is left for Walk and
  // SaveEncoding keeps its value. For any other extension the next item is tried as an encoding.
  if (Ext != u".tvr" && Ext != u".tvsr") SaveEncoding = SaveEncodingParameter();
}
