// The sequence panel docked in the main window: the panel's frame behind the window's panel calls, the window's
// side of what the panel asks of it, and the sequence as the window's run side sees it (ISequenceRuns: the
// window finds it on this panel's IPanel when it starts a sequence run), joined to the run controller through
// IRunSequencePanel: the panel hands its sequence over and takes each step's results back as the step ends.
#pragma once

#include <QPointer>

#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/PanelLinks.h"
#include "panels/FrameSequence.h"
#include "windowbase/PanelHost.h"

class TSequencePanel : public wb::IPanel, public TPanelLinks, public wb::ISequenceRuns, public IRunSequencePanel {
 public:
  TSequencePanel();
  // The frame goes with the dock that holds it; one never docked goes here.
  ~TSequencePanel() override;
  TSequencePanel(const TSequencePanel&) = delete;
  TSequencePanel& operator=(const TSequencePanel&) = delete;

  panels::TFrameSequence* Sequence() const { return frame_; }

  // ---- The window's calls.
  QWidget* Frame() override;
  QList<QAction*> Commands() override;
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;
  void FocusPanel() override;
  std::u16string OpenFile() const override;

  // ---- The run side's calls.
  bool PrepareSequenceRun() override;
  TTarvexSequence& RunSequence() override;
  bool SequenceUsesFileSelector() const override;
  void ClearStepResults() override;
  void StoreStepResults(int StepIndex, TTarvexFileSelection& Searched,
                        std::unique_ptr<TTarvexResults> Results) override;

  // ---- The run controller's calls.
  bool UsesFileSelector() override { return SequenceUsesFileSelector(); }
  bool PrepareRun(TTarvexCore& Core) override;
  void SelectStep(int32_t Index) override;
  void StepFinished(int32_t Index) override;

 protected:
  const QWidget* OwnFrame() const override { return frame_; }

 private:
  QPointer<panels::TFrameSequence> frame_;
  QList<QAction*> commands_;
  TTarvexSequence empty_;        // what a run sees once the frame is gone
  TTarvexCore* core_ = nullptr;  // the controller running the sequence (set by PrepareRun)
};
