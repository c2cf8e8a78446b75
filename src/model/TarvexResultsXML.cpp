// The stored form of the results: the "results" element with its files, targets, global unique entries and
// bookmarks, written and read back, and whole results documents.
//
// Objects refer to each other by position: "file" numbers count the source files from 0, "filetarget"
// numbers the target files, match, context and unique numbers count inside their file's lists (or the global
// list). Every number read from a document and used as an index is checked against its list; one out of
// range is refused with the not-a-valid-value message (numbers of "combinedfiles" out of range are ignored).
// References to global unique entries and bookmarks are resolved when the whole element has been read, since
// the global entries come after the targets that collect them. Counts are written saturated at
// 2,147,483,647. The elements of version 3 documents that are still read are in TarvexResultsXML3.cpp.
#include <charconv>
#include <unordered_map>

#include "model/PathExtract.h"
#include "model/TarvexAction.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsXMLRead.h"
#include "platform/SafeFileWriter.h"
#include "platform/strings.h"

namespace {

void WriteInt(TTarvexXMLWriter& Writer, std::string_view Name, int64_t Value) {
  Writer.WriteRawAttribute(Name, std::to_string(Value));
}

void WriteCount(TTarvexXMLWriter& Writer, std::string_view Name, int64_t Value) {
  WriteInt(Writer, Name, StoredCount(Value));
}

// Text, or bytes as hexadecimal, as the content of the open element.
void WriteUniqueContent(TTarvexXMLWriter& Writer, const TResultsUniqueMatch& U, bool AsBytes) {
  if (AsBytes) {
    if (!U.Bytes.empty()) Writer.WriteHexBytes(U.Bytes);
  } else if (!U.Text.empty()) {
    Writer.WriteText(U.Text);
  }
}

void WriteContext(TTarvexXMLWriter& Writer, const TResultsContext& C) {
  Writer.WriteOpeningTag("context");
  WriteInt(Writer, "filestart", C.FileStart);
  WriteInt(Writer, "filestop", C.FileStop);
  if (C.TargetStop > 0) {
    WriteInt(Writer, "targetstart", C.TargetStart);
    WriteInt(Writer, "targetstop", C.TargetStop);
  }
  if (C.ContextNumber > 0) WriteInt(Writer, "contextnumber", C.ContextNumber);
  if (C.SectionStep > 0) WriteInt(Writer, "sectionstep", C.SectionStep);
  if (C.MainStep > 0) WriteInt(Writer, "mainstep", C.MainStep);
  if (!C.Text.empty())
    Writer.WriteTextElement("text", C.Text);
  else if (!C.Bytes.empty())
    Writer.WriteHexElement("bytes", C.Bytes);
  Writer.WriteClosingTag("context");
}

void WriteMatch(TTarvexXMLWriter& Writer, const TResultsMatch& M,
                const std::unordered_map<const TResultsContext*, int32_t>& ContextIndex) {
  const auto indexOf = [&](const TResultsContext* c) {
    const auto it = ContextIndex.find(c);
    return it == ContextIndex.end() ? -1 : it->second;
  };
  Writer.WriteOpeningTag("match");
  if (M.SearchTerm > 0) WriteInt(Writer, "searchterm", M.SearchTerm);
  WriteInt(Writer, "filestart", M.FileStart);
  WriteInt(Writer, "filestop", M.FileStop);
  if (M.TargetStop > 0) {
    WriteInt(Writer, "targetstart", M.TargetStart);
    WriteInt(Writer, "targetstop", M.TargetStop);
  }
  if (M.ContextStart > 0) WriteInt(Writer, "contextstart", M.ContextStart);
  if (M.ContextStop > 0) WriteInt(Writer, "contextstop", M.ContextStop);
  const int32_t first = indexOf(M.FirstContext);
  if (first >= 0) {
    WriteInt(Writer, "firstcontext", first);
    const int32_t last = indexOf(M.LastContext);
    if (last >= 0 && last != first) WriteInt(Writer, "lastcontext", last);
    const int32_t firstExtra = indexOf(M.FirstContextExtra), lastExtra = indexOf(M.LastContextExtra);
    if (firstExtra >= 0) WriteInt(Writer, "firstcontextextra", firstExtra);
    if (lastExtra >= 0) WriteInt(Writer, "lastcontextextra", lastExtra);
  }
  if (M.ContextNumber > 0) WriteInt(Writer, "contextnumber", M.ContextNumber);
  if (M.SectionStep > 0) WriteInt(Writer, "sectionstep", M.SectionStep);
  if (M.MainStep > 0) WriteInt(Writer, "mainstep", M.MainStep);
  if (M.SourceReplaced) Writer.WriteBoolAttribute("sourcereplaced", true);
  if (M.TargetReplaced) Writer.WriteBoolAttribute("targetreplaced", true);
  if (!M.Text.empty())
    Writer.WriteTextElement("text", M.Text);
  else if (!M.Bytes.empty())
    Writer.WriteHexElement("bytes", M.Bytes);
  if (!M.Replacement.empty())
    Writer.WriteTextElement("replacement", M.Replacement);
  else if (!M.ReplaceBytes.empty())
    Writer.WriteHexElement("replacebytes", M.ReplaceBytes);
  Writer.WriteClosingTag("match");
}

void WriteSourceFile(TTarvexXMLWriter& Writer, const TResultsFileSource& F) {
  Writer.WriteOpeningTag("file");
  if (F.Binary) Writer.WriteBoolAttribute("binary", true);
  if (F.SkippedBinary) Writer.WriteBoolAttribute("skippedbinary", true);
  if (F.SkippedProprietary) Writer.WriteBoolAttribute("skippedproprietary", true);
  if (F.Filtered) Writer.WriteBoolAttribute("filtered", true);
  if (F.Matched) Writer.WriteBoolAttribute("filefindermatch", true);
  if (F.MatchCount() > 0) WriteCount(Writer, "matchcount", F.MatchCount());
  if (F.UniqueMatchCount > 0) WriteCount(Writer, "uniquematchcount", F.UniqueMatchCount);
  if (F.ErrorType != tveNone) WriteErrorElement(Writer, F.ErrorType, F.ErrorText);
  Writer.WriteTextElement("filename", F.FileName);
  if (F.HasDetails) {
    std::unordered_map<const TResultsContext*, int32_t> contextIndex;
    contextIndex.reserve(F.Contexts.size());
    for (size_t i = 0; i < F.Contexts.size(); ++i) {
      contextIndex.emplace(F.Contexts[i].get(), static_cast<int32_t>(i));
      WriteContext(Writer, *F.Contexts[i]);
    }
    for (const auto& m : F.Matches) WriteMatch(Writer, *m, contextIndex);
  } else {
    for (const auto& u : F.UniqueMatches) {
      Writer.WriteOpeningTag("unique");
      WriteCount(Writer, "matchcount", u->MatchCount);
      if (u->CollectStop > 0) {
        WriteInt(Writer, "collectstart", u->CollectStart);
        WriteInt(Writer, "collectstop", u->CollectStop);
      }
      WriteUniqueContent(Writer, *u, F.Binary);
      Writer.WriteClosingTag("unique");
    }
  }
  Writer.WriteClosingTag("file");
}

struct TWriteIndexes {
  std::unordered_map<const TResultsFileSource*, int32_t> Sources;
  std::unordered_map<const TResultsFileTarget*, int32_t> Targets;
  std::unordered_map<const TResultsUniqueGlobalMatch*, int32_t> Globals;
  int32_t Source(const TResultsFileSource* F) const {
    const auto it = Sources.find(F);
    return it == Sources.end() ? -1 : it->second;
  }
};

void WriteTargetFile(TTarvexXMLWriter& Writer, const TResultsFileTarget& T, const TWriteIndexes& Index) {
  Writer.WriteOpeningTag("filetarget");
  if (T.Binary) Writer.WriteBoolAttribute("binary", true);
  const int32_t single = Index.Source(T.SourceFile);
  if (single >= 0) WriteInt(Writer, "sourcefile", single);
  Writer.WriteTextElement("filename", T.FileName);
  if (!T.BackupFileName.empty()) Writer.WriteTextElement("backupfile", T.BackupFileName);
  if (T.CombinedFiles && T.CombinedFiles->Count() > 0) {
    std::u16string numbers;
    for (TResultsFileSource* s : *T.CombinedFiles) {
      const int32_t i = Index.Source(s);
      if (i < 0) continue;
      if (!numbers.empty()) numbers += u',';
      numbers += plat::Utf8ToUtf16(std::to_string(i));
    }
    Writer.WriteTextElement("combinedfiles", numbers);
  }
  if (single < 0) {
    for (const TResultsMatch* m : T.Replacements) {
      const int32_t file = Index.Source(m->Source);
      const int32_t match = m->Source ? m->Source->IndexOfMatch(m) : -1;
      if (file < 0 || match < 0) continue;
      Writer.WriteOpeningTag("replacement");
      WriteInt(Writer, "file", file);
      WriteInt(Writer, "match", match);
      Writer.CloseEmptyTag();
    }
    for (const TResultsUniqueMatch* u : T.Collected) {
      if (const auto* fu = dynamic_cast<const TResultsUniqueFileMatch*>(u)) {
        const int32_t file = Index.Source(fu->Source);
        const int32_t unique = fu->Source ? fu->Source->IndexOfUnique(fu) : -1;
        if (file < 0 || unique < 0) continue;
        Writer.WriteOpeningTag("collected");
        WriteInt(Writer, "file", file);
        WriteInt(Writer, "unique", unique);
        Writer.CloseEmptyTag();
      } else {
        const auto it = Index.Globals.find(static_cast<const TResultsUniqueGlobalMatch*>(u));
        if (it == Index.Globals.end()) continue;
        Writer.WriteOpeningTag("collected");
        WriteInt(Writer, "unique", it->second);
        Writer.CloseEmptyTag();
      }
    }
  }
  Writer.WriteClosingTag("filetarget");
}

void WriteBookmark(TTarvexXMLWriter& Writer, const TResultsBookmark& B, const TWriteIndexes& Index) {
  Writer.WriteOpeningTag("bookmark");
  switch (B.Kind) {
    case rbkSourceFile: {
      const int32_t f = Index.Source(static_cast<const TResultsFileSource*>(B.Object));
      if (f >= 0) WriteInt(Writer, "file", f);
      break;
    }
    case rbkTargetFile: {
      const auto it = Index.Targets.find(static_cast<const TResultsFileTarget*>(B.Object));
      if (it != Index.Targets.end()) WriteInt(Writer, "filetarget", it->second);
      break;
    }
    case rbkMatch: {
      const auto* m = static_cast<const TResultsMatch*>(B.Object);
      const int32_t f = Index.Source(m->Source), i = m->Source ? m->Source->IndexOfMatch(m) : -1;
      if (f >= 0 && i >= 0) {
        WriteInt(Writer, "file", f);
        WriteInt(Writer, "match", i);
      }
      break;
    }
    case rbkContext: {
      const auto* c = static_cast<const TResultsContext*>(B.Object);
      const int32_t f = Index.Source(c->Source), i = c->Source ? c->Source->IndexOfContext(c) : -1;
      if (f >= 0 && i >= 0) {
        WriteInt(Writer, "file", f);
        WriteInt(Writer, "context", i);
      }
      break;
    }
    case rbkFileUnique: {
      const auto* u = static_cast<const TResultsUniqueFileMatch*>(B.Object);
      const int32_t f = Index.Source(u->Source), i = u->Source ? u->Source->IndexOfUnique(u) : -1;
      if (f >= 0 && i >= 0) {
        WriteInt(Writer, "file", f);
        WriteInt(Writer, "unique", i);
      }
      break;
    }
    case rbkGlobalUnique: {
      const auto it = Index.Globals.find(static_cast<const TResultsUniqueGlobalMatch*>(B.Object));
      if (it != Index.Globals.end()) WriteInt(Writer, "match", it->second);
      break;
    }
    case rbkNone: break;
  }
  Writer.CloseEmptyTag();
}

}  // namespace

void TTarvexResults::WriteXML(TTarvexXMLWriter& Writer, const TResultsOptions& Options) const {
  Lock.BeginRead();
  struct TRelease {
    plat::TtdReadWriteSync& L;
    ~TRelease() { L.EndRead(); }
  } release{Lock};

  Writer.WriteWordAttribute("mode", ExecutionModeTable, Mode);
  if (FilteredFileCount > 0) WriteCount(Writer, "filteredfilecount", FilteredFileCount);
  WriteCount(Writer, "matchedfilecount", MatchedFileCount);
  WriteCount(Writer, "matchcount", MatchCount);
  WriteCount(Writer, "storedmatchcount", StoredMatchCount);
  if (UniqueMatchCount > 0) WriteCount(Writer, "uniquematchcount", UniqueMatchCount);
  if (CollectMinimum > 1) {
    WriteCount(Writer, "deletedmatchcount", DeletedMatchCount);
    WriteCount(Writer, "deleteduniquematchcount", DeletedUniqueMatchCount);
  }
  if (TooManyMatches) Writer.WriteBoolAttribute("toomanymatches", true);

  Writer.WriteOpeningTag("options");
  Writer.WriteWordAttribute("display", ResultsDisplayOptionTable, Options.Display);
  Writer.WriteWordAttribute("group", ResultsGroupOptionTable, Options.Group);
  Writer.WriteWordAttribute("totals", ResultsTotalsOptionTable, Options.Totals);
  Writer.WriteWordAttribute("sortfiles", ResultsSortFilesOptionTable, Options.SortFiles);
  Writer.WriteWordAttribute("sortmatches", ResultsSortMatchesOptionTable, Options.SortMatches);
  Writer.WriteWordAttribute("replace", ResultsReplaceOptionTable, Options.Replace);
  Writer.CloseEmptyTag();

  for (size_t i = 0; i < ErrorTypes.size(); ++i) WriteErrorElement(Writer, ErrorTypes[i], ErrorTexts[i]);

  TWriteIndexes index;
  index.Sources.reserve(static_cast<size_t>(SourceFiles.Count()));
  for (int32_t i = 0; i < SourceFiles.Count(); ++i) index.Sources.emplace(SourceFiles.GetItem(i), i);
  for (int32_t i = 0; i < TargetFiles.Count(); ++i) index.Targets.emplace(TargetFiles.GetItem(i), i);
  for (size_t i = 0; i < UniqueMatches.size(); ++i)
    index.Globals.emplace(UniqueMatches[i].get(), static_cast<int32_t>(i));

  for (const TResultsFileSource* f : SourceFiles) WriteSourceFile(Writer, *f);
  for (const TResultsFileTarget* t : TargetFiles) WriteTargetFile(Writer, *t, index);
  for (const auto& g : UniqueMatches) {
    Writer.WriteOpeningTag("match");
    WriteCount(Writer, "matchcount", g->MatchCount);
    WriteCount(Writer, "filecount", g->FileCount);
    if (g->CollectStop > 0) {
      WriteInt(Writer, "collectstart", g->CollectStart);
      WriteInt(Writer, "collectstop", g->CollectStop);
    }
    WriteUniqueContent(Writer, *g, Binary);
    Writer.WriteClosingTag("match");
  }
  int highest = 0;
  for (int i = 0; i < kResultsBookmarkCount; ++i)
    if (Bookmarks[i].Kind != rbkNone) highest = i + 1;
  for (int i = 0; i < highest; ++i) WriteBookmark(Writer, Bookmarks[i], index);
}

// ---------------------------------------------------------------------------------------------------------
// Whole documents

void SaveResultsDocument(TStream& Stream, const TTarvexResults& Results, const TResultsOptions& Options,
                         const TTarvexAction& Action, const TResultsSelectionHooks* Selection) {
  TTarvexXMLWriter Writer(Stream, true);
  WriteXMLFileStart(Writer, "resultsfile");
  if (Selection && Selection->Write) {
    Selection->Write(Writer);
  } else {
    Writer.WriteOpeningTag("fileselection");
    Writer.CloseEmptyTag();
  }
  Writer.WriteOpeningTag("action");
  Action.SaveToXML(Writer, "action");
  Writer.WriteOpeningTag("results");
  Results.WriteXML(Writer, Options);
  Writer.WriteClosingTag("results");
  WriteXMLFileEnd(Writer, "resultsfile");
}

std::unique_ptr<TTarvexResults> LoadResultsDocument(TStream& Stream, std::u16string_view FileName,
                                                    TResultsOptions& Options, std::unique_ptr<TTarvexAction>& Action,
                                                    const TResultsItemLookup& Lookup,
                                                    const TResultsSelectionHooks* Selection) {
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, FileName);
  if (Reader.Name != u"resultsfile")
    throw ETarvexFileException(u"The file does not hold Tarvex results: " + std::u16string(FileName));
  while (Reader.ReadAttribute()) RaiseXMLInvalidAttribute(Reader.Name, u"ResultsFile");
  std::unique_ptr<TTarvexResults> results;
  bool haveSelection = false;
  ReadXMLChildren(Reader, u"resultsfile", u"ResultsFile", [&](TTarvexXMLReader& R) {
    if (R.Name == u"fileselection" && !haveSelection && !Action) {
      haveSelection = true;
      if (Selection && Selection->Read)
        Selection->Read(R);
      else
        R.SkipElement();
    } else if (R.Name == u"action" && haveSelection && !Action) {
      Action = TTarvexAction::CreateFromXML(R);
    } else if (R.Name == u"results" && Action && !results) {
      results = TTarvexResults::CreateFromXML(R, Options, Action.get(), Lookup);
    } else {
      return false;
    }
    return true;
  });
  if (!haveSelection) RaiseXMLMissingChild(u"fileselection", u"ResultsFile");
  if (!Action) RaiseXMLMissingChild(u"action", u"ResultsFile");
  if (!results) RaiseXMLMissingChild(u"results", u"ResultsFile");
  return results;
}

void SaveResultsFile(const std::u16string& FileName, const TTarvexResults& Results, const TResultsOptions& Options,
                     const TTarvexAction& Action, const TResultsSelectionHooks* Selection) {
  plat::SafeFileWriter Writer(FileName);
  SaveResultsDocument(Writer, Results, Options, Action, Selection);
  Writer.Commit();
}

std::unique_ptr<TTarvexResults> LoadResultsFile(const std::u16string& FileName, TResultsOptions& Options,
                                                std::unique_ptr<TTarvexAction>& Action,
                                                const TResultsItemLookup& Lookup,
                                                const TResultsSelectionHooks* Selection) {
  TFileStream Stream(FileName, TFileStream::fmOpenRead);
  return LoadResultsDocument(Stream, FileName, Options, Action, Lookup, Selection);
}
