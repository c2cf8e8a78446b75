// The five part editors of an action: file filter, sectioning, main, extra processing and context. Each binds to
// its part of the action and adds the controls of that part's own settings; which of them it shows follows the
// action type (the simple action against the others) and its own part's type.
#pragma once

#include "panels/FrameActionPart.h"

class QSpinBox;
class TTarvexActionPartContext;
class TTarvexActionPartExtra;
class TTarvexActionPartFilterFile;
class TTarvexActionPartSection;

namespace panels {

class TFrameActionPartFilterFile : public TFrameActionPart {
 public:
  explicit TFrameActionPartFilterFile(TActionPartHost& Host, QWidget* Parent = nullptr);
  void SetAction(TTarvexAction* Action) override;
  void ShowPart() override;
  void MeasureHeight(int& Height, int& EditorCount) override;
  void ArrangeVertically(int& Top, int EditorHeight) override;

  QLabel* LabelFilterType = nullptr;
  QComboBox* ComboFilterType = nullptr;

 private:
  TTarvexActionPartFilterFile* filter_ = nullptr;
};

class TFrameActionPartSection : public TFrameActionPart {
 public:
  explicit TFrameActionPartSection(TActionPartHost& Host, QWidget* Parent = nullptr);
  void SetAction(TTarvexAction* Action) override;
  void ShowPart() override;
  void MeasureHeight(int& Height, int& EditorCount) override;
  void ArrangeVertically(int& Top, int EditorHeight) override;
  // The panel's own invert-results box changed the part.
  void UpdateInvertResults();

  QLabel* LabelSectionType = nullptr;
  QComboBox* ComboSectionType = nullptr;
  QCheckBox *CheckWholeSections = nullptr, *CheckInvertResults = nullptr, *CheckSectionFindAll = nullptr,
            *CheckReplaceSections = nullptr, *CheckLineByLine = nullptr;

 private:
  bool MainMultiTerm() const;
  void AfterOptionClick();
  TTarvexActionPartSection* section_ = nullptr;
};

class TFrameActionPartMain : public TFrameActionPart {
 public:
  explicit TFrameActionPartMain(TActionPartHost& Host, QWidget* Parent = nullptr);
  void SetAction(TTarvexAction* Action) override;
  void ArrangeHorizontally(int Width, int ScrollBarWidth) override;

  QLabel *LabelCollectText = nullptr, *LabelTarget = nullptr;

 protected:
  void ArrangeSearchControls(int& Top, int EditorHeight) override;
  bool ReplaceCaptionShown() const override;
};

class TFrameActionPartExtra : public TFrameActionPart {
 public:
  explicit TFrameActionPartExtra(TActionPartHost& Host, QWidget* Parent = nullptr);
  void SetAction(TTarvexAction* Action) override;
  void ShowPart() override;
  void MeasureHeight(int& Height, int& EditorCount) override;
  void ArrangeVertically(int& Top, int EditorHeight) override;

  QCheckBox* CheckExtraProcessing = nullptr;

 private:
  TTarvexActionPartExtra* extra_ = nullptr;
};

class TFrameActionPartContext : public TFrameActionPart {
 public:
  explicit TFrameActionPartContext(TActionPartHost& Host, QWidget* Parent = nullptr);
  void ApplyPrefs() override;
  void SetAction(TTarvexAction* Action) override;
  void ShowPart() override;
  void MeasureHeight(int& Height, int& EditorCount) override;
  void ArrangeVertically(int& Top, int EditorHeight) override;
  void ArrangeHorizontally(int Width, int ScrollBarWidth) override;
  // Shows the numbering box that fits whether the context counts lines.
  void UpdateNumberingBoxes();
  bool ConcurrentBoxShown() const override { return false; }

  QLabel* LabelContextType = nullptr;
  QComboBox* ComboContextType = nullptr;
  QCheckBox *CheckExtraWholeLines = nullptr, *CheckNumberingLines = nullptr, *CheckNumberingContext = nullptr,
            *CheckContextLines = nullptr;
  QLabel *LabelExtraBeforeAfter = nullptr, *LabelRecordSize = nullptr;
  // The edit and its up-down arrows are one control here.
  QSpinBox *EditExtraBefore = nullptr, *EditExtraAfter = nullptr, *EditRecordSize = nullptr;

 private:
  void ShowBeforeAfter(bool Shown);
  void NumberingClick(bool On);
  TTarvexActionPartContext* context_ = nullptr;
};

}  // namespace panels
