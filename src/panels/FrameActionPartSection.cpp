// The sectioning editor: the section type, the section options and, in the simple action, the one line-by-line box
// (see FrameActionParts.h).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "model/TarvexAction.h"
#include "panels/FrameActionParts.h"

namespace panels {

namespace {
// Both line types count as line by line for the simple action's single box, which can't tell them
// apart.
bool Lines(TSectionType T) { return T == sctLine || T == sctLineBreaks; }
}  // namespace

TFrameActionPartSection::TFrameActionPartSection(TActionPartHost& Host, QWidget* Parent)
    : TFrameActionPart(Host, Parent) {
  SearchTypeColumn = 1;
  LabelSectionType = NewLabel("LabelSectionType", "Sectioning:");
  // The order must follow the TSectionType values, as the index is cast to the enum and back.
  ComboSectionType = NewCombo("ComboSectionType",
                              {"Do not section files", "Line by line", "Line by line (all line breaks)",
                               "Split along search matches", "Search for sections", "Search and collect sections"});
  LabelSectionType->setBuddy(ComboSectionType);
  auto check = [&](const char* Name, const char* Text) { return NewCheck(Name, Text); };
  CheckWholeSections = check("CheckWholeSections", "Whole sections only");
  CheckReplaceSections = check("CheckReplaceSections", "Replace whole sections");
  CheckInvertResults = check("CheckInvertResults", "Invert results");
  CheckSectionFindAll = check("CheckSectionFindAll", "Sections with all terms");
  CheckLineByLine = check("CheckLineByLine", "Line by line");

  QObject::connect(ComboSectionType, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (Updating || section_ == nullptr || Index < 0) return;
    section_->SectionType = static_cast<TSectionType>(Index);
    UpdateSyntaxParsers();
    this->Host().ArrangeControls();
    // The box has to follow the combo without running its own handler. If the user picks
    // sctLineBreaks, ticking the box would otherwise store sctLine and lose the choice.
    const bool was = std::exchange(Updating, true);
    CheckLineByLine->setChecked(Lines(section_->SectionType));
    Updating = was;
  });
  // Only the simple action shows this box. Its row has the same height ticked or not, so showing
  // or hiding the two dependent boxes is enough and the panel isn't arranged again.
  QObject::connect(CheckLineByLine, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || section_ == nullptr) return;
    section_->SectionType = On ? sctLine : sctWholeFile;
    CheckInvertResults->setVisible(On);
    CheckSectionFindAll->setVisible(On && MainMultiTerm());
    // Keeps the hidden combo in step, so it is right when the action type changes, without its
    // handler arranging the panel.
    const bool was = std::exchange(Updating, true);
    ComboSectionType->setCurrentIndex(section_->SectionType);
    Updating = was;
  });
  QObject::connect(CheckWholeSections, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || section_ == nullptr) return;
    section_->WholeSections = On;
    // Whole sections are replaced as a whole: the replace box follows (and runs its own handler).
    if (On) CheckReplaceSections->setChecked(true);
  });
  QObject::connect(CheckReplaceSections, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || section_ == nullptr) return;
    section_->ReplaceSections = On;
    // These handlers keep one rule: whole sections and inverted results both require replaced
    // sections. Turning the replacement off therefore clears the other two, first in the part and
    // then, with handlers held off, in the boxes.
    if (!On) {
      section_->InvertResults = section_->WholeSections = false;
      const bool was = std::exchange(Updating, true);
      CheckInvertResults->setChecked(false);
      CheckWholeSections->setChecked(false);
      Updating = was;
      // The panel has an invert box of its own, which must learn that the flag was cleared.
      this->Host().SyncInvertResults();
    }
    AfterOptionClick();
  });
  QObject::connect(CheckInvertResults, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || section_ == nullptr) return;
    section_->InvertResults = On;
    this->Host().SyncInvertResults();
    if (On) {
      // The replace box is ticked with its handler held off, so the flag has to be stored by hand.
      // Its handler would also have called AfterOptionClick a second time.
      section_->ReplaceSections = true;
      const bool was = std::exchange(Updating, true);
      CheckReplaceSections->setChecked(true);
      Updating = was;
    }
    AfterOptionClick();
  });
  QObject::connect(CheckSectionFindAll, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || section_ == nullptr) return;
    section_->FindAll = On;
    AfterOptionClick();
  });
}

// The pointer leads into the action's own Sectioning and owns nothing; with a null action it is
// null too, and the handlers then do nothing.
void TFrameActionPartSection::SetAction(TTarvexAction* NewAction) {
  section_ = NewAction != nullptr ? &NewAction->Sectioning : nullptr;
  BindPart(NewAction, section_, 1);
}

bool TFrameActionPartSection::MainMultiTerm() const { return Action != nullptr && Action->IsMultiTerm(); }

// Lays out the panel and renews the parsers only for multi-term collect, replace and split
// actions. For the rest the click has only changed the stored settings.
void TFrameActionPartSection::AfterOptionClick() {
  if (Action == nullptr) return;
  const TActionType t = Action->ActionType;
  if ((t == atCollect || t == atReplace || t == atSplit) && MainMultiTerm()) {
    this->Host().ArrangeControls();
    UpdateSyntaxParsers();
  }
}

void TFrameActionPartSection::UpdateInvertResults() {
  if (section_ == nullptr) return;
  // The change came from the panel, so the handler must not run and report it back through
  // SyncInvertResults. That is also why the rule that inverting requires replacing is applied here
  // by hand.
  const bool was = std::exchange(Updating, true);
  CheckInvertResults->setChecked(section_->InvertResults);
  if (section_->InvertResults) {
    section_->ReplaceSections = true;
    CheckReplaceSections->setChecked(true);
  }
  Updating = was;
}

void TFrameActionPartSection::ShowPart() {
  if (section_ == nullptr) return;
  // The boxes still show the previous part. Without the guard, unticking CheckReplaceSections for
  // the new part would run its handler and clear that part's InvertResults and WholeSections.
  const bool was = std::exchange(Updating, true);
  ComboSectionType->setCurrentIndex(section_->SectionType);
  CheckLineByLine->setChecked(Lines(section_->SectionType));
  CheckWholeSections->setChecked(section_->WholeSections);
  CheckReplaceSections->setChecked(section_->ReplaceSections);
  CheckInvertResults->setChecked(section_->InvertResults);
  CheckSectionFindAll->setChecked(section_->FindAll);
  Updating = was;
  TFrameActionPart::ShowPart();
}

void TFrameActionPartSection::MeasureHeight(int& Height, int& EditorCount) {
  if (section_ == nullptr) return;
  const TActionLayoutMetrics& m = M();
  if (Action->ActionType == atSimple) {
    // One row of boxes: ArrangeVertically uses CheckBoxHeight plus one Spacing, and FinishAt adds
    // the other Spacing.
    Height += m.CheckBoxHeight + 2 * m.Spacing;
    return;
  }
  if (section_->UsesTerms())
    TFrameActionPart::MeasureHeight(Height, EditorCount);
  else
    Height += TypeRowHeight();
  // Two rows of options, each a box and its Spacing. They come on top of either form, since line
  // sectioning has options but may have no terms.
  if (section_->SectionType != sctWholeFile) Height += 2 * m.CheckBoxHeight + 2 * m.Spacing;
}

// Does the frame's move, finish and advance itself instead of calling the base, because the option
// rows must go between the search controls and the bevel.
void TFrameActionPartSection::ArrangeVertically(int& Top, int EditorHeight) {
  if (section_ == nullptr) return;
  const TActionLayoutMetrics& m = M();
  const int column = m.ColumnWidth + m.Margin;
  move(x(), Top);
  int b = 0;
  const bool lines = Lines(section_->SectionType);
  if (Action->ActionType == atSimple) {
    HideSearchControls();
    LabelSectionType->hide();
    ComboSectionType->hide();
    CheckWholeSections->hide();
    CheckReplaceSections->hide();
    CheckLineByLine->setGeometry(m.Margin, 0, m.ColumnWidth, m.CheckBoxHeight);
    CheckLineByLine->show();
    CheckInvertResults->setGeometry(m.Margin + column, 0, m.ColumnWidth, m.CheckBoxHeight);
    // Both options need line sectioning, so unticking the line box leaves it alone in the row.
    CheckInvertResults->setVisible(lines);
    CheckSectionFindAll->setGeometry(m.Margin + 2 * column, 0, m.ColumnWidth, m.CheckBoxHeight);
    CheckSectionFindAll->setVisible(lines && MainMultiTerm());
    b = m.CheckBoxHeight + m.Spacing;
  } else {
    CheckLineByLine->hide();
    LabelSectionType->setGeometry(m.Margin, m.Spacing, m.ColumnWidth, m.LabelOffset);
    ComboSectionType->setGeometry(m.Margin, m.Spacing + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
    LabelSectionType->show();
    ComboSectionType->show();
    if (section_->UsesTerms()) {
      // The search controls go in the same row as the section type, one column to the right, and b
      // comes back just below the last editor.
      ArrangeSearchControls(b, EditorHeight);
    } else {
      HideSearchControls();
      // The bottom edge of the combo; the first option row or the bevel follows directly.
      b = m.LabelOffset + m.ComboHeight + m.Spacing;
    }
    const bool options = section_->SectionType != sctWholeFile;
    // Shows or hides the four together. CheckSectionFindAll is decided again below, as it also
    // depends on the main part having several terms, so that line must come after this loop.
    for (QCheckBox* c : {CheckWholeSections, CheckReplaceSections, CheckInvertResults, CheckSectionFindAll})
      c->setVisible(options);
    if (options) {
      CheckWholeSections->setGeometry(m.Margin, b, m.ColumnWidth, m.CheckBoxHeight);
      CheckReplaceSections->setGeometry(m.Margin + column, b, m.ColumnWidth, m.CheckBoxHeight);
      b += m.CheckBoxHeight + m.Spacing;
      CheckInvertResults->setGeometry(m.Margin, b, m.ColumnWidth, m.CheckBoxHeight);
      CheckSectionFindAll->setGeometry(m.Margin + column, b, m.ColumnWidth, m.CheckBoxHeight);
      CheckSectionFindAll->setVisible(MainMultiTerm());
      b += m.CheckBoxHeight + m.Spacing;
    }
  }
  FinishAt(b);
  // FinishAt has just resized the frame, so height() is the new height.
  Top += height();
}

}  // namespace panels
