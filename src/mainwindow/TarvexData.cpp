// The results text: locking, formatting operations, totals and the per-file, per-target and per-match blocks
// (see TarvexData.h). The messages text and the lookups live in TarvexDataMessages.cpp and
// TarvexDataLookups.cpp.
#include "mainwindow/TarvexData.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "model/TarvexDescriptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResultsMessages.h"
#include "model/TarvexStrings.h"
#include "platform/paths.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"

namespace {

// Builds the results text as a row of pieces, each with a colour category and the record it shows.
// BuildResults clears the text, prepares the unique and sorted lists under the write lock, goes
// over to the read lock and then appends totals and blocks by file, by target or by unique match.
// The block methods end in AppendText, AppendLines or the hex buffer of AppendBytes, and they
// share the current Shift, the hanging indents in wrap_ and the TooLarge state. Where an earlier
// text with equal settings is given, unchanged blocks are copied from it instead of being built.
// Smaller builds make the occurrences list of one unique match and the text for printing.
constexpr std::u16string_view kCRLF = u"\r\n";
constexpr std::u16string_view kTotalLabel = u"TOTAL:    ";
constexpr std::u16string_view kTargetLabel = u"TARGET:   ";
constexpr std::u16string_view kBackupLabel = u"BACKUP:   ";
// How much of a unique text a heading quotes.
constexpr size_t kHeadingChars = 32;
constexpr size_t kHeadingBytes = 16;
// Pieces a match line in its numbered context takes (number column 3, context before and after, match, line
// break) and a file's header and totals, for reserving the run store.
constexpr int64_t kPiecesPerMatch = 8;
constexpr int64_t kPiecesPerFile = 6;
// The upper bound of the reservation, 33,554,432 runs, whatever the estimate says.
constexpr int64_t kMaxReservedRuns = int64_t(1) << 25;

// Digits and the minus sign are ASCII, so each char can be widened as it is.
std::u16string Num(int64_t N) {
  const std::string s = std::to_string(N);
  return std::u16string(s.begin(), s.end());
}

std::u16string FmtMessage(std::u16string_view Pattern, std::initializer_list<std::u16string_view> Args) {
  return FormatResultMessage(Pattern, Args);
}

// The comparison relies on the order of the enumeration: the displays that show matches start at
// rdoMatch.
bool IsMatchDisplay(TResultsDisplayOption D) { return D >= rdoMatch; }
bool IsContextDisplay(TResultsDisplayOption D) { return D == rdoMatchContext || D == rdoMatchContextNumber; }
bool IsAligned(TResultsDisplayOption D) { return D == rdoAlignMatchContext || D == rdoAlignMatchContextNumber; }
bool IsNumberedDisplay(TResultsDisplayOption D) {
  return D == rdoMatchNumber || D == rdoMatchContextNumber || D == rdoAlignMatchContextNumber;
}
bool IsFindType(TActionType T) { return T == atFind || T == atFindName || T == atMerge; }
// This too relies on the enumeration's order: the values from rtoGroup on are those that count
// groups.
bool IsGroupTotals(TResultsTotalsOption T) { return T >= rtoGroup; }
bool IsHeaderTotals(TResultsTotalsOption T) { return T == rtoHeader || T == rtoHeaderGroup; }

// A character the character column shows as a middle dot.
char16_t HexShown(char16_t C) { return C < 0x20 || (C >= 0x7F && C <= 0x9F) ? char16_t(0xB7) : C; }

}  // namespace

TTarvexData::TTarvexData(TTarvexResults* AResults, const TResultsOptions& AOptions, bool AShowBackupFiles,
                         const TResultsTextSettings& ASettings)
    : Results(AResults), Options(AOptions), ShowBackupFiles(AShowBackupFiles), Settings(ASettings) {
  // ClearAll computes the limit again, so a change of Settings takes effect with the next build.
  MemoryLimit = LimitFromMegabytes(Settings.MemoryMegabytes);
}

TTarvexData::~TTarvexData() = default;

// Each build starts here. The indents, file positions and folds hold offsets or item numbers of
// the old text and would be wrong in the new one, so they must go together with it.
void TTarvexData::ClearAll(bool ReleaseRuns) {
  TTarvexDataBase::Clear(ReleaseRuns);
  wrap_.clear();
  hexCount_ = 0;
  hexSegments_.clear();
  hexPendingIndent_ = false;
  FilePositions.clear();
  FoldRanges.clear();
  FoldMoves.clear();
  FoldMovesFrom = nullptr;
  BinaryNoticeShown = ProprietaryNoticeShown = MemoryNoticeShown = false;
  // -1 means that lines are not aligned. It differs from 0, which is the shift of the match that
  // already stands in the alignment column.
  Shift = -1;
  AlignColumn = 0;
  TookWriteLock = false;
  MemoryLimit = LimitFromMegabytes(Settings.MemoryMegabytes);
}

// ---- Categories.

int32_t TTarvexData::MatchCategory(const TResultsMatch& M) const {
  const TActionType t = Results->ActionType;
  // Adding 10 before the second remainder keeps the index within 0 to 9 for a negative number:
  // term 12 gives 2, and term -3 gives -3, then 7, then 7.
  if (Settings.FountainColors && (t == atSimple || t == atSearch || (t == atCollect && Options.Replace == rroMatch)))
    return kCatFountain + ((M.SearchTerm % 10) + 10) % 10;
  // A match that was replaced has its own colour, except when collecting.
  return (M.SourceReplaced || M.TargetReplaced) && t != atCollect ? kCatReplaced : kCatMatch;
}

int32_t TTarvexData::ReplacementCategory(const TResultsMatch& M) const {
  // Here the replacement stands without its match, so it carries the search term's colour in the
  // match's place; otherwise it keeps the common replacement colour.
  if (Settings.FountainColors && Results->ActionType == atCollect && Options.Replace == rroReplace)
    return kCatFountain + ((M.SearchTerm % 10) + 10) % 10;
  return kCatReplacement;
}

// ---- Formatting.

void TTarvexData::AddWrapIndent(int32_t Indent) {
  // A second indent at the same offset replaces the first. So the offsets in wrap_ rise strictly,
  // as the binary search of GetWrapIndent needs.
  if (!wrap_.empty() && wrap_.back().Offset == Size) {
    wrap_.back().Indent = Indent;
    return;
  }
  // Room is asked for in steps of kWrapStep entries instead of being left to the vector's own
  // growth.
  if (wrap_.size() == wrap_.capacity()) wrap_.reserve(wrap_.size() + kWrapStep);
  wrap_.push_back({Size, Indent});
}

int32_t TTarvexData::GetWrapIndent(int64_t Offset) const {
  const auto it = std::lower_bound(wrap_.begin(), wrap_.end(), Offset,
                                   [](const TWrapIndent& W, int64_t O) { return W.Offset < O; });
  // An indent counts only for the line that starts exactly at its offset; other offsets get 0.
  return it != wrap_.end() && it->Offset == Offset ? it->Indent : 0;
}

void TTarvexData::AppendIndent(bool ByIndent, bool Numbered) {
  // There are two ways to move a line: a hanging indent, which is kept beside the text and adds no
  // characters, or real spaces. With a number and a Shift of 5 the hanging indent is kWrapIndent +
  // 5.
  if (ByIndent) {
    const int32_t indent = (Numbered ? kWrapIndent : 0) + std::max(Shift, 0);
    if (indent > 0 && (Shift > 0 || Numbered)) AddWrapIndent(indent);
  } else if (Shift > 0) {
    AppendSpaces(Shift, kCatPlain);
  }
}

void TTarvexData::AppendLines(std::u16string_view Text, int32_t Category, bool Numbered, bool First, bool ByIndent,
                              TTarvexItem Item) {
  // Without alignment and number no line needs an indent, so the text goes in as one piece,
  // however many lines it has.
  if (Shift < 0 && !Numbered) {
    AppendText(Text, Category, Item);
    return;
  }
  if (First && Shift > 0) AppendIndent(ByIndent, false);
  // Lines after the first must stand under the text of the first: behind the width of the number,
  // if there is one, and behind the shift, with -1 counted as 0.
  const int32_t continuation = (Numbered ? kWrapIndent : 0) + std::max(Shift, 0);
  const auto length = static_cast<ptrdiff_t>(Text.size());
  ptrdiff_t start = 0;
  bool firstLine = true;
  // The flag lets the loop run once for an empty text, so that the append is made and the item is
  // not lost.
  while (firstLine || start < length) {
    ptrdiff_t pos = start + 1;
    SkipToLineBreak(Text, pos);
    const ptrdiff_t end = std::min(pos, length);
    // The indent is recorded at the current end of the text, so this has to come before the line
    // itself is appended.
    if (!firstLine && continuation > 0) AddWrapIndent(continuation);
    AppendText(Text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), Category, Item);
    firstLine = false;
    start = end;
  }
}

// Collects bytes in the line buffer together with segments that remember colour and item. Several
// calls can fill one hex line, such as context, match and context, so the caller must end the
// entry with FlushHexLine or the last bytes stay unwritten.
void TTarvexData::AppendBytes(std::string_view Bytes, int32_t Category, bool Numbered, TTarvexItem Item) {
  size_t i = 0;
  do {
    // A full line is written only when more comes. An entry of exactly kHexLineBytes bytes thus
    // leaves a full buffer to the caller's flush and gets no empty second line.
    if (hexCount_ == kHexLineBytes) {
      FlushHexLine();
      hexPendingIndent_ = Numbered;
    }
    // A segment stores just its start; it ends where the next one starts or at hexCount_. Empty
    // Bytes leave a segment without length, which the flush passes over.
    hexSegments_.push_back({hexCount_, Category, Item});
    while (hexCount_ < kHexLineBytes && i < Bytes.size()) hexBytes_[hexCount_++] = static_cast<uint8_t>(Bytes[i++]);
  } while (i < Bytes.size());
}

// Writes the buffered line in two passes over the segments, first as hex digits and then as
// characters, so that colours and clicks work alike in both columns.
void TTarvexData::FlushHexLine() {
  if (hexCount_ == 0) {
    hexSegments_.clear();
    return;
  }
  if (hexPendingIndent_) {
    // The hanging indent belongs to the start of the line and must be recorded before the first
    // piece moves Size.
    AddWrapIndent(kWrapIndent);
    hexPendingIndent_ = false;
  }
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const auto stopOf = [&](size_t s) { return s + 1 < hexSegments_.size() ? hexSegments_[s + 1].First : hexCount_; };
  std::u16string piece;
  for (size_t s = 0; s < hexSegments_.size(); ++s) {
    const THexSegment& seg = hexSegments_[s];
    const int32_t stop = stopOf(s);
    if (stop <= seg.First) continue;
    // Gaps between segments are plain, gaps within a segment take its colour. In front of the
    // ninth byte the gap is two spaces wide, here as well as in the loop below.
    if (seg.First == 8)
      AppendText(u"  ", kCatPlain);
    else if (seg.First > 0)
      AppendText(u" ", kCatPlain);
    piece.clear();
    for (int32_t k = seg.First; k < stop; ++k) {
      if (k > seg.First) piece += k == 8 ? u"  " : u" ";
      piece += kDigits[hexBytes_[k] >> 4];
      piece += kDigits[hexBytes_[k] & 15];
    }
    AppendText(piece, seg.Category, seg.Item);
  }
  // Two digits per byte and one space between bytes, plus the wider middle gap: 3 bytes take 8
  // columns, and 10 bytes take 30 - 1 + 1 = 30. The rest up to kHexCharColumn is filled, so that
  // short lines keep the character column in place.
  const int32_t width = 3 * hexCount_ - 1 + (hexCount_ > 8 ? 1 : 0);
  AppendSpaces(kHexCharColumn - width, kCatPlain);
  for (size_t s = 0; s < hexSegments_.size(); ++s) {
    const THexSegment& seg = hexSegments_[s];
    const int32_t stop = stopOf(s);
    if (stop <= seg.First) continue;
    piece.clear();
    for (int32_t k = seg.First; k < stop; ++k) piece += HexShown(DecodeSingleByte(hexBytes_[k], HexCharFormat));
    AppendText(piece, seg.Category, seg.Item);
  }
  AppendText(kCRLF, kCatPlain);
  hexCount_ = 0;
  hexSegments_.clear();
}

// ---- Locking.

void TTarvexData::LockAndPrepare(bool& HoldsRead, bool& HoldsWrite, bool ForMessages, int32_t FirstFile) {
  plat::TtdReadWriteSync& lock = Results->Lock;
  // Takes the write lock at the first preparation that needs it and does nothing on further calls.
  // The flags belong to the caller's lock object, so the lock is released also when a preparation
  // throws.
  const auto write = [&] {
    if (!HoldsWrite) {
      lock.BeginWrite();
      HoldsWrite = true;
    }
  };
  const TResultsGroupOption g = Options.Group;
  const bool collects = Results->ActionType == atCollect;
  if (!ForMessages && IsMatchDisplay(Options.Display)) {
    // These settings list matches across files and need the unique matches of the whole results;
    // ByMatchListing tests the same groups and must stay in step with this condition.
    if (g == rgoMatch || g == rgoMatchFile || (g == rgoNone && Options.SortMatches != rsmNone)) {
      write();
      Results->UpdateUniqueMatches(Results->CaseSensitive, collects);
    } else if (g == rgoFileMatch || g == rgoFileMatchVoid || Options.SortMatches != rsmNone) {
      write();
      // The lists inside each file are enough here. Files before FirstFile are left as they are.
      for (int32_t i = std::max(FirstFile, 0); i < Results->SourceFiles.Count(); ++i)
        Results->SourceFiles.GetItem(i)->UpdateUniqueMatches(Results->CaseSensitive, collects);
    }
  }
  if (!ForMessages && IsAligned(Options.Display)) {
    write();
    // The column at which aligned matches stand, worked out over all results; AppendMatchInContext
    // moves each match by its distance from it.
    AlignColumn = Results->MaxColumn(Settings.ResultsTabSize);
  }
  // Values below rsfAlphaInc keep the order in which the files are stored and need no sorted list.
  if (Options.SortFiles >= rsfAlphaInc) {
    if (ForMessages || Options.Display != rdoFileTarget) {
      write();
      Results->SourceFiles.PrepareSortOrder(Options.SortFiles);
    } else {
      write();
      Results->TargetFiles.PrepareSortOrder(Options.SortFiles);
    }
  }
  // This has to be noted before the downgrade, which clears HoldsWrite.
  TookWriteLock = HoldsWrite;
  if (HoldsWrite) {
    // Going straight from writing to reading lets no other writer in between, so the lists just
    // prepared are still right while the text is built from them.
    lock.DowngradeToRead();
    HoldsWrite = false;
  } else {
    lock.BeginRead();
  }
  HoldsRead = true;
}

// ---- Orders.

namespace {

// Each order has a sorted list of its own, and its length is the bound for indexes passed to
// GetItemInSortOrder with the same order. List.Count() would be the wrong bound wherever a sorted
// list is shorter.
template <class T>
int32_t CountInOrder(const TResultsFileList<T>& List, int Order) {
  switch (Order) {
    case rsfAlphaInc:
    case rsfAlphaDec: return List.ByNameCount();
    case rsfTotalInc:
    case rsfTotalDec: return List.ByCountCount();
    case rsfNewOld:
    case rsfOldNew: return List.ByDateCount();
    default: return List.Count();
  }
}

}  // namespace

int32_t TTarvexData::SourceCountInOrder() const { return CountInOrder(Results->SourceFiles, Options.SortFiles); }
int32_t TTarvexData::TargetCountInOrder() const { return CountInOrder(Results->TargetFiles, Options.SortFiles); }

const TResultsFileSource* TTarvexData::SourceInOrder(int32_t i) const {
  return Results->SourceFiles.GetItemInSortOrder(i, Options.SortFiles);
}

const TResultsFileTarget* TTarvexData::TargetInOrder(int32_t i) const {
  return Results->TargetFiles.GetItemInSortOrder(i, Options.SortFiles);
}

std::vector<const TResultsUniqueFileMatch*> TTarvexData::FilesOfGlobal(const TResultsUniqueGlobalMatch& G) const {
  const std::vector<TResultsUniqueFileMatch*>* list = &G.FileMatches;
  switch (Options.SortFiles) {
    case rsfAlphaInc:
    case rsfAlphaDec: list = &G.FileMatchesByName; break;
    case rsfTotalInc:
    case rsfTotalDec: list = &G.FileMatchesByCount; break;
    case rsfNewOld:
    case rsfOldNew: list = &G.FileMatchesByDate; break;
    default: break;
  }
  // A sorted list of another length does not cover the same files; the stored order is then used,
  // so that no file is left out.
  if (list->size() != G.FileMatches.size()) list = &G.FileMatches;
  std::vector<const TResultsUniqueFileMatch*> out(list->begin(), list->end());
  // The low bit of the order's value tells the two directions of a pair apart: both use the same
  // list, and the odd one reads it from the end.
  if (Options.SortFiles & 1) std::reverse(out.begin(), out.end());
  return out;
}

// ---- Totals.

bool TTarvexData::TotalsBefore() const {
  switch (Options.Totals) {
    case rtoHeader:
    case rtoBefore:
    case rtoBeforeAfter:
    case rtoHeaderGroup:
    case rtoBeforeGroup:
    case rtoBeforeAfterGroup: return true;
    default: return false;
  }
}

bool TTarvexData::TotalsAfter() const {
  switch (Options.Totals) {
    case rtoAfter:
    case rtoBeforeAfter:
    case rtoAfterGroup:
    case rtoBeforeAfterGroup: return true;
    default: return false;
  }
}

bool TTarvexData::GroupedInFile() const { return Options.Group == rgoFileMatch || Options.Group == rgoFileMatchVoid; }

bool TTarvexData::ByMatchListing() const {
  const TTarvexResults& r = *Results;
  // A quick run and the find actions do not get a listing by match, whatever grouping is set;
  // BuildResults then lists by file.
  if (r.Mode == emQuick || IsFindType(r.ActionType)) return false;
  const TResultsGroupOption g = Options.Group;
  return g == rgoMatch || g == rgoMatchFile || (g == rgoNone && Options.SortMatches != rsmNone);
}

std::u16string TTarvexData::NotListedText(int64_t Deleted, int64_t DeletedGroups) const {
  const std::u16string n = Num(Results->CollectMinimum);
  // One match left out implies one group, so this case comes first. Five matches left out in two
  // groups give the last text with 5, 2 and the minimum; with nothing left out the result is empty
  // and callers add no line.
  if (Deleted == 1) return FmtMessage(ResultStrings.NotListedOneMatch, {n});
  if (DeletedGroups == 1) return FmtMessage(ResultStrings.NotListedMatchesOneGroup, {Num(Deleted), n});
  if (DeletedGroups > 1) return FmtMessage(ResultStrings.NotListedMatchesGroups, {Num(Deleted), Num(DeletedGroups), n});
  return {};
}

std::u16string TTarvexData::TotalsText(bool WithNote) const {
  const TTarvexResults& r = *Results;
  const int64_t m = r.MatchCount, f = r.MatchedFileCount;
  std::u16string text;
  if (IsFindType(r.ActionType)) {
    text = f == 1 ? std::u16string(ResultStrings.OneFileFound) : FmtMessage(ResultStrings.FilesFound, {Num(f)});
  } else if (Options.Group == rgoFileMatch || Options.Group == rgoFileMatchVoid || Options.Group == rgoMatch ||
             Options.Group == rgoMatchFile) {
    int64_t g = r.UniqueMatchCount;
    if (GroupedInFile()) {
      // Groups within files are counted per file: the same text found in three files counts as
      // three groups here, but as one in r.UniqueMatchCount.
      g = 0;
      for (const TResultsFileSource* s : r.SourceFiles) g += s->UniqueMatchCount;
    }
    // A single match implies a single group, so g is looked at only after m.
    if (m == 1 && f == 1)
      text = ResultStrings.OneMatchOneGroupOneFile;
    else if (m == 1)
      text = FmtMessage(ResultStrings.OneMatchOneGroupFiles, {Num(f)});
    else if (g == 1 && f == 1)
      text = FmtMessage(ResultStrings.MatchesOneGroupOneFile, {Num(m)});
    else if (g == 1)
      text = FmtMessage(ResultStrings.MatchesOneGroupFiles, {Num(m), Num(f)});
    else if (f == 1)
      text = FmtMessage(ResultStrings.MatchesGroupsOneFile, {Num(m), Num(g)});
    else
      text = FmtMessage(ResultStrings.MatchesGroupsFiles, {Num(m), Num(g), Num(f)});
  } else if (m == 1 && f == 1) {
    text = ResultStrings.OneMatchInOneFile;
  } else if (m == 1) {
    text = FmtMessage(ResultStrings.OneMatchInFiles, {Num(f)});
  } else if (f == 1) {
    text = FmtMessage(ResultStrings.MatchesInOneFile, {Num(m)});
  } else {
    text = FmtMessage(ResultStrings.MatchesInFiles, {Num(m), Num(f)});
  }
  const int64_t s = r.SourceFiles.Count();
  if (WithNote && f < s) {
    // o is the number of files not listed and x how many of them were filtered out. With 10 files,
    // 6 matched and 1 filtered, o is 4 and the note tells of 4 others, 3 of them without matches;
    // with 3 filtered, o - x is 1 and the note for one file without matches is taken.
    const int64_t o = s - f, x = r.FilteredFileCount;
    std::u16string note;
    if (x == 0)
      note = o == 1 ? std::u16string(ResultStrings.OneOtherNoMatchesNotListed)
                    : FmtMessage(ResultStrings.OthersNoMatchesNotListed, {Num(o)});
    else if (o == x)
      note = x == 1 ? std::u16string(ResultStrings.OneOtherFilteredNotListed)
                    : FmtMessage(ResultStrings.OthersFilteredNotListed, {Num(x)});
    else if (x == 1)
      note = o == 2 ? std::u16string(ResultStrings.TwoOthersNotListed)
                    : FmtMessage(ResultStrings.OthersNotListedOneFiltered, {Num(o), Num(o - 1)});
    else if (o - x == 1)
      note = FmtMessage(ResultStrings.OthersNotListedOneNoMatches, {Num(o), Num(x)});
    else
      note = FmtMessage(ResultStrings.OthersNotListed, {Num(o), Num(x), Num(o - x)});
    text += u"  ";
    text += note;
  }
  // Matches below the minimum are dropped by group, so the extra line about them goes with the
  // grouped listings alone.
  if (!IsFindType(r.ActionType) && (Options.Group == rgoFileMatch || Options.Group == rgoFileMatchVoid ||
                                    Options.Group == rgoMatch || Options.Group == rgoMatchFile)) {
    const std::u16string extra = NotListedText(r.DeletedMatchCount, r.DeletedUniqueMatchCount);
    if (!extra.empty()) {
      text += kCRLF;
      text += extra;
    }
  }
  return text;
}

void TTarvexData::AppendGrandTotals(bool WithNote) {
  // The whole line is one piece without a record; when TotalsText adds its second line, that is
  // part of the same piece.
  std::u16string line(kTotalLabel);
  line += TotalsText(WithNote);
  line += kCRLF;
  AppendText(line, kCatTotals);
}

std::u16string TTarvexData::FileTotalsText(const TResultsFileSource& F, bool Grouped) const {
  const std::u16string& path = F.FileName;
  // A filtered file gets this text whatever its counts are, so the test stands before them.
  if (F.Filtered) return FmtMessage(ResultStrings.FilteredOut, {path});
  const int64_t m = F.MatchCount();
  if (Grouped) {
    std::u16string text;
    if (m == 1)
      text = FmtMessage(ResultStrings.OneMatchOneGroupIn, {path});
    else if (F.UniqueMatchCount == 1)
      text = FmtMessage(ResultStrings.MatchesOneGroupIn, {Num(m), path});
    else
      text = FmtMessage(ResultStrings.MatchesGroupsIn, {Num(m), Num(F.UniqueMatchCount), path});
    const std::u16string extra = NotListedText(F.DeletedMatchCount, F.DeletedUniqueMatchCount);
    if (!extra.empty()) {
      text += kCRLF;
      text += extra;
    }
    return text;
  }
  return m == 1 ? FmtMessage(ResultStrings.OneMatchIn, {path}) : FmtMessage(ResultStrings.MatchesIn, {Num(m), path});
}

void TTarvexData::AppendTotalsLine(std::u16string Text, const std::u16string& Path, bool HeaderForm, TTarvexItem Item) {
  if (HeaderForm) {
    // In header form the text is cut before the path and gets no line break, because the caller's
    // next append writes the path as a piece of its own that can be clicked. The search starts at
    // 1, so a text that begins with the path is not cut to nothing; it gets its own line, as does
    // a text without the path.
    const size_t at = Path.empty() ? std::u16string::npos : Text.find(Path, 1);
    if (at != std::u16string::npos) {
      AppendText(std::u16string_view(Text).substr(0, at), kCatTotals, Item);
      return;
    }
  }
  Text += kCRLF;
  AppendText(Text, kCatTotals, Item);
}

std::u16string TTarvexData::HeaderName(const std::u16string& Path) const {
  return Settings.ResultsRelativePaths ? plat::ExtractFileName(Path) : Path;
}

std::u16string TTarvexData::HeaderPath(const TResultsFileSource& F) const {
  if (!Settings.ResultsRelativePaths) return F.FileName;
  const TFSItem* item = F.FSItem();
  if (!item) return {};
  // The file selection may be changed on the main thread meanwhile: its drive's lock keeps it still.
  TFSReadHold hold(item->DriveLock(), false);
  const TFSFolder* folder = item->Parent;
  // Shown is the path below the nearest marked folder. If the file or its own folder is marked,
  // the name alone is enough.
  if (item->Marked || !folder || folder->Marked) return item->Name;
  // Climbs from the folder's parent to the nearest marked one. With "a" marked and the file at
  // a/b/c.txt, the folder is b, and its path relative to a is put before the name.
  for (const TFSItem* above = folder->Parent; above; above = above->Parent)
    if (above->Marked) return folder->GetRelativePath(above, true) + item->Name;
  // Nothing above it is marked (a file marked alone was unmarked since the run): the whole path.
  return item->GetPath(false);
}

void TTarvexData::AppendTargetLines(const TResultsFileTarget& T) {
  AppendText(kTargetLabel, kCatPlain);
  AppendText(HeaderName(T.FileName), kCatTargetPath, TTarvexItem::Of(&T));
  AppendText(kCRLF, kCatPlain);
  if (ShowBackupFiles && !T.BackupFileName.empty()) {
    AppendText(kBackupLabel, kCatPlain);
    // The backup path carries the target's record too; its category is what tells the two lines
    // apart.
    AppendText(HeaderName(T.BackupFileName), kCatBackupPath, TTarvexItem::Of(&T));
    AppendText(kCRLF, kCatPlain);
  }
}

void TTarvexData::AppendFileHeader(const TResultsFileSource& F) {
  AppendText(HeaderPath(F), kCatSourcePath, TTarvexItem::Of(&F));
  AppendText(kCRLF, kCatPlain);
  // The target's lines follow the source's, so a header has up to three lines: source, target and
  // backup.
  if (F.TargetFile) AppendTargetLines(*F.TargetFile);
}

// ---- Memory texts.

void TTarvexData::AppendMemoryTips() {
  for (const TResultsFileSource* f : Results->SourceFiles) {
    // The first file that has details decides alone whether the tip about contexts is given.
    if (!f->HasDetails) continue;
    if (!f->Contexts.empty()) AppendText(std::u16string(ResultStrings.TooManyHintNoContext) + u"\r\n", kCatNote);
    break;
  }
  if (Results->Mode != emQuick) {
    AppendText(std::u16string(ResultStrings.TooManyHintQuickExecute) + u"\r\n" +
                   std::u16string(ResultStrings.QuickExecuteHint) + u"\r\n",
               kCatNote);
  }
}

void TTarvexData::AppendMemoryNotice() {
  // AppendSourceBlocks calls this again for each file after the limit was passed; the flag keeps
  // the notice to one per text.
  if (MemoryNoticeShown) return;
  MemoryNoticeShown = true;
  // The notice must get out even when the text is already over its limit.
  EnsureLineBreak();
  AppendText(std::u16string(ResultStrings.DisplayTooLarge) + u"\r\n", kCatError);
  const TResultsDisplayOption d = Options.Display;
  if (IsContextDisplay(d) || IsAligned(d))
    AppendText(std::u16string(ResultStrings.DisplayHintNoContext) + u"\r\n", kCatError);
  if (Options.Replace == rroSeparate || Options.SortMatches != rsmNone)
    AppendText(std::u16string(ResultStrings.DisplayHintOrder) + u"\r\n", kCatError);
}

// ---- Matches.

bool TTarvexData::ShowsReplacement() const { return Options.Replace != rroMatch && Results->ActionType >= atCollect; }

void TTarvexData::AppendContextNumber(const TResultsContext& C, bool& Numbered) {
  // Numbered is set only when a number was really written, and is otherwise left as it came.
  // Callers use it to decide whether further lines need room for the number column.
  if ((Options.Display == rdoMatchContextNumber || Options.Display == rdoAlignMatchContextNumber) &&
      C.ContextNumber > 0) {
    AppendNumber(C.ContextNumber, kCatNumber, TTarvexItem::Of(&C));
    Numbered = true;
  }
}

void TTarvexData::AppendReplacementText(const TResultsMatch& M, bool Numbered, bool First, bool ByIndent) {
  const TTarvexItem item = TTarvexItem::Of(&M);
  // A split match without replacement text shows the name of the file it went to, or an empty
  // piece when it has no target.
  if (Results->ActionType == atSplit && M.Replacement.empty() && M.ReplaceBytes.empty()) {
    AppendText(M.Target ? std::u16string_view(M.Target->FileName) : std::u16string_view(), ReplacementCategory(M),
               item);
    return;
  }
  AppendLines(M.Replacement, ReplacementCategory(M), Numbered, First, ByIndent, item);
}

// An entry always ends its line, also an empty match with nothing shown, which gets an empty line of its own.
void TTarvexData::EndEntryLine(int64_t LineStart) {
  // Size equal to LineStart means that the entry wrote nothing. EnsureLineBreak would then find
  // the break of the line before and add none, so the empty line has to be written here. A
  // LineStart of -1 can't equal Size and asks just for the break.
  if (Size == LineStart)
    AppendText(kCRLF, kCatPlain);
  else
    EnsureLineBreak();
}

void TTarvexData::AppendMatchLine(const TResultsMatch& M) {
  const int64_t lineStart = Size;
  bool numbered = false;
  if (IsNumberedDisplay(Options.Display) && M.ContextNumber > 0) {
    // The number's record is the first context and not the match, so a click on it leads to the
    // context.
    AppendNumber(M.ContextNumber, kCatNumber, TTarvexItem::Of(M.FirstContext));
    numbered = true;
  }
  const bool binary = M.Source && M.Source->Binary;
  // The match is hidden when replacements stand alone, but only for actions that have
  // replacements.
  const bool showText = !(Options.Replace == rroReplace && Results->ActionType >= atCollect);
  const TTarvexItem item = TTarvexItem::Of(&M);
  if (binary) {
    if (showText) {
      AppendBytes(M.Bytes, MatchCategory(M), numbered, item);
      // Ends the match's hex line here, so that the replacement starts on a line of its own.
      FlushHexLine();
    }
    if (ShowsReplacement()) {
      if (Results->ActionType == atSplit && M.ReplaceBytes.empty()) {
        AppendText((M.Target ? M.Target->FileName : std::u16string()) + u"\r\n", ReplacementCategory(M), item);
      } else {
        // The replacement's line has no number; the hanging indent puts it under the match. This
        // works because the flush above has just ended a line.
        if (numbered && showText) AddWrapIndent(kWrapIndent);
        AppendBytes(M.ReplaceBytes, ReplacementCategory(M), numbered, item);
        FlushHexLine();
      }
    }
    EndEntryLine(lineStart);
    return;
  }
  const int32_t savedShift = Shift;
  // A match shown without context is not aligned, so the shift is switched off for this entry and
  // put back afterwards.
  Shift = -1;
  if (showText) AppendLines(M.Text, MatchCategory(M), numbered, false, false, item);
  if (ShowsReplacement()) {
    if (Options.Replace != rroInline && showText) {
      // Unless it is inline, the replacement goes under the match, and the line must be ended
      // before the indent is recorded for the next one.
      EnsureLineBreak();
      if (numbered) AddWrapIndent(kWrapIndent);
    }
    AppendReplacementText(M, numbered, false, false);
  }
  Shift = savedShift;
  EndEntryLine(lineStart);
}

void TTarvexData::AppendContextLine(const TResultsContext& C) {
  const int64_t lineStart = Size;
  bool numbered = false;
  AppendContextNumber(C, numbered);
  if (C.Source && C.Source->Binary) {
    // Binary lines are not aligned; just their continuation lines are indented when there is a
    // number.
    AppendBytes(C.Bytes, kCatPlain, numbered, TTarvexItem::Of(&C));
    FlushHexLine();
  } else {
    // Without a number the line is moved by a hanging indent. With one, the number already stands
    // at the line's start, so real spaces have to follow it.
    AppendLines(C.Text, kCatPlain, numbered, true, !numbered, TTarvexItem::Of(&C));
  }
  EndEntryLine(lineStart);
}

namespace {

// The part of context C that match M covers, as 0-based [Start, Stop) indexes of C's text (or bytes).
struct TCover {
  size_t Start = 0, Stop = 0;
  bool Starts = false, Ends = false;
};

// ContextStart and ContextStop count from 1: 5 and 8 give [4, 7), three characters. A match that
// started in an earlier context covers this one from 0, and one that goes on covers it to its end.
// Both ends are kept within Length, and Stop is not less than Start, so the lengths taken from
// them can't wrap around.
TCover CoverOf(const TResultsMatch& M, const TResultsContext& C, size_t Length) {
  TCover c;
  c.Starts = M.FirstContext == &C;
  c.Ends = M.LastContext == &C;
  c.Start = c.Starts ? std::min<size_t>(static_cast<size_t>(std::max(M.ContextStart - 1, 0)), Length) : 0;
  c.Stop = c.Ends ? std::min<size_t>(static_cast<size_t>(std::max(M.ContextStop - 1, 0)), Length) : Length;
  if (c.Stop < c.Start) c.Stop = c.Start;
  return c;
}

// Contexts of several steps may lie mixed in a file's list, so a range of indexes alone does not
// tell which of them belong to a match.
bool SameSteps(const TResultsContext& C, const TResultsMatch& M) {
  return C.SectionStep == M.SectionStep && C.MainStep == M.MainStep;
}

}  // namespace

// One context of a context block, split at the matches that cover it. Replaced: the second line of a separate
// replacement, with every match replaced by its replacement.
void TTarvexData::AppendContextPass(const TResultsContext& C, const std::vector<const TResultsMatch*>& Covering,
                                    bool Replaced, bool IndentOnly) {
  const int64_t lineStart = Size;
  const bool binary = C.Source && C.Source->Binary;
  const size_t length = binary ? C.Bytes.size() : C.Text.size();
  const TActionType type = Results->ActionType;
  // With replacements alone, the first pass already puts them in the matches' places.
  const bool replaceOnly = Options.Replace == rroReplace && type >= atCollect;
  bool numbered = false;
  if (IndentOnly)
    AddWrapIndent(kWrapIndent);
  else
    AppendContextNumber(C, numbered);
  const TTarvexItem contextItem = TTarvexItem::Of(&C);
  const auto piece = [&](size_t From, size_t To, int32_t Category, TTarvexItem Item) {
    // Empty ranges are dropped here, since the append methods would still add a piece or a segment
    // for them.
    if (To <= From) return;
    if (binary)
      AppendBytes(std::string_view(C.Bytes).substr(From, To - From), Category, numbered, Item);
    else
      AppendLines(std::u16string_view(C.Text).substr(From, To - From), Category, numbered, false, false, Item);
  };
  const auto replacement = [&](const TResultsMatch& M) {
    if (binary && !(type == atSplit && M.ReplaceBytes.empty()))
      AppendBytes(M.ReplaceBytes, ReplacementCategory(M), numbered, TTarvexItem::Of(&M));
    else
      AppendReplacementText(M, numbered, false, false);
  };
  // How much of the context has been dealt with. With matches at [2, 6) and [4, 9) the second
  // starts at 6, so text covered twice is written once.
  size_t at = 0;
  for (const TResultsMatch* m : Covering) {
    const TCover c = CoverOf(*m, C, length);
    const size_t start = std::max(c.Start, at);
    piece(at, start, kCatPlain, contextItem);
    if (Replaced || replaceOnly) {
      // A match over several contexts is replaced once, in the context where it starts; what it
      // covers in the others is left out.
      if (c.Starts) replacement(*m);
    } else {
      piece(start, std::max(c.Stop, start), MatchCategory(*m), TTarvexItem::Of(m));
      // An inline replacement waits for the context where the match ends, so that it stands behind
      // the whole match.
      if (Options.Replace == rroInline && type >= atCollect && c.Ends) replacement(*m);
    }
    at = std::max(at, c.Stop);
  }
  piece(at, length, kCatPlain, contextItem);
  if (binary) FlushHexLine();
  EndEntryLine(lineStart);
}

// Writes the file's contexts step by step, each context once however many matches lie in it. First
// it finds the matches that cover each context, then it goes through the contexts once per section
// and main step.
void TTarvexData::AppendContextBlocks(const TResultsFileSource& F) {
  // Which matches cover each context (a match may run through several contexts of its steps): pairs of
  // (context index, match) in context order, matches in file order within a context.
  const size_t n = F.Contexts.size();
  std::vector<std::pair<size_t, const TResultsMatch*>> covering;
  covering.reserve(F.Matches.size());
  // Steps count from 0. The largest numbers in use bound the two outer loops below, so a file of a
  // single step takes one pass.
  int32_t maxSection = 0, maxMain = 0;
  for (const auto& c : F.Contexts) {
    maxSection = std::max(maxSection, c->SectionStep);
    maxMain = std::max(maxMain, c->MainStep);
  }
  for (const auto& m : F.Matches) {
    if (!m->FirstContext) continue;
    const int32_t first = F.IndexOfContext(m->FirstContext);
    const int32_t last = m->LastContext ? F.IndexOfContext(m->LastContext) : first;
    if (first < 0) continue;
    // A match without a last context is taken to end in its first. Contexts of other steps between
    // the two are passed over.
    for (int32_t i = first; i <= std::max(first, last) && static_cast<size_t>(i) < n; ++i)
      if (SameSteps(*F.Contexts[static_cast<size_t>(i)], *m)) covering.emplace_back(static_cast<size_t>(i), m.get());
  }
  // Only the context index is compared; the stable sort keeps the matches of one context in the
  // order in which they were added, which AppendContextPass needs to move forward through the
  // text.
  std::stable_sort(covering.begin(), covering.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  const bool separate = Options.Replace == rroSeparate && Results->ActionType >= atCollect;
  std::vector<const TResultsMatch*> here;
  for (int32_t section = 0; section <= maxSection; ++section) {
    for (int32_t main = 0; main <= maxMain; ++main) {
      // The contexts are gone through from the start for each step, so the place in covering has
      // to start again too.
      auto next = covering.begin();
      for (size_t i = 0; i < n; ++i) {
        // Asked before each context, so that a stop or a full text does not wait for the end of a
        // long file.
        if (Stopped()) return;
        here.clear();
        while (next != covering.end() && next->first < i) ++next;
        for (auto it = next; it != covering.end() && it->first == i; ++it) here.push_back(it->second);
        const TResultsContext& c = *F.Contexts[i];
        if (c.SectionStep != section || c.MainStep != main) continue;
        AppendContextPass(c, here, false, false);
        // The second line is for separate replacements, and a context without a match would just
        // repeat itself.
        if (!separate || here.empty()) continue;
        // A context that lies wholly inside one match is not repeated.
        const size_t length = c.Source && c.Source->Binary ? c.Bytes.size() : c.Text.size();
        bool inside = false;
        // For a match over contexts 3 to 5, context 3 is repeated with the replacement and context
        // 4 is not repeated. Context 5 is repeated only if text follows the match's end in it.
        for (const TResultsMatch* m : here) {
          const TCover cv = CoverOf(*m, c, length);
          if (!cv.Starts && (!cv.Ends || cv.Stop >= length)) inside = true;
        }
        if (inside) continue;
        // The same conditions as in AppendContextNumber: the second line is indented exactly when
        // the first one got a number.
        const bool firstNumbered =
            (Options.Display == rdoMatchContextNumber || Options.Display == rdoAlignMatchContextNumber) &&
            c.ContextNumber > 0;
        AppendContextPass(c, here, true, firstNumbered);
      }
    }
  }
}

void TTarvexData::AppendStepContexts(const TResultsMatch& M, int32_t From, int32_t To) {
  const TResultsFileSource& F = *M.Source;
  // The range is half open: From is included and To is not. Values outside the list are cut off.
  for (int32_t i = std::max(From, 0); i < To && static_cast<size_t>(i) < F.Contexts.size(); ++i)
    if (SameSteps(*F.Contexts[static_cast<size_t>(i)], M)) AppendContextLine(*F.Contexts[static_cast<size_t>(i)]);
}

void TTarvexData::AppendMatchInContext(const TResultsMatch& M) {
  // Without a context there is nothing to stand in, and the match is shown by itself.
  if (!M.FirstContext) {
    AppendMatchLine(M);
    return;
  }
  const TResultsFileSource& F = *M.Source;
  const TResultsContext& first = *M.FirstContext;
  const TResultsContext& last = M.LastContext ? *M.LastContext : first;
  const bool binary = F.Binary;
  const TActionType type = Results->ActionType;
  // With the alignment column at 40 and the match at column 12 the entry is moved by 28, so that
  // its match starts at 40 too.
  Shift = IsAligned(Options.Display) ? AlignColumn - M.DisplayColumn : -1;
  const int32_t firstIndex = F.IndexOfContext(&first);
  // If the last context is not found or lies before the first, the first index is used, and no
  // contexts between are written.
  const int32_t lastIndex = std::max(F.IndexOfContext(&last), firstIndex);
  // The extra contexts before the match come first; the loop from extra + 1 stops short of the
  // match's own first context.
  if (M.FirstContextExtra) {
    const int32_t extra = F.IndexOfContext(M.FirstContextExtra);
    AppendContextLine(*M.FirstContextExtra);
    if (extra >= 0) AppendStepContexts(M, extra + 1, firstIndex);
  }
  const size_t firstLength = binary ? first.Bytes.size() : first.Text.size();
  const size_t lastLength = binary ? last.Bytes.size() : last.Text.size();
  // From counting from 1 to counting from 0, kept within the context, so that the substr calls
  // below get valid ranges.
  const size_t start = std::min<size_t>(static_cast<size_t>(std::max(M.ContextStart - 1, 0)), firstLength);
  const size_t stop = std::min<size_t>(static_cast<size_t>(std::max(M.ContextStop - 1, 0)), lastLength);
  const auto part = [&](const TResultsContext& C, size_t From, size_t To, int32_t Category, TTarvexItem Item,
                        bool Numbered, bool First) {
    // An empty range adds nothing, not even the shift, which is why the callers handle a match at
    // the start of its context themselves.
    if (To <= From) return;
    if (binary)
      AppendBytes(std::string_view(C.Bytes).substr(From, To - From), Category, Numbered, Item);
    else
      AppendLines(std::u16string_view(C.Text).substr(From, To - From), Category, Numbered, First, !Numbered, Item);
  };
  // The hex buffer has to be written out before EndEntryLine looks at Size; otherwise the line
  // would seem empty.
  const auto endLine = [&](int64_t LineStart) {
    if (binary) FlushHexLine();
    EndEntryLine(LineStart);
  };
  const bool hasText = binary ? !M.Bytes.empty() : !M.Text.empty();
  bool lineWritten = false, lineNumbered = false;
  if (hasText && !(Options.Replace == rroReplace && type >= atCollect)) {
    const int64_t lineStart = Size;
    AppendContextNumber(first, lineNumbered);
    // The shift comes with the first part of the line. If the match starts the context there is no
    // part before it, and the indent is added alone.
    if (start > 0)
      part(first, 0, start, kCatPlain, TTarvexItem::Of(&first), lineNumbered, true);
    else
      AppendIndent(!lineNumbered, false);
    const TTarvexItem item = TTarvexItem::Of(&M);
    const int32_t category = MatchCategory(M);
    if (&first == &last) {
      part(first, start, std::max(start, stop), category, item, lineNumbered, false);
    } else {
      part(first, start, firstLength, category, item, lineNumbered, false);
      // Contexts between the first and the last are match from end to end, each on a line with its
      // own number.
      for (int32_t i = firstIndex + 1; i < lastIndex && static_cast<size_t>(i) < F.Contexts.size(); ++i) {
        const TResultsContext& c = *F.Contexts[static_cast<size_t>(i)];
        if (!SameSteps(c, M)) continue;
        // -1 asks just for a line break: an unwritten line here must not become an empty one.
        endLine(-1);
        bool numbered = false;
        AppendContextNumber(c, numbered);
        part(c, 0, binary ? c.Bytes.size() : c.Text.size(), category, item, numbered, false);
      }
      endLine(-1);
      bool numbered = false;
      AppendContextNumber(last, numbered);
      part(last, 0, stop, category, item, numbered, false);
    }
    if (Options.Replace == rroInline && type >= atCollect) {
      if (binary && !(type == atSplit && M.ReplaceBytes.empty()))
        AppendBytes(M.ReplaceBytes, ReplacementCategory(M), lineNumbered, item);
      else
        AppendReplacementText(M, lineNumbered, false, false);
    }
    // The rest of the last context follows the match and an inline replacement on the same line.
    part(last, stop, lastLength, kCatPlain, TTarvexItem::Of(&last), lineNumbered, false);
    endLine(lineStart);
    lineWritten = true;
  }
  // An inline replacement was written above only if the match has text. For an empty match it is
  // written here, so that it is not lost.
  if (ShowsReplacement() && (Options.Replace != rroInline || !hasText)) {
    const int64_t lineStart = Size;
    bool numbered = false;
    // The number is not repeated under the match's line; an indent of the number's width plus the
    // shift takes its place. If no match line was written, this line carries the number itself.
    if (lineWritten && lineNumbered) {
      numbered = true;
      AppendIndent(true, true);
    } else {
      AppendContextNumber(first, numbered);
    }
    // A line that already has its indent must not get the shift a second time from its first part.
    const bool indented = numbered && lineWritten;
    if (start > 0)
      part(first, 0, start, kCatPlain, TTarvexItem::Of(&first), numbered, !indented);
    else if (!indented)
      AppendIndent(!numbered, false);
    if (binary && !(type == atSplit && M.ReplaceBytes.empty()))
      AppendBytes(M.ReplaceBytes, ReplacementCategory(M), numbered, TTarvexItem::Of(&M));
    else
      AppendReplacementText(M, numbered, false, !numbered);
    part(last, stop, lastLength, kCatPlain, TTarvexItem::Of(&last), numbered, false);
    endLine(lineStart);
  }
  if (M.LastContextExtra) {
    const int32_t extra = F.IndexOfContext(M.LastContextExtra);
    // The extra contexts behind the match run to LastContextExtra itself, hence the + 1.
    if (extra >= 0) AppendStepContexts(M, lastIndex + 1, extra + 1);
  }
  // Lines that follow, such as file headers and plain matches, must not be moved by this match's
  // shift.
  Shift = -1;
}

// ---- Unique matches.

void TTarvexData::AppendUniqueText(const TResultsUniqueMatch& U, TTarvexItem Item) {
  // When collecting, the unique texts take the replacement colour, otherwise the match colour.
  const int32_t category = Results->ActionType == atCollect ? kCatReplacement : kCatMatch;
  if (!U.Text.empty()) {
    AppendText(U.Text, category, Item);
    EnsureLineBreak();
  } else if (!U.Bytes.empty()) {
    // With group totals a count stands before the bytes, so further hex lines are indented to
    // match.
    AppendBytes(U.Bytes, category, IsGroupTotals(Options.Totals), Item);
    FlushHexLine();
  } else {
    // An empty unique match still gets a line, and its record hangs on the line break so that the
    // line can be clicked.
    AppendText(kCRLF, kCatPlain, Item);
  }
}

void TTarvexData::AppendUniqueEntry(const TResultsUniqueFileMatch& U, bool WithHeader, bool Singly) {
  // Entries below the minimum are left out here without a word; NotListedText reports them in the
  // totals.
  if (U.MatchCount < Results->CollectMinimum) return;
  if (WithHeader && U.Source) AppendFileHeader(*U.Source);
  // One line stands for the whole entry if that is asked for, or if its occurrences were not kept;
  // otherwise each occurrence is shown.
  if (Singly || !U.HasMatchList || U.Matches.empty()) {
    if (IsGroupTotals(Options.Totals)) AppendNumber(U.MatchCount, kCatGroupCount);
    AppendUniqueText(U, TTarvexItem::Of(&U));
    return;
  }
  const bool inContext = Options.Display != rdoMatch && Options.Display != rdoMatchNumber;
  for (const TResultsMatch* m : U.Matches) {
    if (Stopped()) return;
    if (inContext)
      AppendMatchInContext(*m);
    else
      AppendMatchLine(*m);
  }
}

void TTarvexData::AppendGlobalUniques() {
  const TTarvexResults& r = *Results;
  const bool byCount = Options.SortMatches == rsmTotalInc || Options.SortMatches == rsmTotalDec;
  const bool backwards = Options.SortMatches == rsmAlphaDec || Options.SortMatches == rsmTotalDec;
  const auto n = static_cast<int32_t>(byCount ? r.UniqueMatchesByCount.size() : r.UniqueMatches.size());
  for (int32_t k = 0; k < n && !Stopped(); ++k) {
    // Descending orders read the ascending list from its end: with five entries, k = 0 takes entry
    // 4.
    const int32_t i = backwards ? n - 1 - k : k;
    const TResultsUniqueGlobalMatch* g = byCount ? r.GetUniqueMatchByCount(i) : r.GetUniqueMatch(i);
    if (!g || g->MatchCount < r.CollectMinimum) continue;
    // Without grouping the sort decides the order alone: each occurrence is shown, file by file,
    // with neither a count nor a heading for the group.
    if (Options.Group == rgoNone) {
      for (const TResultsUniqueFileMatch* f : FilesOfGlobal(*g)) {
        if (Stopped()) break;
        AppendUniqueEntry(*f, false, false);
      }
      continue;
    }
    if (IsGroupTotals(Options.Totals)) AppendNumber(g->MatchCount, kCatGroupCount);
    AppendUniqueText(*g, TTarvexItem::Of(g));
    // The files of the group follow as headers without their matches.
    if (Options.Group == rgoMatchFile)
      for (const TResultsUniqueFileMatch* f : FilesOfGlobal(*g))
        if (f->Source) AppendFileHeader(*f->Source);
  }
  // A full text ends the loop early; the notice says why the list is cut short.
  if (TooLarge) AppendMemoryNotice();
}

// ---- File blocks.

bool TTarvexData::AppendFileNameBlock(const TResultsFileSource& F, bool Void) {
  // Files without matches are shown only by the options that ask for them.
  if (!F.Matched && !Void) return false;
  if (IsFindType(Results->ActionType)) {
    AppendFileHeader(F);
    return true;
  }
  const bool grouped = Results->GroupMatches;
  // In header form the totals must come first: they are cut before the path, and the header then
  // writes the path on the same line.
  if (IsHeaderTotals(Options.Totals)) {
    AppendTotalsLine(FileTotalsText(F, grouped), F.FileName, true, TTarvexItem::Of(&F));
    AppendFileHeader(F);
  } else {
    AppendFileHeader(F);
    // No matches come between header and totals in this block, so the options for totals after the
    // matches put them here as well.
    if (Options.Totals != rtoNone) AppendTotalsLine(FileTotalsText(F, grouped), F.FileName, false, TTarvexItem::Of(&F));
  }
  return true;
}

bool TTarvexData::AppendMatchBlock(const TResultsFileSource& F, bool Void) {
  // A file can have a count without stored matches; it still gets its header and totals, and only
  // a file with neither is left out.
  if (F.MatchCount() == 0 && F.Matches.empty() && !Void) return false;
  const int64_t before = Size;
  const bool byFile = Options.Group != rgoNone;
  const bool grouped = GroupedInFile();
  const TTarvexItem item = TTarvexItem::Of(&F);
  if (byFile) {
    if (IsHeaderTotals(Options.Totals)) {
      AppendTotalsLine(FileTotalsText(F, grouped), F.FileName, true, item);
      AppendFileHeader(F);
    } else {
      AppendFileHeader(F);
      // Totals after the matches alone are left for the end of the block.
      if (Options.Totals == rtoBefore || Options.Totals == rtoBeforeAfter || Options.Totals == rtoBeforeGroup ||
          Options.Totals == rtoBeforeAfterGroup)
        AppendTotalsLine(FileTotalsText(F, grouped), F.FileName, false, item);
    }
  }
  const TResultsDisplayOption d = Options.Display;
  // A sort within the file goes through its unique lists, which LockAndPrepare has brought up to
  // date for this option.
  if (Options.SortMatches != rsmNone) {
    const bool byCount = Options.SortMatches == rsmTotalInc || Options.SortMatches == rsmTotalDec;
    const bool backwards = Options.SortMatches == rsmAlphaDec || Options.SortMatches == rsmTotalDec;
    const size_t n = byCount ? F.UniqueMatchesByCount.size() : F.UniqueMatches.size();
    for (size_t k = 0; k < n && !Stopped(); ++k) {
      const size_t i = backwards ? n - 1 - k : k;
      const TResultsUniqueFileMatch* u = byCount ? F.UniqueMatchesByCount[i] : F.UniqueMatches[i].get();
      // When grouped, an entry is one line with its count; otherwise its occurrences are written
      // one after another in the sorted order.
      AppendUniqueEntry(*u, false, grouped);
    }
  } else if (F.HasDetails) {
    // A context display falls back to plain match lines for a file without contexts.
    if (IsContextDisplay(d) && !F.Contexts.empty()) {
      AppendContextBlocks(F);
    } else {
      for (const auto& m : F.Matches) {
        if (Stopped()) break;
        if (IsAligned(d))
          AppendMatchInContext(*m);
        else
          AppendMatchLine(*m);
      }
    }
  }
  if (byFile && TotalsAfter()) AppendTotalsLine(FileTotalsText(F, grouped), F.FileName, false, item);
  // Tells the caller whether anything was written, as an empty block must not be folded.
  return Size > before;
}

const TResultsFile* TTarvexData::FileInOrder(bool Targets, int32_t i) const {
  if (Targets) return TargetInOrder(i);
  return SourceInOrder(i);
}

bool TTarvexData::HasTargetInOrder(bool Targets, int32_t i) const { return Targets || SourceInOrder(i)->HasTarget(); }

size_t TTarvexData::PreviousPlaceOf(const TTarvexData& Previous, const TResultsFile* File) {
  // The index of the earlier text is made once and kept while the same text is asked about, so a
  // build does not search its list again for each file.
  if (placesOf_ != &Previous) {
    placesOf_ = &Previous;
    places_.clear();
    const auto& p = Previous.FilePositions;
    places_.reserve(p.size());
    // A text shows each file in one block.
    for (size_t k = 0; k + 1 < p.size(); ++k) places_[p[k].File] = k;
  }
  const auto at = places_.find(File);
  // SIZE_MAX for an unknown file is larger than any place, and the check in CopyPreviousBlocks
  // turns it down.
  return at == places_.end() ? SIZE_MAX : at->second;
}

int32_t TTarvexData::CopyPreviousBlocks(const TTarvexData* Previous, int32_t Index, int32_t Files, bool Targets,
                                        bool KeepFolds) {
  // A text cut short by its limit has incomplete blocks and can't be copied from. The position
  // list needs at least one file and the closing entry, hence 2. A result of 0 tells the caller to
  // build the block itself.
  if (!Previous || Previous->TooLarge || Previous->FilePositions.size() < 2 || Index >= Files) return 0;
  const auto& p = Previous->FilePositions;
  const size_t last = p.size() - 2;
  // A block counts as unchanged if the file has as many matches as before and the same answer
  // about having a target.
  const auto unchanged = [&](size_t J, int32_t I) {
    return p[J].HasTarget == HasTargetInOrder(Targets, I) && p[J].Matches == FileInOrder(Targets, I)->MatchCount();
  };
  // Where Previous showed the file at Index: at the same place or before it (files are only ever added).
  const size_t j = PreviousPlaceOf(*Previous, FileInOrder(Targets, Index));
  // A place behind Index, or the SIZE_MAX of a file not shown before, means that the block has to
  // be built.
  if (j > std::min(static_cast<size_t>(Index), last) || !unchanged(j, Index)) return 0;
  const auto offsetOf = [&](int32_t Item) {
    // The shown text's runs change under their lock on the window thread (a recolour).
    TSyntaxDataLock hold(Previous->Runs());
    // The closing entry's item number may equal Count(), which has no start of its own; the end of
    // the text stands for it.
    return Item >= Previous->Count() ? Previous->Size : Previous->StartOf(Item);
  };
  const int32_t first = p[j].FirstItem;
  const int64_t from = offsetOf(first);
  // The files that follow in both texts join the copy while the text stays within its memory limit before each of
  // them, as it would copying them one by one (the file that crosses the limit is the last one taken).
  int32_t taken = 1;
  // The run goes on only while both texts have the same files next to each other, so that one
  // range can be copied for them together.
  while (Index + taken < Files && j + static_cast<size_t>(taken) <= last &&
         p[j + static_cast<size_t>(taken)].File == FileInOrder(Targets, Index + taken) &&
         unchanged(j + static_cast<size_t>(taken), Index + taken)) {
    const int32_t stopItem = p[j + static_cast<size_t>(taken)].FirstItem;
    if (EstimateAfter(stopItem - first, offsetOf(stopItem) - from) > MemoryLimit) break;
    ++taken;
  }
  // The entry behind the last file taken gives the end; for the last file of the text that is the
  // closing entry.
  const int32_t stop = p[j + static_cast<size_t>(taken)].FirstItem;
  const int64_t to = offsetOf(stop);
  const int64_t at = Size;
  const int32_t atItem = Count();
  for (int32_t m = 0; m < taken; ++m) {
    const TResultsFilePos& old = p[j + static_cast<size_t>(m)];
    // Item numbers move to the new text: with first at 100 and the copy at 300, a block that began
    // at item 120 begins at 320.
    FilePositions.push_back({old.File, atItem + (old.FirstItem - first), old.HasTarget, old.Matches});
  }
  // The files may have written nothing. They still count as taken, and their positions are already
  // recorded.
  if (stop <= first) return taken;
  // Several files' blocks share the old storage however short (copied one by one, all but the first did).
  CopyRange(*Previous, first, stop, taken > 1);
  // The hanging indents of the copied lines move with them.
  const auto& w = Previous->wrap_;
  // The indents are sorted by offset, so the copied range can be found by search. Each offset then
  // moves by at - from, and the list stays sorted because these lines are added at the end.
  auto it = std::lower_bound(w.begin(), w.end(), from, [](const TWrapIndent& W, int64_t O) { return W.Offset < O; });
  const auto end = std::lower_bound(it, w.end(), to, [](const TWrapIndent& W, int64_t O) { return W.Offset < O; });
  wrap_.reserve(wrap_.size() + static_cast<size_t>(end - it));
  for (; it != end; ++it) wrap_.push_back({it->Offset - from + at, it->Indent});
  if (KeepFolds) {
    for (int32_t m = 0; m < taken; ++m) {
      const int64_t blockFrom = offsetOf(p[j + static_cast<size_t>(m)].FirstItem) - from + at;
      const int64_t blockTo = offsetOf(p[j + static_cast<size_t>(m) + 1].FirstItem) - from + at;
      // The fold ends before the block's final CR LF, hence - 2. A file that wrote nothing gets no
      // fold.
      if (blockTo > blockFrom) FoldRanges.push_back({blockFrom, blockTo - 2, Settings.ResultsFold});
    }
    // Records which stretch of the earlier text went where, so that fold states can be carried
    // over from FoldMovesFrom.
    FoldMoves.push_back({from, to, at});
    FoldMovesFrom = Previous;
  }
  return taken;
}

void TTarvexData::AppendSourceBlocks(const TTarvexData* Previous, bool ShowMatches, bool Void) {
  const int32_t n = SourceCountInOrder();
  const bool keepFolds = ShowMatches && Options.Group != rgoNone;
  // One more than the files, for the closing entry.
  FilePositions.reserve(static_cast<size_t>(n) + 1);
  if (keepFolds) FoldRanges.reserve(static_cast<size_t>(n));
  // The loop watches Aborted and not the memory limit: once the text is too large, the remaining
  // files are still listed, by name and totals without their matches.
  for (int32_t i = 0; i < n && !Aborted.load(std::memory_order_relaxed);) {
    const int32_t taken = TooLarge ? 0 : CopyPreviousBlocks(Previous, i, n, false, keepFolds);
    if (taken > 0) {
      i += taken;
    } else {
      const TResultsFileSource* f = SourceInOrder(i++);
      // The position is taken before the block is written, so Count() is the number of the block's
      // first item.
      FilePositions.push_back({f, Count(), f->HasTarget(), f->MatchCount()});
      if (!ShowMatches || TooLarge) {
        AppendFileNameBlock(*f, Void);
      } else {
        const int64_t start = Size;
        if (AppendMatchBlock(*f, Void) && keepFolds) FoldRanges.push_back({start, Size - 2, Settings.ResultsFold});
      }
    }
    if (TooLarge) AppendMemoryNotice();
  }
  // The closing entry has no file and gives the end of the last block; the copying and the index
  // of places both rely on it.
  FilePositions.push_back({nullptr, Count(), false, 0});
}

void TTarvexData::AppendTargetBlock(const TResultsFileTarget& T) {
  const TActionType type = Results->ActionType;
  const TTarvexItem item = TTarvexItem::Of(&T);
  // For these actions the paths are the whole result, so no totals follow.
  if (IsFindType(type) || type == atRename) {
    AppendTargetLines(T);
    return;
  }
  std::u16string totals;
  const int64_t m = T.MatchCount();
  // The collected texts are counted if there are two or more; with none the number of matches is
  // used, and one of either gives the singular text.
  const auto collected = static_cast<int64_t>(T.Collected.size());
  if (type == atReplace || type == atDelete)
    totals = m == 1 ? FmtMessage(ResultStrings.OneReplacementIn, {T.FileName})
                    : FmtMessage(ResultStrings.ReplacementsIn, {Num(m), T.FileName});
  else if (m == 1 || collected == 1)
    totals = FmtMessage(ResultStrings.OneMatchCollectedIn, {T.FileName});
  else
    totals = FmtMessage(ResultStrings.MatchesCollectedIn, {Num(collected >= 2 ? collected : m), T.FileName});
  if (IsHeaderTotals(Options.Totals)) {
    AppendTotalsLine(totals, T.FileName, true, item);
    AppendTargetLines(T);
  } else {
    AppendTargetLines(T);
    if (Options.Totals != rtoNone) AppendTotalsLine(totals, T.FileName, false, item);
  }
}

void TTarvexData::AppendTargetBlocks(const TTarvexData* Previous) {
  if (Results->TargetFiles.Count() == 0) {
    // This return leaves FilePositions empty, so a later build finds nothing to copy in this text.
    AppendText(std::u16string(ResultStrings.NoTargetFiles) + u"\r\n", kCatPlain);
    return;
  }
  const int32_t n = TargetCountInOrder();
  FilePositions.reserve(static_cast<size_t>(n) + 1);
  // Unlike the list of sources, this one ends when the text is full, and the notice follows the
  // last target written.
  for (int32_t i = 0; i < n && !Stopped();) {
    const int32_t taken = CopyPreviousBlocks(Previous, i, n, true, false);
    if (taken > 0) {
      i += taken;
      continue;
    }
    const TResultsFileTarget* t = TargetInOrder(i++);
    FilePositions.push_back({t, Count(), true, t->MatchCount()});
    AppendTargetBlock(*t);
  }
  FilePositions.push_back({nullptr, Count(), false, 0});
  if (TooLarge) AppendMemoryNotice();
}

// ---- Builds.

bool TTarvexData::HasOutOfMemoryError() const {
  plat::TtdReadWriteSync& lock = Results->Lock;
  // Takes and releases its own read lock, so BuildResults calls it before it holds any lock.
  lock.BeginRead();
  const bool found =
      std::find(Results->ErrorTypes.begin(), Results->ErrorTypes.end(), tveOutOfMemory) != Results->ErrorTypes.end();
  lock.EndRead();
  return found;
}

void TTarvexData::AppendOutOfMemory() {
  AppendText(std::u16string(ResultStrings.OutOfMemory) + u"\r\n", kCatError);
  AppendMemoryTips();
}

void TTarvexData::AppendUnexpected(const char* What) {
  EnsureLineBreak();
  std::u16string text(ResultStrings.UnexpectedError);
  text += kCRLF;
  // Going through unsigned char keeps bytes from 0x80 on positive: 0xE9 becomes U+00E9 and not
  // U+FFE9. A null text leaves just the heading.
  for (const char* p = What; p && *p; ++p) text += static_cast<char16_t>(static_cast<unsigned char>(*p));
  AppendText(text, kCatError);
}

void TTarvexData::BuildResults(const TTarvexData* Previous) {
  ClearAll();
  // Blocks can be copied only if the earlier text was made from the same results with equal
  // options and settings; otherwise it is dropped and the whole text is built.
  if (Previous && (Previous->Results != Results || !(Previous->Options == Options) ||
                   Previous->ShowBackupFiles != ShowBackupFiles || !(Previous->Settings == Settings)))
    Previous = nullptr;
  if (HasOutOfMemoryError()) {
    AppendOutOfMemory();
    return;
  }
  // Releases whichever lock its two flags show as held, on each way out of the function,
  // exceptions included.
  TBuildLock lock(Results->Lock);
  try {
    LockAndPrepare(lock.Read, lock.Write, false, 0);
    // Room for the runs, so that the store never moves what it holds: about kPiecesPerMatch per stored match
    // and kPiecesPerFile per file, or as many as the text a rebuild reuses if that held more.
    const int64_t expected = std::max<int64_t>(Previous ? Previous->Count() : 0,
                                               kPiecesPerMatch * Results->StoredMatchCount +
                                                   kPiecesPerFile * int64_t(Results->SourceFiles.Count())) +
                             kItemStep;
    Runs().Reserve(std::min<int64_t>(expected, kMaxReservedRuns));
    // The results themselves count towards the text's memory limit. A negative size would turn
    // into a huge number in the cast and is taken as 0.
    AddToEstimate(static_cast<uint64_t>(std::max<int64_t>(Results->MemoryUsed(), 0)));
    const TTarvexResults& r = *Results;
    const TActionType type = r.ActionType;
    // The display decides first: totals alone, then targets, then the listing by match, and files
    // for what remains.
    if (Options.Display == rdoNone) {
      AppendGrandTotals(false);
    } else if (Options.Display == rdoFileTarget) {
      if (TotalsBefore()) AppendGrandTotals(true);
      AppendTargetBlocks(Previous);
      if (TotalsAfter()) AppendGrandTotals(true);
    } else if (IsMatchDisplay(Options.Display) && ByMatchListing()) {
      // This listing goes by match, so the note about files that are not listed is left out.
      if (TotalsBefore()) AppendGrandTotals(false);
      AppendGlobalUniques();
      if (TotalsAfter()) AppendGrandTotals(false);
    } else {
      const bool findType = IsFindType(type);
      const bool isVoid = (Options.Group == rgoFileVoid || Options.Group == rgoFileMatchVoid) && !findType;
      const bool showMatches = Options.Display != rdoFile && r.Mode != emQuick && !findType;
      // With the void options the files without matches are listed too, so a note that they are
      // not would be untrue.
      if (TotalsBefore()) AppendGrandTotals(!isVoid);
      AppendSourceBlocks(Previous, showMatches, isVoid);
      if (TotalsAfter()) AppendGrandTotals(!isVoid);
    }
    SourceFileCount = r.SourceFiles.Count();
  } catch (const std::bad_alloc&) {
    // Marks the text as cut short, which also keeps later builds from copying its blocks.
    TooLarge = true;
    try {
      AppendMemoryNotice();
    } catch (const std::bad_alloc&) {
      // Out of memory even for the notice: TooLarge still says why the text is cut short.
    }
  } catch (const std::exception& e) {
    AppendUnexpected(e.what());
  }
}

// ---- The occurrences of one unique match.

std::u16string TTarvexData::HeadingText(const TResultsUniqueMatch& U) const {
  std::u16string text;
  if (!U.Text.empty() || U.Bytes.empty()) {
    // A text of 40 characters is quoted with its first 32 and "...", one of 32 characters in full.
    // An entry without text and bytes gives an empty quote.
    text = U.Text.size() > kHeadingChars ? U.Text.substr(0, kHeadingChars) + u"..." : U.Text;
  } else {
    for (size_t i = 0; i < std::min(U.Bytes.size(), kHeadingBytes); ++i) {
      const char16_t c = DecodeSingleByte(static_cast<uint8_t>(U.Bytes[i]), HexCharFormat);
      // Control characters become a middle dot, so that the heading stays on one line.
      text += c < 0x20 ? char16_t(0xB7) : c;
    }
    if (U.Bytes.size() > kHeadingBytes) text += u"...";
  }
  return text;
}

void TTarvexData::BuildOccurrences(TTarvexItem Item, const std::function<std::u16string()>& Heading,
                                   const std::function<void()>& Body) {
  ClearAll();
  // Without a record there is nothing to list, and the text stays empty. The callbacks read the
  // record and are not reached in this case.
  if (Item.IsNone()) return;
  // The results must not change while the list is built.
  TBuildLock lock(Results->Lock);
  Results->Lock.BeginRead();
  // The flag is set after the lock was taken, so that the lock object gives back just what is
  // held.
  lock.Read = true;
  // The heading is made under the lock because it reads counts and names from the results; one
  // text serves for both places.
  const std::u16string heading = Heading() + u"\r\n";
  if (TotalsBefore()) AppendText(heading, kCatTotals, Item);
  Body();
  if (TotalsAfter()) AppendText(heading, kCatTotals, Item);
}

void TTarvexData::BuildUniqueFileMatch(const TResultsUniqueFileMatch* Entry) {
  BuildOccurrences(
      TTarvexItem::Of(Entry),
      [&] {
        const std::u16string text = HeadingText(*Entry);
        const std::u16string path = Entry->Source ? Entry->Source->FileName : std::u16string();
        return Entry->MatchCount == 1
                   ? FmtMessage(ResultStrings.CollectedOnceIn, {text, path})
                   : FmtMessage(ResultStrings.CollectedTimesIn, {text, Num(Entry->MatchCount), path});
      },
      [&] { AppendUniqueEntry(*Entry, false, false); });
}

void TTarvexData::BuildUniqueGlobalMatch(const TResultsUniqueGlobalMatch* Match) {
  BuildOccurrences(
      TTarvexItem::Of(Match),
      [&] {
        const std::u16string text = HeadingText(*Match);
        return Match->MatchCount == 1 ? FmtMessage(ResultStrings.CollectedOnceOneFile, {text})
                                      : FmtMessage(ResultStrings.CollectedTimesFiles,
                                                   {text, Num(Match->MatchCount), Num(Match->FileCount)});
      },
      [&] {
        // The occurrences may come from several files, so each entry brings its file's header.
        for (const TResultsUniqueFileMatch* f : FilesOfGlobal(*Match)) AppendUniqueEntry(*f, true, false);
      });
}

void TTarvexData::BuildPrintText(const TTarvexAction& Action, const TTarvexData& Source, int64_t& SelStart,
                                 int64_t& SelEnd) {
  ClearAll();
  std::u16string heading = u"Tarvex Results\r\n=================\r\n\r\n";
  heading += GetDescription(Action);
  heading += u"\r\n\r\n";
  AppendText(heading, kCatPlain);
  // The length of the heading is the distance by which positions from Source have to move.
  const int64_t shift = Size;
  // Equal ends mean no selection and are left alone.
  if (SelStart != SelEnd) {
    SelStart += shift;
    SelEnd += shift;
  }
  CopyRange(Source, 0, Source.Count());
  // Hanging indents are kept beside the text and do not come with the copied range. The heading
  // has none of its own, so the moved list stays sorted.
  for (const TWrapIndent& w : Source.wrap_) wrap_.push_back({w.Offset + shift, w.Indent});
}
