/*
 * Routes each replace or revert to the hook or to one core, which holds a single record open, so
 * successive calls on that record gather in memory until a save.
 */
#include "mainwindow/TarvexEditorCoreReplacer.h"

#include "model/TarvexResultsRecords.h"
#include "platform/exceptions.h"

TTarvexEditorCoreReplacer::~TTarvexEditorCoreReplacer() { ReleaseResults(); }

int TTarvexEditorCoreReplacer::ReplaceMatches(TTarvexResults& Results, TResultsFileSource& Source,
                                              const std::vector<TResultsMatch*>& Matches, bool Revert) {
  TResultsFile& file = Source.TargetFile ? static_cast<TResultsFile&>(*Source.TargetFile) : Source;
  if (OnReplaceMatches && OnReplaceMatches(Revert, file, Matches)) return static_cast<int>(Matches.size());
  // The record is compared, not the name: the same record keeps its buffer and corrector, which
  // map stored positions through earlier edits.
  if (Core.ResultsFile() != &file) {
    // A file that cannot be saved stays held with its edits; the new one waits.
    if (Core.Data().Modified && !Core.Save()) return 0;
    try {
      Core.Open(file.FileName, &Results, nullptr, &file);
    } catch (const Exception& e) {
      Core.ReportError(e.Message());
      return 0;
    }
  }
  try {
    return Core.ReplaceAtStoredPositions(Matches, Revert, nullptr);
  } catch (const Exception& e) {
    Core.ReportError(e.Message());
    return 0;
  }
}

void TTarvexEditorCoreReplacer::ReleaseResults() {
  if (Core.Data().Modified) Core.Save();
  // NewFile leaves the results link in place, so the link needs its own clearing before the
  // results go.
  Core.NewFile(dfUtf16LE);
  Core.ClearResultsLink(true);
}
