// Replacing and reverting matches from the results view: an editor document core of its own ("results" undo
// kind) opens each file whose matches the user replaces or reverts, changes the file's text at the matches'
// stored positions and keeps the file until another file is needed, a batch ends or the results go, when it is
// saved (with its backup and undo action). The editor panel's match editor may take a file it shows first.
#pragma once

#include <functional>
#include <vector>

#include "mainwindow/TarvexEditorCore.h"
#include "mainwindow/TarvexResultsView.h"

class TTarvexEditorCoreReplacer : public IResultsMatchReplacer {
 public:
  TTarvexEditorCoreReplacer() = default;
  // Saves a file still held modified.
  ~TTarvexEditorCoreReplacer() override;

  TTarvexEditorCore Core{uakResults};
  // The match editor's first chance at a file it shows; true when it made the change.
  std::function<bool(bool Revert, TResultsFile& File, const std::vector<TResultsMatch*>& Matches)> OnReplaceMatches;

  // The file's target record when it has one (the file as the run left it), else the file itself.
  int ReplaceMatches(TTarvexResults& Results, TResultsFileSource& File, const std::vector<TResultsMatch*>& Matches,
                     bool Revert) override;
  void BeginBatch() override { Core.BeginBatch(); }
  void EndBatch() override { Core.EndBatch(); }
  void ReleaseResults() override;
};
