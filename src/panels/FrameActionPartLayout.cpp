// The part editor's measure and arrangement arithmetic (see FrameActionPart.h). Everything is placed in frame
// coordinates from the panel's layout measures; the vertical pass sets tops and heights, the horizontal pass
// lefts and widths.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

#include "editorservices/VQEditControl.h"
#include "model/TarvexActionPart.h"
#include "panels/FrameActionPart.h"
#include "panels/FrameSearchList.h"
#include "windowbase/HistoryBox.h"

namespace panels {

namespace {

// The two passes own different halves of a control's geometry. The vertical pass writes top and
// height and hands back the current left and width, and SetLeftWidth does the reverse, so neither
// pass undoes the other.
void SetTopHeight(QWidget* W, int Top, int Height) { W->setGeometry(W->x(), Top, W->width(), Height); }
void SetLeftWidth(QWidget* W, int Left, int Width) { W->setGeometry(Left, W->y(), Width, W->height()); }

}  // namespace

// A delimited part whose terms have their own replacements keeps them inside the search text,
// behind the replace delimiter, so it gets no box. List parts get one either way, for the common
// replacement or for the current term's.
bool TFrameActionPart::ReplaceBoxShown() const {
  return Part != nullptr && Part->HasReplacement() &&
         (!IsDelimitedSearchType(Part->SearchType) || Part->UsesCommonReplacement());
}

// True when the replace box belongs to the selected list term. The box then stands beside the list
// in the search box's column, and the list reaches down to its bottom edge.
bool TFrameActionPart::ReplacePerTerm() const {
  return Part != nullptr && IsListSearchType(Part->SearchType) && Part->HasReplacement() &&
         !Part->UsesCommonReplacement();
}

// ArrangeSearchControls sets the visibility of each of these controls again, so a control added to
// one of the two must be added to the other, or it stays hidden or stays on screen in the
// type-row-only form.
void TFrameActionPart::HideSearchControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{
           LabelSearchType, ComboSearchType, CheckConcurrent, CheckWholeWords, CheckDotAll, CheckCaseSensitive,
           CheckCaseAdaptive, LabelPrefixDelimiter, ComboPrefixDelimiter, LabelSearchDelimiter, ComboSearchDelimiter,
           LabelReplaceDelimiter, ComboReplaceDelimiter, ListSearch, LabelSearchText, BtnHistorySearchText,
           EditSearchText, LabelReplaceText, EditReplaceText})
    w->hide();
}

// Adds up the fixed heights and counts the editors; the editors' own height is left out because
// the caller shares out the remaining room. The sums must mirror ArrangeSearchControls: its Top
// grows by this height plus EditorHeight for each editor counted.
void TFrameActionPart::MeasureSearchControls(int& Height, int& EditorCount) const {
  const TActionLayoutMetrics& m = M();
  Height += m.LabelOffset + m.ComboHeight + m.CheckBoxHeight + 2 * m.Spacing;
  if (Part == nullptr) return;
  if (IsDelimitedSearchType(Part->SearchType)) Height += m.LabelOffset + m.ComboHeight + m.Spacing;
  Height += m.LabelOffset + m.Spacing;
  // The search editor is made taller by the list's tool bar, so the bar's height counts as fixed
  // height and not as part of an editor.
  if (IsListSearchType(Part->SearchType)) Height += m.ListToolBarHeight;
  ++EditorCount;
  if (ReplaceBoxShown()) {
    Height += m.LabelOffset + m.Spacing;
    ++EditorCount;
  }
}

void TFrameActionPart::MeasureHeight(int& Height, int& EditorCount) {
  MeasureSearchControls(Height, EditorCount);
  // Matches the spacing that FinishAt leaves below the bevel.
  Height += M().Spacing;
}

// Top comes in as the first free line of the frame and goes out as the line below the last box,
// its spacing included. Without a part nothing moves and Top stays as it was.
void TFrameActionPart::ArrangeSearchControls(int& Top, int EditorHeight) {
  if (Part == nullptr) return;
  const TActionLayoutMetrics& m = M();
  const TSearchType t = Part->SearchType;
  // The step from one column to the next. With a ColumnWidth of 150 and a Margin of 8 the columns
  // start at 8, 166, 324 and 482.
  const int column = m.ColumnWidth + m.Margin;
  // The first row: the search type, then the option boxes under it.
  const int typeLeft = SearchTypeColumn * column + m.Margin;
  LabelSearchType->setGeometry(typeLeft, Top + m.Spacing, m.ColumnWidth, m.LabelOffset);
  ComboSearchType->setGeometry(typeLeft, Top + m.Spacing + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
  const int checkTop = Top + m.Spacing + m.LabelOffset + m.ComboHeight;
  CheckConcurrent->setGeometry(m.Margin, checkTop, m.ColumnWidth, m.CheckBoxHeight);
  CheckWholeWords->setGeometry(m.Margin + column, checkTop, m.ColumnWidth, m.CheckBoxHeight);
  // This box shares its place with CheckWholeWords; the search type decides below which of them is
  // seen.
  CheckDotAll->setGeometry(m.Margin + column, checkTop, m.ColumnWidth, m.CheckBoxHeight);
  CheckCaseSensitive->setGeometry(m.Margin + 2 * column, checkTop, m.ColumnWidth, m.CheckBoxHeight);
  CheckCaseAdaptive->setGeometry(m.Margin + 3 * column, checkTop, m.ColumnWidth, m.CheckBoxHeight);
  for (QWidget* w : {static_cast<QWidget*>(LabelSearchType), static_cast<QWidget*>(ComboSearchType),
                     static_cast<QWidget*>(CheckCaseSensitive), static_cast<QWidget*>(CheckCaseAdaptive)})
    w->show();
  // ConcurrentBoxShown is virtual, so an editor can do without the box altogether. Where it is
  // shown, it stays in place but greyed for single-term types.
  CheckConcurrent->setVisible(ConcurrentBoxShown());
  CheckConcurrent->setEnabled(IsMultiTermSearchType(t));
  CheckDotAll->setVisible(IsRegexSearchType(t));
  CheckWholeWords->setVisible(IsLiteralSearchType(t));
  CheckCaseAdaptive->setEnabled(Part->SupportsCaseAdaptive());
  Top += m.LabelOffset + m.ComboHeight + m.CheckBoxHeight + 2 * m.Spacing;

  // Delimited types: the three delimiter boxes in one row.
  const bool delimited = IsDelimitedSearchType(t);
  const bool replaceDelimiter = delimited && Part->HasReplacement();
  QLabel* labels[] = {LabelPrefixDelimiter, LabelSearchDelimiter, LabelReplaceDelimiter};
  QWidget* combos[] = {ComboPrefixDelimiter, ComboSearchDelimiter, ComboReplaceDelimiter};
  // Places are set for hidden boxes too, so a later change of type only has to show them. The
  // third pair, the replace delimiter, also needs a part with a replacement.
  for (int k = 0; k < 3; ++k) {
    const bool shown = delimited && (k < 2 || replaceDelimiter);
    labels[k]->setGeometry(m.Margin + k * column, Top, m.ColumnWidth, m.LabelOffset);
    combos[k]->setGeometry(m.Margin + k * column, Top + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
    labels[k]->setVisible(shown);
    combos[k]->setVisible(shown);
  }
  // The row takes up height only for delimited types; MeasureSearchControls adds the same sum
  // under the same condition.
  if (delimited) Top += m.LabelOffset + m.ComboHeight + m.Spacing;

  // The term list stands beside the boxes; its bottom is set once the boxes are placed.
  const bool list = IsListSearchType(t);
  const int listTop = Top;
  ListSearch->setVisible(list);

  LabelSearchText->setGeometry(LabelSearchText->x(), Top, m.ColumnWidth, m.LabelOffset);
  BtnHistorySearchText->setGeometry(BtnHistorySearchText->x(), Top, m.ButtonWidth, m.LabelOffset);
  // The extra height makes up for the list's tool bar, so the editor still has EditorHeight beyond
  // it.
  const int searchHeight = EditorHeight + (list ? m.ListToolBarHeight : 0);
  SetTopHeight(EditSearchText, Top + m.LabelOffset, searchHeight);
  Top += m.LabelOffset + searchHeight + m.Spacing;
  for (QWidget* w : {static_cast<QWidget*>(LabelSearchText), static_cast<QWidget*>(BtnHistorySearchText),
                     static_cast<QWidget*>(EditSearchText)})
    w->show();
  // Without a replace box per term the list ends level with the search box. A common replacement
  // box stands below both.
  int listBottom = EditSearchText->y() + searchHeight;

  const bool replace = ReplaceBoxShown();
  // ReplaceCaptionShown lets an editor put a caption of its own over the box while the box itself
  // stays.
  LabelReplaceText->setVisible(replace && ReplaceCaptionShown());
  EditReplaceText->setVisible(replace);
  if (replace) {
    LabelReplaceText->setGeometry(LabelReplaceText->x(), Top, m.ColumnWidth, m.LabelOffset);
    SetTopHeight(EditReplaceText, Top + m.LabelOffset, EditorHeight);
    Top += m.LabelOffset + EditorHeight + m.Spacing;
    if (ReplacePerTerm()) listBottom = EditReplaceText->y() + EditorHeight;
  }
  // Say Top is 100, LabelOffset 16, the tool bar 24, EditorHeight 80 and Spacing 4. The search box
  // then covers 116 to 220 and the replace box 240 to 320. The list is 220 high with replacements
  // per term, otherwise 120.
  if (list) SetTopHeight(ListSearch, listTop, listBottom - listTop);
}

// Closes the frame: the bevel goes to B and the frame ends one Spacing below it. The callers read
// height() afterwards to move on to the next frame, so this has to come before they advance Top.
void TFrameActionPart::FinishAt(int B) {
  Bevel->setGeometry(Bevel->x(), B, Bevel->width(), 2);
  Bevel->show();
  resize(width(), B + M().Spacing);
}

void TFrameActionPart::ArrangeTypeRowOnly(int& Top) {
  move(x(), Top);
  HideSearchControls();
  // FinishAt adds the Spacing back, so the frame is exactly TypeRowHeight() high, the figure the
  // MeasureHeight overrides use for this form.
  FinishAt(TypeRowHeight() - M().Spacing);
  Top += height();
}

void TFrameActionPart::ArrangeVertically(int& Top, int EditorHeight) {
  move(x(), Top);
  // Controls are placed relative to the frame, so the inner pass starts at 0 while Top counts in
  // the panel. The call below is virtual and reaches an editor's own ArrangeSearchControls.
  int b = 0;
  ArrangeSearchControls(b, EditorHeight);
  FinishAt(b);
  Top += height();
}

// Run this after the vertical pass: the widths of the captions and the history button are read
// back from the controls, and the vertical pass sets them.
void TFrameActionPart::ArrangeHorizontally(int Width, int ScrollBarWidth) {
  const TActionLayoutMetrics& m = M();
  const int client = Width - ScrollBarWidth;
  setGeometry(0, y(), std::max(m.MinWidth, client), height());
  SetLeftWidth(Bevel, 0, client);
  if (Part == nullptr) return;
  const int full = std::max(m.ColumnWidth, client - 2 * m.Margin);
  int searchLeft = m.Margin, searchWidth = full;
  int replaceLeft = m.Margin, replaceWidth = full;
  if (IsListSearchType(Part->SearchType)) {
    SetLeftWidth(ListSearch, m.Margin, m.ColumnWidth);
    // The boxes start after the list and its two margins. With a client width of 600, ColumnWidth
    // 150 and Margin 8 they start at 166 and are 426 wide, which ends them at 592, one margin from
    // the edge.
    searchLeft = m.ColumnWidth + 2 * m.Margin;
    searchWidth = std::max(m.ColumnWidth, client - 3 * m.Margin - m.ColumnWidth);
    if (ReplacePerTerm()) replaceLeft = searchLeft, replaceWidth = searchWidth;
  }
  SetLeftWidth(EditSearchText, searchLeft, searchWidth);
  SetLeftWidth(EditReplaceText, replaceLeft, replaceWidth);
  SetLeftWidth(LabelSearchText, searchLeft, LabelSearchText->width());
  // Lines up the button's right edge with the end of the caption's column, whatever the button's
  // width.
  SetLeftWidth(BtnHistorySearchText, searchLeft + m.ColumnWidth - BtnHistorySearchText->width(),
               BtnHistorySearchText->width());
  SetLeftWidth(LabelReplaceText, replaceLeft, LabelReplaceText->width());
}

}  // namespace panels
