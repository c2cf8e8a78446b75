// Whole results documents (".tvr"): the frame, then "resultsfile" holding "fileselection", "action" and
// "results", written to a stream or through the safe file writer and read back.
//
// The "results" element is written by TarvexResultsXMLWrite.cpp and read by TarvexResultsXMLRead.cpp (the
// elements of version 3 documents by TarvexResultsXML3.cpp). Objects in it refer to each other by position:
// "file" numbers count the source files from 0, "filetarget" numbers the target files, match, context and
// unique numbers count inside their file's lists (or the global list). Every number read from a document and
// used as an index is checked against its list; one out of range is refused with the not-a-valid-value
// message (numbers of "combinedfiles" out of range are ignored). References to global unique entries and
// bookmarks are resolved when the whole element has been read, since the global entries come after the
// targets that collect them. Counts are written saturated at 2,147,483,647.
#include "model/TarvexAction.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsXMLRead.h"
#include "platform/SafeFileWriter.h"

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
  // A save follows the user's own links only: another user's link at the name is replaced, never written through.
  plat::SafeFileWriter Writer(FileName, plat::TLinkAtName::FollowOwn);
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
