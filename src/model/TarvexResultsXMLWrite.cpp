// Writing the "results" element: the run's counters, the display options, the errors, every searched and
// target file with what it holds, the global unique entries and the bookmarks, in the order and under the
// conditions the reader expects (see TarvexResultsXMLWrite.h).
//
// Counts are written saturated at 2,147,483,647 (StoredCount); positions are 64-bit. Text goes through the
// XML writer's escapes (LF, CR, '&', '<', and '>' after "]]"); other control characters and lone surrogates
// are written as they are, each code unit on its own, and our reader takes them back unchanged.
#include "model/TarvexResultsXMLWrite.h"

#include <algorithm>
#include <charconv>

#include "model/TarvexExceptions.h"
#include "platform/scopeguard.h"

namespace {

// ` name="decimal"` without a string allocation.
void WriteInt(TTarvexXMLWriter& Writer, std::string_view Name, int64_t Value) {
  // The longest int64_t, -9223372036854775808, takes 20 characters, so 24 bytes always suffice and
  // the error code of to_chars needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
  // Digits and a minus sign never need escaping, so the raw form of the attribute is enough.
  Writer.WriteRawAttribute(Name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

// For counters only. A position sent through here would be clipped: 3,000,000,000 comes out as
// 2147483647, while WriteInt keeps it whole.
void WriteCount(TTarvexXMLWriter& Writer, std::string_view Name, int64_t Value) {
  WriteInt(Writer, Name, StoredCount(Value));
}

// The range in the searched file (always) and in the target (when known: a stop above 0).
void WritePositions(TTarvexXMLWriter& Writer, int64_t FileStart, int64_t FileStop, int64_t TargetStart,
                    int64_t TargetStop) {
  WriteInt(Writer, "filestart", FileStart);
  WriteInt(Writer, "filestop", FileStop);
  // The stop decides for both numbers because a start of 0 is a real position: a target range of 0
  // to 10 still gets targetstart="0".
  if (TargetStop > 0) {
    WriteInt(Writer, "targetstart", TargetStart);
    WriteInt(Writer, "targetstop", TargetStop);
  }
}

// The numbers of contexts and matches, each when above 0.
void WriteSteps(TTarvexXMLWriter& Writer, int32_t ContextNumber, int32_t SectionStep, int32_t MainStep) {
  if (ContextNumber > 0) WriteInt(Writer, "contextnumber", ContextNumber);
  if (SectionStep > 0) WriteInt(Writer, "sectionstep", SectionStep);
  if (MainStep > 0) WriteInt(Writer, "mainstep", MainStep);
}

// A false flag leaves no attribute at all, so absence is the only sign of false.
void WriteFlag(TTarvexXMLWriter& Writer, std::string_view Name, bool Value) {
  if (Value) Writer.WriteBoolAttribute(Name, true);
}

// The content of "unique" and of the global "match": the text, or without text the bytes in hexadecimal.
void WriteUniqueContent(TTarvexXMLWriter& Writer, const TResultsUniqueMatch& U) {
  // Text wins when an entry has both forms. With neither, nothing is written and the element keeps
  // only its attributes.
  if (!U.Text.empty())
    Writer.WriteText(U.Text);
  else if (!U.Bytes.empty())
    Writer.WriteHexBytes(U.Bytes);
}

// Both ends or neither, decided by the stop as in WritePositions, since a start of 0 is valid.
void WriteCollectRange(TTarvexXMLWriter& Writer, const TResultsUniqueMatch& U) {
  if (U.CollectStop > 0) {
    WriteInt(Writer, "collectstart", U.CollectStart);
    WriteInt(Writer, "collectstop", U.CollectStop);
  }
}

// An empty element naming one object by its numbers: Name0 always, Name1 when Value1 is given (>= 0).
void WriteReference(TTarvexXMLWriter& Writer, std::string_view Element, std::string_view Name0, int32_t Value0,
                    std::string_view Name1 = {}, int32_t Value1 = -1) {
  Writer.WriteOpeningTag(Element);
  WriteInt(Writer, Name0, Value0);
  if (Value1 >= 0) WriteInt(Writer, Name1, Value1);
  Writer.CloseEmptyTag();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Positions

TResultsWriteIndex::TResultsWriteIndex(const TTarvexResults& Results) : results_(Results) {
  // The maps go from an object's address to its position in its list, which is the number the
  // elements use as a reference. They are filled once, so an object added to the results later is
  // not found, and the lists must not change while the index is in use.
  sources_.reserve(static_cast<size_t>(Results.SourceFiles.Count()));
  for (int32_t i = 0; i < Results.SourceFiles.Count(); ++i) sources_.emplace(Results.SourceFiles.GetItem(i), i);
  targets_.reserve(static_cast<size_t>(Results.TargetFiles.Count()));
  for (int32_t i = 0; i < Results.TargetFiles.Count(); ++i) targets_.emplace(Results.TargetFiles.GetItem(i), i);
  globals_.reserve(Results.UniqueMatches.size());
  for (size_t i = 0; i < Results.UniqueMatches.size(); ++i)
    globals_.emplace(Results.UniqueMatches[i].get(), static_cast<int32_t>(i));
}

// -1 means that the file is not in the results' list. Callers test for it and leave the reference
// out rather than write a number that points nowhere.
int32_t TResultsWriteIndex::Source(const TResultsFileSource* File) const {
  const auto it = sources_.find(File);
  return it == sources_.end() ? -1 : it->second;
}

int32_t TResultsWriteIndex::Target(const TResultsFileTarget* File) const {
  const auto it = targets_.find(File);
  return it == targets_.end() ? -1 : it->second;
}

int32_t TResultsWriteIndex::Global(const TResultsUniqueGlobalMatch* Unique) const {
  const auto it = globals_.find(Unique);
  return it == globals_.end() ? -1 : it->second;
}

// The number counts within the entry's own file, so it means something only together with that
// file's number: the first entry of every file is 0. The map is built at the first call, so
// results whose targets collect no file entries never pay for it. That makes this const method
// change members, and one index must not be used from several threads at once.
int32_t TResultsWriteIndex::FileUnique(const TResultsUniqueFileMatch* Unique) const {
  if (!fileUniquesMade_) {
    // A separate flag, not a test for an empty map, so that results without any file entries are
    // scanned only once.
    fileUniquesMade_ = true;
    for (const TResultsFileSource* f : results_.SourceFiles)
      for (size_t i = 0; i < f->UniqueMatches.size(); ++i)
        fileUniques_.emplace(f->UniqueMatches[i].get(), static_cast<int32_t>(i));
  }
  const auto it = fileUniques_.find(Unique);
  return it == fileUniques_.end() ? -1 : it->second;
}

// Looks near the last hit before searching the whole list, since matches are written in order.
// With the hint at 10 it tries positions 8 to 13, then falls back to IndexOfContext. A null or
// unknown context gives -1 and leaves the hint where it was.
int32_t TContextNumbers::Of(const TResultsContext* Context) {
  if (!Context) return -1;
  const auto& list = file_.Contexts;
  // A match's contexts lie at or just after the previous match's; its extra contexts just around them.
  constexpr size_t kBehind = 2, kAhead = 4;
  // hint_ is unsigned: without the test, a hint of 1 less 2 would wrap to a huge number and the
  // nearby search would be skipped.
  const size_t from = hint_ > kBehind ? hint_ - kBehind : 0;
  const size_t to = std::min(list.size(), hint_ + kAhead);
  for (size_t i = from; i < to; ++i)
    if (list[i].get() == Context) return static_cast<int32_t>(hint_ = i);
  const int32_t at = file_.IndexOfContext(Context);
  if (at >= 0) hint_ = static_cast<size_t>(at);
  return at;
}

// ---------------------------------------------------------------------------------------------------------
// Elements

void WriteResultsContext(TTarvexXMLWriter& Writer, const TResultsContext& C) {
  // Attributes come before any child, as the caller has only opened the start tag and XML allows
  // no attribute after content.
  WritePositions(Writer, C.FileStart, C.FileStop, C.TargetStart, C.TargetStop);
  WriteSteps(Writer, C.ContextNumber, C.SectionStep, C.MainStep);
  // Always one child: a context without text holds bytes, also when it holds none.
  if (!C.Text.empty())
    Writer.WriteTextElement("text", C.Text);
  else
    Writer.WriteHexElement("bytes", C.Bytes);
}

// Contexts must have been made for the file that holds this match, and the same object should
// serve all its matches in order, as its hint carries over from one call to the next.
void WriteResultsMatch(TTarvexXMLWriter& Writer, const TResultsMatch& M, TContextNumbers& Contexts) {
  if (M.SearchTerm > 0) WriteInt(Writer, "searchterm", M.SearchTerm);
  WritePositions(Writer, M.FileStart, M.FileStop, M.TargetStart, M.TargetStop);
  // Unlike the file and target ranges, these two are tested one by one, so a range starting at 0
  // shows only its stop.
  if (M.ContextStart > 0) WriteInt(Writer, "contextstart", M.ContextStart);
  if (M.ContextStop > 0) WriteInt(Writer, "contextstop", M.ContextStop);
  // The other context references only with a first context: the reader refuses extra contexts without one,
  // and takes a missing last context to be the first.
  const int32_t first = Contexts.Of(M.FirstContext);
  if (first >= 0) {
    WriteInt(Writer, "firstcontext", first);
    const int32_t last = Contexts.Of(M.LastContext);
    // With first 5 and last 7 both are written; with 5 and 5 only firstcontext is. A last context
    // that is not in the list is also left out, and so reads back as the first.
    if (last >= 0 && last != first) WriteInt(Writer, "lastcontext", last);
    const int32_t firstExtra = Contexts.Of(M.FirstContextExtra);
    if (firstExtra >= 0) WriteInt(Writer, "firstcontextextra", firstExtra);
    const int32_t lastExtra = Contexts.Of(M.LastContextExtra);
    if (lastExtra >= 0) WriteInt(Writer, "lastcontextextra", lastExtra);
  }
  WriteSteps(Writer, M.ContextNumber, M.SectionStep, M.MainStep);
  WriteFlag(Writer, "sourcereplaced", M.SourceReplaced);
  WriteFlag(Writer, "targetreplaced", M.TargetReplaced);
  // Unlike a context, a match with neither text nor bytes gets no child here.
  if (!M.Text.empty())
    Writer.WriteTextElement("text", M.Text);
  else if (!M.Bytes.empty())
    Writer.WriteHexElement("bytes", M.Bytes);
  // An empty replacement leaves no child either; the two flags above are written regardless of it.
  if (!M.Replacement.empty())
    Writer.WriteTextElement("replacement", M.Replacement);
  else if (!M.ReplaceBytes.empty())
    Writer.WriteHexElement("replacebytes", M.ReplaceBytes);
}

void WriteUniqueMatch(TTarvexXMLWriter& Writer, const TResultsUniqueFileMatch& U) {
  WriteCount(Writer, "matchcount", U.MatchCount);
  WriteCollectRange(Writer, U);
  WriteUniqueContent(Writer, U);
}

void WriteGlobalUniqueMatch(TTarvexXMLWriter& Writer, const TResultsUniqueGlobalMatch& U) {
  WriteCount(Writer, "matchcount", U.MatchCount);
  WriteCount(Writer, "filecount", U.FileCount);
  WriteCollectRange(Writer, U);
  WriteUniqueContent(Writer, U);
}

// Expects the "file" start tag to be open: all attributes go out first, then the error and the
// name, then the details. The caller closes the element.
void WriteResultsFile(TTarvexXMLWriter& Writer, const TResultsFileSource& F) {
  WriteFlag(Writer, "binary", F.Binary);
  WriteFlag(Writer, "skippedbinary", F.SkippedBinary);
  WriteFlag(Writer, "skippedproprietary", F.SkippedProprietary);
  WriteFlag(Writer, "filtered", F.Filtered);
  WriteFlag(Writer, "filefindermatch", F.Matched);
  if (F.MatchCount() > 0) WriteCount(Writer, "matchcount", F.MatchCount());
  if (F.UniqueMatchCount > 0) WriteCount(Writer, "uniquematchcount", F.UniqueMatchCount);
  if (F.ErrorType != tveNone) WriteErrorElement(Writer, F.ErrorType, F.ErrorText);
  Writer.WriteTextElement("filename", F.FileName);
  // One or the other, never both: a file with details does not write its unique entries, though
  // their count is still given as an attribute above.
  if (F.HasDetails) {
    // Contexts go before matches, and all of them in list order, because a match names its
    // contexts by their position in this list.
    for (const auto& c : F.Contexts) {
      Writer.WriteOpeningTag("context");
      WriteResultsContext(Writer, *c);
      Writer.WriteClosingTag("context");
    }
    TContextNumbers contexts(F);
    for (const auto& m : F.Matches) {
      Writer.WriteOpeningTag("match");
      WriteResultsMatch(Writer, *m, contexts);
      Writer.WriteClosingTag("match");
    }
  } else {
    // List order matters here too: FileUnique numbers the entries by it, and "collected" elements
    // refer to those numbers.
    for (const auto& u : F.UniqueMatches) {
      Writer.WriteOpeningTag("unique");
      WriteUniqueMatch(Writer, *u);
      Writer.WriteClosingTag("unique");
    }
  }
}

void WriteResultsTarget(TTarvexXMLWriter& Writer, const TResultsFileTarget& T, const TResultsWriteIndex& Index) {
  WriteFlag(Writer, "binary", T.Binary);
  const int32_t single = Index.Source(T.SourceFile);
  if (single >= 0) WriteInt(Writer, "sourcefile", single);
  Writer.WriteTextElement("filename", T.FileName);
  if (!T.BackupFileName.empty()) Writer.WriteTextElement("backupfile", T.BackupFileName);
  // The content is a list of source file numbers such as "0,3,7". Files not in the index are
  // skipped, so the list can be shorter than CombinedFiles, or empty.
  if (T.CombinedFiles && T.CombinedFiles->Count() > 0) {
    Writer.WriteOpeningTag("combinedfiles");
    bool separate = false;
    for (const TResultsFileSource* s : *T.CombinedFiles) {
      const int32_t i = Index.Source(s);
      if (i < 0) continue;
      // The comma depends on a number having been written, not on the loop position; otherwise a
      // skipped first file would leave a leading comma.
      if (separate) Writer.WriteRawText(",");
      // An int32_t needs at most 11 characters, sign included.
      char digits[12];
      const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
      Writer.WriteRawText(std::string_view(digits, static_cast<size_t>(end - digits)));
      separate = true;
    }
    Writer.WriteClosingTag("combinedfiles");
  }
  // A target with a single source file gets its lists back from that file's matches or entries.
  if (single >= 0) return;
  for (const TResultsMatch* m : T.Replacements) {
    const int32_t file = Index.Source(m->Source);
    // m->Source is followed only after the index has found it, so a match without a listed file is
    // dropped before the pointer is used.
    const int32_t match = file >= 0 ? m->Source->IndexOfMatch(m) : -1;
    if (match >= 0) WriteReference(Writer, "replacement", "file", file, "match", match);
  }
  for (const TResultsUniqueMatch* u : T.Collected) {
    // The list mixes entries of files and global ones, and the cast tells them apart. The
    // attributes do the same in the output: file="2" unique="0" is the first entry of file 2,
    // while unique="0" alone is the first global entry. The other branch relies on there being no
    // third type.
    if (const auto* fu = dynamic_cast<const TResultsUniqueFileMatch*>(u)) {
      const int32_t file = Index.Source(fu->Source);
      const int32_t unique = file >= 0 ? Index.FileUnique(fu) : -1;
      if (unique >= 0) WriteReference(Writer, "collected", "file", file, "unique", unique);
    } else {
      const int32_t unique = Index.Global(static_cast<const TResultsUniqueGlobalMatch*>(u));
      if (unique >= 0) WriteReference(Writer, "collected", "unique", unique);
    }
  }
}

void WriteResultsBookmark(TTarvexXMLWriter& Writer, const TResultsBookmark& B, const TResultsWriteIndex& Index) {
  // A file's number and the position of one of its objects, both or neither.
  const auto inFile = [&](const TResultsFileSource* File, std::string_view Name, int32_t At) {
    const int32_t f = Index.Source(File);
    // A match number without its file would be ambiguous, as each file counts from 0, so one
    // missing part drops both.
    if (f >= 0 && At >= 0) {
      WriteInt(Writer, "file", f);
      WriteInt(Writer, Name, At);
    }
  };
  // Kind alone says what Object points to, so the casts below are right only while the two are set
  // together. An object that is no longer found writes no attribute, and the slot then looks like
  // an empty one.
  switch (B.Kind) {
    case rbkSourceFile: {
      const int32_t f = Index.Source(static_cast<const TResultsFileSource*>(B.Object));
      if (f >= 0) WriteInt(Writer, "file", f);
      break;
    }
    case rbkTargetFile: {
      const int32_t t = Index.Target(static_cast<const TResultsFileTarget*>(B.Object));
      if (t >= 0) WriteInt(Writer, "filetarget", t);
      break;
    }
    case rbkMatch: {
      const auto* m = static_cast<const TResultsMatch*>(B.Object);
      // The null test must come first, since the position is computed before inFile looks at the
      // file; the -1 then makes inFile write nothing.
      inFile(m->Source, "match", m->Source ? m->Source->IndexOfMatch(m) : -1);
      break;
    }
    case rbkContext: {
      const auto* c = static_cast<const TResultsContext*>(B.Object);
      inFile(c->Source, "context", c->Source ? c->Source->IndexOfContext(c) : -1);
      break;
    }
    case rbkFileUnique: {
      const auto* u = static_cast<const TResultsUniqueFileMatch*>(B.Object);
      inFile(u->Source, "unique", u->Source ? u->Source->IndexOfUnique(u) : -1);
      break;
    }
    case rbkGlobalUnique: {
      const int32_t g = Index.Global(static_cast<const TResultsUniqueGlobalMatch*>(B.Object));
      // The same attribute name as for a match in a file; the absence of "file" marks it as a
      // global entry.
      if (g >= 0) WriteInt(Writer, "match", g);
      break;
    }
    case rbkNone: break;
  }
}

void WriteResults(const TTarvexResults& R, TTarvexXMLWriter& Writer, const TResultsOptions& Options) {
  // Workers keep adding files meanwhile: AddFile does not wait for this lock, it queues what it cannot add.
  R.Lock.BeginRead();
  // Releases the lock also when the writer throws. It must be held to the end, because every
  // number written is a list position and would go wrong if the lists changed midway.
  const plat::TScopeExit release([&R] { R.Lock.EndRead(); });

  Writer.WriteWordAttribute("mode", ExecutionModeTable, R.Mode);
  if (R.FilteredFileCount > 0) WriteCount(Writer, "filteredfilecount", R.FilteredFileCount);
  WriteCount(Writer, "matchedfilecount", R.MatchedFileCount);
  WriteCount(Writer, "matchcount", R.MatchCount);
  WriteCount(Writer, "storedmatchcount", R.StoredMatchCount);
  if (R.UniqueMatchCount > 0) WriteCount(Writer, "uniquematchcount", R.UniqueMatchCount);
  // Tied to the setting rather than to the counters: with a minimum of 2 or more both are written
  // even when 0, otherwise neither.
  if (R.CollectMinimum > 1) {
    WriteCount(Writer, "deletedmatchcount", R.DeletedMatchCount);
    WriteCount(Writer, "deleteduniquematchcount", R.DeletedUniqueMatchCount);
  }
  WriteFlag(Writer, "toomanymatches", R.TooManyMatches);

  Writer.WriteOpeningTag("options");
  Writer.WriteWordAttribute("display", ResultsDisplayOptionTable, Options.Display);
  Writer.WriteWordAttribute("group", ResultsGroupOptionTable, Options.Group);
  Writer.WriteWordAttribute("totals", ResultsTotalsOptionTable, Options.Totals);
  Writer.WriteWordAttribute("sortfiles", ResultsSortFilesOptionTable, Options.SortFiles);
  Writer.WriteWordAttribute("sortmatches", ResultsSortMatchesOptionTable, Options.SortMatches);
  Writer.WriteWordAttribute("replace", ResultsReplaceOptionTable, Options.Replace);
  Writer.CloseEmptyTag();

  for (int32_t i = 0; i < R.ErrorCount(); ++i) WriteErrorElement(Writer, R.GetErrorType(i), R.GetErrorText(i));

  // Every file gets an element, in list order, because its position among them is the number that
  // targets and bookmarks refer to.
  for (const TResultsFileSource* f : R.SourceFiles) {
    Writer.WriteOpeningTag("file");
    WriteResultsFile(Writer, *f);
    Writer.WriteClosingTag("file");
  }
  // Built once, under the lock, and shared by the targets and the bookmarks so that both use the
  // same numbering.
  const TResultsWriteIndex index(R);
  for (const TResultsFileTarget* t : R.TargetFiles) {
    Writer.WriteOpeningTag("filetarget");
    WriteResultsTarget(Writer, *t, index);
    Writer.WriteClosingTag("filetarget");
  }
  // These come after the targets that refer to them, so a "collected" number can name an entry
  // that appears only later in the document.
  for (const auto& g : R.UniqueMatches) {
    Writer.WriteOpeningTag("match");
    WriteGlobalUniqueMatch(Writer, *g);
    Writer.WriteClosingTag("match");
  }
  // Slots up to the last one in use; empty slots below it keep the numbering.
  int used = kResultsBookmarkCount;
  while (used > 0 && R.Bookmarks[used - 1].Kind == rbkNone) --used;
  // With only slots 0 and 3 in use, used is 4: four elements are written, those for 1 and 2
  // without attributes, and slot 3 is still the fourth. With no bookmarks the loop writes nothing.
  for (int i = 0; i < used; ++i) {
    Writer.WriteOpeningTag("bookmark");
    WriteResultsBookmark(Writer, R.Bookmarks[i], index);
    Writer.CloseEmptyTag();
  }
}

// The caller must have opened the element's start tag and must close it afterwards, as
// WriteResults begins with attributes and writes no tag of its own around them.
void TTarvexResults::WriteXML(TTarvexXMLWriter& Writer, const TResultsOptions& Options) const {
  WriteResults(*this, Writer, Options);
}
