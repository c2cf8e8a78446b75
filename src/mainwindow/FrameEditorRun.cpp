// The editor panel's part of a run: the hook a worker calls, through the window thread, before it backs up or
// writes a file. The worker waits meanwhile, so the hook never waits for anything of the run itself: an aborted run
// is answered at once, and a question still open when the run is aborted is taken down.
#include <QPointer>

#include "core/TarvexCore.h"
#include "mainwindow/FrameEditor.h"
#include "mainwindow/FrameEditorParts.h"
#include "mainwindow/TarvexMatchesEditor.h"

void TFrameEditor::PrepareRun(TTarvexCore& Core) {
  if (runCore_ && runCore_ != &Core) runCore_->EditSetup().OnBeforeWrite = nullptr;
  runCore_ = &Core;
  // The hook runs on the window thread, where the panel may already be gone (the window closing).
  Core.EditSetup().OnBeforeWrite = [self = QPointer<TFrameEditor>(this)](const std::u16string& BackupPath,
                                                                         const std::u16string& TargetPath) {
    if (self) self->BeforeFileWrite(BackupPath, TargetPath);
  };
  ClearResultsLink();
}

void TFrameEditor::RunGone() {
  if (runCore_) runCore_->EditSetup().OnBeforeWrite = nullptr;
  runCore_ = nullptr;
}

void TFrameEditor::BeforeFileWrite(const std::u16string& BackupPath, const std::u16string& TargetPath) {
  TTarvexCore* core = runCore_;
  if (!core || core->Aborted()) return;
  if (!IsOpenFile(TargetPath) && (BackupPath.empty() || !IsOpenFile(BackupPath))) return;
  if (askingRun_) {
    // A second worker reached the open file while the question about it is open: it waits until the user
    // resumes the run.
    host_.PauseRun(*core);
    return;
  }
  try {
    TTarvexEditorCore& doc = Editor->Core();
    if (doc.Data().Size > 0 && Modified()) {
      askingRun_ = true;
      int answer = eaCancel;
      try {
        answer = host_.AskRunWrites(EditorFormatText(kEditorRunWritesText, FileName()),
                                    [core, this] { return runCore_ != core || core->Aborted(); });
      } catch (...) {
        askingRun_ = false;
        throw;
      }
      askingRun_ = false;
      // The run ended or was aborted while the user looked at the question.
      if (runCore_ != core || core->Aborted()) return;
      if (answer == eaAbort) {
        host_.AbortRun(*core);
        return;
      }
      if (answer == eaYes) {
        if (!Save()) {
          host_.PauseRun(*core);
          return;
        }
      } else if (answer == eaNo) {
        doc.CommitMatchFlags();
      } else {
        host_.PauseRun(*core);
        return;
      }
    }
    if (core->Aborted() || core->Paused()) return;
    // The run writes a file the editor no longer holds.
    EmptyDocument();
  } catch (...) {
    // Whatever went wrong, the run must not write over what the editor may still hold.
    if (runCore_ == core) host_.PauseRun(*core);
  }
}
