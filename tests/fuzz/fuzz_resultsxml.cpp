// Any bytes may stand in a results document. Reading must end in a model or in an exception of ours (never a
// crash, a hang or an index used unchecked); a model that was read must survive what the results view and
// the editor do with it: writing it again, grouping, navigation in every order, position searches, columns
// and offset correction. Records are linked with an item tree, as a file selection would link them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/TarvexAction.h"
#include "model/TarvexResults.h"
#include "primitives/VQOffsetCorrector.h"

namespace {

void Exercise(TTarvexResults& R) {
  TMemoryStream out;
  TTarvexXMLWriter writer(out, false);
  writer.WriteOpeningTag("results");
  R.WriteXML(writer, DefaultResultsOptions());
  writer.WriteClosingTag("results");
  writer.Flush();
  R.UpdateUniqueMatches(false, true);
  R.PruneBelowMinimum(2);
  R.ShareGlobalUniqueTexts();
  R.MaxColumn(8);
  for (int order = 0; order < 8; ++order)
    for (TResultsFile* f = R.SourceFiles.Count() ? R.SourceFiles.GetItem(0) : nullptr; f;)
      f = R.NextFile(f, order, order % 2 == 0);
  TOffsetCorrector corrector;
  corrector.AddChange(3, 2);
  corrector.AddChange(10, -4);
  for (TResultsFileSource* f : R.SourceFiles) {
    f->FindMatchAt(5);
    f->FindMatchBefore(7);
    f->CorrectOffsets(corrector);
    f->RemoveOrphanContexts();
  }
  for (TResultsFileTarget* t : R.TargetFiles) {
    t->FindMatchAt(5);
    t->CorrectOffsets(corrector);
  }
  // Everything still refers to live records.
  TMemoryStream again;
  TTarvexXMLWriter second(again, true);
  second.WriteOpeningTag("results");
  R.WriteXML(second, DefaultResultsOptions());
  second.WriteClosingTag("results");
  second.Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string bytes(reinterpret_cast<const char*>(Data), Size);
  TFSSelectionBase selection;
  TFSDrive drive(&selection);
  try {
    TMemoryStream stream(bytes);
    TTarvexXMLReader reader(stream);
    reader.MaxDepth = 64;
    reader.MaxSkipDepth = 64;
    ReadXMLFileStart(reader, u"fuzz.tvr");
    TResultsOptions options;
    std::unique_ptr<TTarvexResults> results;
    if (reader.Name == u"results") {
      TTarvexAction action;
      action.GroupMatches = bytes.size() % 2 == 0;
      results = TTarvexResults::CreateFromXML(reader, options, &action, ResultsLookupInTree(drive));
    } else {
      stream.Seek(0, TSeekOrigin::soBeginning);
      std::unique_ptr<TTarvexAction> action;
      results = LoadResultsDocument(stream, u"fuzz.tvr", options, action, ResultsLookupInTree(drive));
    }
    Exercise(*results);
  } catch (const Exception&) {
    // a refused document is ordinary input
  }
  return 0;
}
