// The sequence panel: an ordered list of steps, each running one action over a file selection, run as a whole
// (preview, execute, quick execute) through the window. A step takes its files from the file selector, from a
// selection of its own, or from another step (the files it searched, matched, did not match, or the targets it
// made). After a run every step keeps its results, which the results and editor panels can show.
//
// Filling the controls happens under the updating flag; the change handlers return at once while it is set.
// Every step's results are released (the panels showing them drop them) before they are replaced or go.
//
// Files: FrameSequence.cpp (controls, the step list and the step commands), FrameSequenceFiles.cpp (sequence,
// action, selection and results files, validation, runs, history, favourites, state).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "model/TarvexSequence.h"
#include "windowbase/PanelExchange.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QTreeWidget;
class TMemIniFile;
class TStream;
class TSyntaxParserURL;
class TUndoBase;
class TVQStringEditorControl;
namespace edsvc {
class TFileHistoryMenu;
class TFavorites;
}  // namespace edsvc

namespace panels {

inline constexpr char16_t kUnableToOpenSequenceTitle[] = u"Unable to Open Tarvex Sequence";
inline constexpr char16_t kUnableToOpenFileSelectionTitle[] = u"Unable to Open Tarvex File Selection";
inline constexpr char16_t kSequenceFileExt[] = u".tvsa";
inline constexpr char16_t kSequenceResultsFileExt[] = u".tvsr";
inline constexpr char16_t kSequenceFavoritesKind[] = u"TarvexSequence";

// The list's columns.
enum TSequenceColumn { scNumber = 0, scFiles = 1, scAction = 2, scComments = 3, scResults = 4 };

// The results column's text of a step with results (empty without).
std::u16string StepResultsSummary(const TTarvexSequenceStep& Step);
// The step numbers (1-based) a step of this kind at Index may take its files from.
std::vector<int> ReferableSteps(const TTarvexSequence& Sequence, int Index, TSequenceFileSelection Kind);

class TFrameSequence : public QWidget {
 public:
  explicit TFrameSequence(wb::IPanelExchange& Host, QWidget* Parent = nullptr);
  ~TFrameSequence() override;

  TTarvexSequence& Sequence() { return *sequence_; }
  const std::u16string& FileName() const { return fileName_; }
  bool HasSteps() const { return sequence_->StepCount() > 0; }
  bool FirstStepHasResults() const;
  bool UsesFileSelector() const { return sequence_->UsesFileSelector(); }

  // ---- What other panels and the window call.
  void LoadSequence(const TTarvexSequence& Source, bool Show);
  void AddAction(const TTarvexAction& Action);
  void AddSequence(const TTarvexSequence& Source);
  bool OpenSequenceFile(const std::u16string& FileName);
  bool ReadSequenceFile(const std::u16string& FileName, TStream* Stream);
  // Validates (the faulty step and term selected, the error shown); true when the sequence may run.
  bool PrepareRun();
  bool Validate();
  void StoreRunResults(int StepIndex, TTarvexFileSelection& Searched, std::unique_ptr<TTarvexResults> Results);
  void WriteSequence(TStream& Stream, bool WithResults, bool Indent);
  void ApplyPrefs();
  void LoadState(TMemIniFile& Ini);
  void SaveState(TMemIniFile& Ini);
  void RequestFocus();
  // File dialogs (tests answer them): Kind names the file ("sequence", "results", "action", "selection", "step
  // results"); the chosen name, or empty for Cancel.
  std::function<std::u16string(const char*Kind, const std::u16string&StartName)> OnAskOpenFile, OnAskSaveFile;
  // The export dialog (tests answer it): the file name, or empty for Cancel, and the data format chosen.
  std::function<std::u16string(const std::u16string& StartName, int& DataFormat)> OnAskExportFile;

  // ---- The list and the step controls.
  int SelectedStep() const;  // -1: none
  void SelectStep(int Index);
  void ListDblClick();
  void ComboFileSelectionChange(int Item);
  void ComboFileSelectionStepChange(int Item);
  void UpdateActions();

  // ---- Commands.
  void StartRun(wb::TRunMode Mode);
  void ActionClearExecute();
  void ActionStepAddExecute();
  void ActionStepDeleteExecute();
  void MoveStep(bool Up);
  void CheckAll(bool Checked);
  void ActionActionSequenceExecute();
  void ActionSequenceActionExecute();
  void ActionFileSelSequenceExecute();
  void ActionSequenceFileSelExecute();
  void ActionSequenceResultsExecute();
  void ActionResultsClearExecute();
  void ActionResultsClearAllExecute();
  void ActionLibraryExecute();
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionSaveResultsExecute();
  void ActionActionOpenExecute();
  void ActionActionSaveExecute();
  void ActionFileSelOpenExecute();
  void ActionFileSelSaveExecute();
  void ActionResultsSaveExecute();
  void ActionResultsExportExecute();

  QAction *ActionPreview = nullptr, *ActionExecute = nullptr, *ActionQuickExecute = nullptr, *ActionClear = nullptr,
          *ActionOpen = nullptr, *ActionSave = nullptr, *ActionSaveResults = nullptr, *ActionStepAdd = nullptr,
          *ActionStepDelete = nullptr, *ActionStepUp = nullptr, *ActionStepDown = nullptr, *ActionCheckAll = nullptr,
          *ActionUncheckAll = nullptr, *ActionActionSequence = nullptr, *ActionSequenceAction = nullptr,
          *ActionActionOpen = nullptr, *ActionActionSave = nullptr, *ActionFileSelSequence = nullptr,
          *ActionSequenceFileSel = nullptr, *ActionFileSelOpen = nullptr, *ActionFileSelSave = nullptr,
          *ActionSequenceResults = nullptr, *ActionResultsClear = nullptr, *ActionResultsClearAll = nullptr,
          *ActionResultsSave = nullptr, *ActionResultsExport = nullptr, *ActionLibrary = nullptr,
          *ActionFavorites = nullptr;
  edsvc::TFileHistoryMenu* FileHistory = nullptr;
  edsvc::TFavorites* Favorites = nullptr;

 private:
  // The controls carry their names as object names: tests find them by those.
  QTreeWidget* List = nullptr;
  QGroupBox* GroupStep = nullptr;
  QLabel *LabelFileSelection = nullptr, *LabelFileSelectionStep = nullptr, *LabelComments = nullptr;
  QComboBox *ComboFileSelection = nullptr, *ComboFileSelectionStep = nullptr;
  TVQStringEditorControl* EditComments = nullptr;
  TUndoBase* UndoComments = nullptr;

  void BuildControls();
  void BuildCommands();
  void ConnectFileHandlers();
  bool Idle() const;
  TTarvexSequenceStep* Step() const;
  void ReleaseResults(TTarvexSequenceStep& Step);
  void ReleaseAllResults();
  void InsertStep(std::unique_ptr<TTarvexSequenceStep> Step);
  void RebuildList(int Select);
  void WriteRow(int Index);
  void UpdateStepControls();
  void FillReferencedSteps();
  void EditCommentsDataChanged();
  void StoreCurrentAction(TTarvexSequenceStep& Step);
  // The first enabled step whose action does not validate; -1: none.
  int FaultyActionStep() const;
  std::u16string DialogStart(bool WithName) const;
  std::u16string AskFileName(const char* Kind, bool Save);
  void SaveSequenceAs(const char* Kind, bool WithResults);

  wb::IPanelExchange& host_;
  std::unique_ptr<TTarvexSequence> sequence_;
  std::u16string fileName_;
  bool updating_ = false;
  std::unique_ptr<TSyntaxParserURL> syntaxParserURL_;
};

}  // namespace panels
