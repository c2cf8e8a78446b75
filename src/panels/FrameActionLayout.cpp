// What each action type shows, the arrangement of the panel's rows and the captions of the execute commands.
//
// ArrangeControls runs on every resize and every option change: it only does arithmetic over the layout measures
// (taken once from the controls) and moves widgets, so it neither measures text nor allocates.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "editorservices/VQEditControl.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"
#include "panels/FrameSearchList.h"

namespace panels {

namespace {

// The one record of layout measures of the program: the panel fills it at its first arrangement and the part
// editors read it.
TActionLayoutMetrics gMetrics{0, 0, 0, 0, 0, 0, 0, 0, 0};

// Sets the place before showing the widget, so it does not appear at its old position first. A
// hidden widget keeps its last geometry, so its coordinates mean nothing until it is placed again.
void Place(QWidget* W, int Left, int Top, int Width, int Height, bool Shown = true) {
  if (Shown) W->setGeometry(Left, Top, Width, Height);
  W->setVisible(Shown);
}

}  // namespace

// Hands out the shared record by reference. Until the first FillMetrics every measure in it is
// zero.
const TActionLayoutMetrics& TFrameAction::ActionLayoutMetrics() const { return gMetrics; }

void TFrameAction::FillMetrics() {
  // A margin other than zero marks the record as filled, so the controls are measured only once.
  // The measures go into a local record that is stored as a whole at the end.
  if (gMetrics.Margin != 0) return;
  TActionLayoutMetrics m;
  m.Margin = 8;
  m.Spacing = 6;
  m.LabelOffset = LabelActionType->sizeHint().height() + 2;
  m.ComboHeight = ComboActionType->sizeHint().height();
  m.CheckBoxHeight = CheckGroupFiles->sizeHint().height();
  m.ListToolBarHeight = FrameMain->ListSearch->ToolBarHeight();
  // A column is as wide as the widest check box caption asks for in the panel's font: a larger font than the
  // layout's 180 pixels were drawn for would cut captions off.
  int widest = 0;
  for (const QCheckBox* box : findChildren<QCheckBox*>()) widest = std::max(widest, box->sizeHint().width());
  // Captions asking for 150 pixels still give a column of 180, 210 gives 210, and 300 is held at
  // 260 so that three columns do not grow without limit.
  m.ColumnWidth = std::clamp(widest, 180, 260);
  // The button is square at the height of a combo box, but at least 24 pixels wide.
  m.ButtonWidth = std::max(24, m.ComboHeight);
  // Three columns with a margin before, between and after them: four margins and three columns, so
  // 572 pixels for columns of 180. ArrangeControls never makes the content narrower than this.
  m.MinWidth = 3 * m.Margin + 2 * m.ColumnWidth + m.ColumnWidth + m.Margin;
  gMetrics = m;
}

// ---- What each type shows.

bool TFrameAction::ActionsCollectTexts() const {
  // True if the action gathers text into a target, which brings up the rows for the text between
  // matches and for the target's format. Search, collect and merge need some target for it, the
  // two find types a single target file, and split does so whatever its target is.
  const TTarvexAction& a = *action_;
  const TActionType t = a.ActionType;
  return ((t == atSearch || t == atCollect || t == atMerge) && a.TargetType != ttNone) ||
         ((t == atFind || t == atFindName) && a.TargetType == ttSingle) || t == atSplit;
}

// Decides whether the target row has a destination and a location. Renaming does not get them from
// its target type, only from a location type of its own; for the other types, copying, moving or a
// single file is enough.
bool TFrameAction::DestinationShown() const {
  const TTarvexAction& a = *action_;
  const TTargetType tt = a.TargetType;
  return ((tt == ttCopyModified || tt == ttCopyAll || tt == ttSingle || tt == ttMove) && a.ActionType != atRename) ||
         a.TargetLocationType() != tltNone;
}

bool TFrameAction::BackupShown() const { return action_->ModifiesFiles(); }

// Gives the caption of the execute command and of its quick form. The action type decides first,
// and the target only where it changes what happens to the files: atFindName with ttMove reads
// "Move Files", with ttDelete "Delete Files", and with a target not listed "List Files". Rename
// reads "Copy Files" when its target is ttCopyModified.
std::pair<const char16_t*, const char16_t*> ExecuteCaptions(TActionType Type, TTargetType Target) {
  switch (Type) {
    case atSimple: return {u"Search", u"Quick Search"};
    case atSearch:
    case atCollect:
      if (Target == ttNone) return {u"Search", u"Quick Search"};
      return {u"Collect", u"Quick Collect"};
    case atFind:
    case atFindName:
      switch (Target) {
        case ttSingle: return {u"Collect", u"Quick Collect"};
        case ttCopyModified: return {u"Copy Files", u"Quick Copy"};
        case ttMove: return {u"Move Files", u"Quick Move"};
        case ttDelete: return {u"Delete Files", u"Quick Delete"};
        default: return {u"List Files", u"List Files"};
      }
    case atRename:
      if (Target == ttCopyModified) return {u"Copy Files", u"Quick Copy"};
      return {u"Rename", u"Quick Rename"};
    case atReplace: return {u"Replace", u"Quick Replace"};
    case atDelete: return {u"Delete Matches", u"Quick Delete"};
    case atMerge: return {u"Merge Files", u"Quick Merge"};
    case atSplit: return {u"Split Files", u"Quick Split"};
  }
  return {u"Search", u"Quick Search"};
}

void TFrameAction::UpdateExecuteCaptions() {
  const auto [execute, quick] = ExecuteCaptions(action_->ActionType, action_->TargetType);
  // The window's run buttons show these commands, so they take the captions with them.
  ActionExecute->setText(QString::fromUtf16(execute));
  ActionQuickExecute->setText(QString::fromUtf16(quick));
}

void TFrameAction::UpdatePathPartCaption() {
  // The path part box means something else for each type that shows it.
  const char16_t *label = nullptr, *hint = nullptr;
  switch (action_->ActionType) {
    case atFind:
      label = u"What to list";
      hint =
          u"<B>What to List</B><BR><BR>Select which part of each file's path you want to save into the target "
          u"file:<BR><UL><LI><B>File name only</B>: List the file's name only.<BR><LI><B>Relative path</B>: List the "
          u"file's path relative to the folder that you have marked for inclusion.<BR><LI><B>Full path</B>: List the "
          u"file's full path.<BR></UL>";
      break;
    case atFindName:
      label = u"What to search through";
      hint =
          u"<B>What to Search Through</B><BR><BR>Select which part of each file's path you want to search "
          u"through:<BR><UL><LI><B>File name only</B>: Search through the file's name only.<BR><LI><B>Relative "
          u"path</B>: Search through the file's path relative to the folder that you have marked for "
          u"inclusion.<BR><LI><B>Full path</B>: Search through the file's full path.<BR></UL><BR>When saving the "
          u"list of files to a target file, the part of the file's path that is searched through is also what is "
          u"saved to the target file.";
      break;
    case atRename:
      label = u"What to rename";
      hint =
          u"<B>What to Rename</B><BR><BR>Select which part of each file's path you want to rename:<BR><UL><LI><B>File "
          u"name only</B>: Search-and-replace through the file's name only.  This renames the file, keeping it in "
          u"the same folder.<BR><LI><B>Relative path</B>: Search-and-replace through the file's path relative to "
          u"the folder that you have marked for inclusion.  This renames the file, and moves it within the folder "
          u"structure underneath the marked folder.<BR><LI><B>Full path</B>: Search-and-replace through the file's "
          u"full path.  This renames the file and moves it anywhere you want.<BR></UL>";
      break;
    // No other type shows the path part box in ArrangeTypeRows, so its last texts can stay.
    default: return;
  }
  LabelPathPart->setText(QString::fromUtf16(label));
  ComboPathPart->setToolTip(QString::fromUtf16(hint));
}

// ---- Layout.

int TFrameAction::ArrangeTypeRows(int Top) {
  // Places the type row, an optional row of check boxes, an optional sorting row and the line
  // below them, then returns the top of the next row. What is shown here must agree with
  // FixedHeight, which adds up the same rows beforehand.
  const TActionLayoutMetrics& m = gMetrics;
  const TTarvexAction& a = *action_;
  const TActionType t = a.ActionType;
  // The left edges of the three columns: 8, 196 and 384 pixels for a margin of 8 and columns of
  // 180.
  const int col[3] = {m.Margin, 2 * m.Margin + m.ColumnWidth, 3 * m.Margin + 2 * m.ColumnWidth};
  // Check boxes in the type row start level with the combo boxes, below the labels.
  const int checkTop = Top + m.LabelOffset;
  const int secondTop = Top + m.LabelOffset + m.ComboHeight + m.Spacing;
  Place(LabelActionType, col[0], Top, m.ColumnWidth, m.LabelOffset);
  Place(ComboActionType, col[0], Top + m.LabelOffset, m.ColumnWidth, m.ComboHeight);

  // The path part and delete type boxes share the second column, which works because no action
  // type shows both.
  const bool pathPart = t == atFind || t == atFindName || t == atRename;
  Place(LabelPathPart, col[1], Top, m.ColumnWidth, m.LabelOffset, pathPart);
  Place(ComboPathPart, col[1], Top + m.LabelOffset, m.ColumnWidth, m.ComboHeight, pathPart);
  const bool deleteType = t == atDelete && !pathPart;
  Place(LabelDeleteType, col[1], Top, m.ColumnWidth, m.LabelOffset, deleteType);
  Place(ComboDeleteType, col[1], Top + m.LabelOffset, m.ColumnWidth, m.ComboHeight, deleteType);

  // Where the check boxes go: a column of the type row, or of the second row.
  struct TSpot {
    bool Shown = false, Second = false;
    // The column is used as an index even for a check box that is not shown, so the default has to
    // be a valid one.
    int Column = 0;
  } findAll, group, groupFiles, invert;
  bool secondRow = false;
  switch (t) {
    // This type shows nothing beside the type box, so both check boxes fit into the free columns
    // of the first row.
    case atSimple:
      findAll = {true, false, 2};
      group = {true, false, 1};
      break;
    case atSearch:
    case atCollect:
      secondRow = true;
      findAll = {true, true, 0};
      group = {true, true, 1};
      // Grouping by file refines the grouping of matches, so it only appears while that is
      // switched on.
      groupFiles = {a.GroupMatches, true, 2};
      break;
    case atFind:
      // Without sectioning the results can be inverted, and the check boxes need a second row
      // because the path part box takes the middle column. With sectioning only find all is left,
      // and it fits into the third column of the type row.
      if (!a.IsSectioning()) {
        secondRow = true;
        invert = {true, true, 0};
        findAll = {true, true, 1};
      } else {
        findAll = {true, false, 2};
      }
      break;
    case atFindName:
      secondRow = true;
      invert = {true, true, 0};
      findAll = {true, true, 1};
      break;
    case atRename: findAll = {true, false, 2}; break;
    // No path part box here, so find all can move up to the second column.
    case atMerge:
    case atSplit: findAll = {true, false, 1}; break;
    default: break;
  }
  // Pairs each check box with its spot so that one loop places all four, the hidden ones included;
  // a box shown for the previous type is thereby hidden again.
  const std::pair<QCheckBox*, TSpot> checks[] = {{CheckFindAll, findAll},
                                                 {CheckGroupSameMatches, group},
                                                 {CheckGroupFiles, groupFiles},
                                                 {CheckInvertResults, invert}};
  for (const auto& [box, spot] : checks)
    Place(box, col[spot.Column], spot.Second ? secondTop : checkTop, m.ColumnWidth, m.CheckBoxHeight, spot.Shown);
  // Find all only applies to a main part of several terms.
  CheckFindAll->setEnabled(IsMultiTermSearchType(a.SearchType));

  // The same position as secondTop: if there is a second row, the check boxes are already there
  // and y moves past them.
  int y = Top + m.LabelOffset + m.ComboHeight + m.Spacing;
  if (secondRow) y += m.CheckBoxHeight + m.Spacing;
  // Sorting and the minimum count only mean something for grouped matches. FixedHeight repeats
  // this condition.
  const bool sortRow = (t == atSearch || t == atCollect) && a.GroupMatches;
  Place(LabelCollectSort, col[0], y, m.ColumnWidth, m.LabelOffset, sortRow);
  Place(ComboCollectSort, col[0], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, sortRow);
  Place(LabelCollectMinimum, col[1], y, m.ColumnWidth, m.LabelOffset, sortRow);
  Place(EditCollectMinimum, col[1], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, sortRow);
  if (sortRow) y += m.LabelOffset + m.ComboHeight + m.Spacing;
  // Only the position is set here; ArrangeWidths stretches the line to the full width once that is
  // known.
  BevelBase->move(0, y);
  BevelBase->show();
  return y + BevelBase->height() + m.Spacing;
}

// Determined once per arrangement and passed on, so that the measuring and the placing of the
// lower rows work from the same answers.
TFrameAction::TLowerRows TFrameAction::LowerRowsShown() const {
  const TTarvexAction& a = *action_;
  TLowerRows rows;
  rows.Collect = ActionsCollectTexts();
  // The text box is needed when the chosen type puts text between matches or files, or when a
  // header and footer are asked for; without collecting it is hidden whatever these settings say.
  const TCollectBetweenType cbt = a.CollectBetweenType;
  rows.SlotBox =
      rows.Collect && (cbt == cbtAll || cbt == cbtSame || cbt == cbtFile || cbt == cbtDual || a.CollectHeaderFooter);
  rows.Target = a.HasTargetOptions();
  rows.Backup = BackupShown();
  return rows;
}

// Adds up every height that does not stretch and counts the boxes that share the rest. It is a dry
// run of the Arrange methods: a row added, removed or shown under another condition there needs
// the same change here, or the boxes come out too tall or too short for the panel.
int TFrameAction::FixedHeight(const TLowerRows& rows, int& boxes) const {
  const TActionLayoutMetrics& m = gMetrics;
  const TTarvexAction& a = *action_;
  const TActionType t = a.ActionType;
  // The three gaps are the one above the type row, the one below it and the one below the line.
  int fixed = m.LabelOffset + m.ComboHeight + 3 * m.Spacing + BevelBase->height();
  // The types with a second row of check boxes, the same ones that set secondRow in
  // ArrangeTypeRows.
  if (t == atSearch || t == atCollect || t == atFindName || (t == atFind && !a.IsSectioning()))
    fixed += m.CheckBoxHeight + m.Spacing;
  if ((t == atSearch || t == atCollect) && a.GroupMatches) fixed += m.Spacing + m.LabelOffset + m.ComboHeight;
  boxes = 0;
  const auto editors = Editors();
  const auto shown = EditorsShown();
  // Each visible part editor adds its own fixed height and its number of stretchable boxes to the
  // two totals.
  for (size_t i = 0; i < editors.size(); ++i)
    if (shown[i]) editors[i]->MeasureHeight(fixed, boxes);
  if (rows.Collect) {
    fixed += m.LabelOffset + m.ComboHeight + m.Spacing + BevelCollectBetween->height() + m.Spacing;
    if (rows.SlotBox) {
      // The box itself takes a share of the free height, so only the gap below it is fixed.
      fixed += m.Spacing;
      ++boxes;
    }
  }
  if (rows.Target) fixed += m.LabelOffset + m.ComboHeight + m.Spacing;
  // The row with format, line breaks and order of the target, which stands between the target and
  // the backup row.
  if (rows.Collect) fixed += m.LabelOffset + m.ComboHeight + m.Spacing;
  if (rows.Backup) fixed += m.LabelOffset + m.ComboHeight + m.Spacing;
  if (rows.Target || rows.Backup) fixed += BevelTargets->height() + m.Spacing;
  // The comments box is always shown: its label and the gap below it are fixed and it counts as
  // one box, so the count is at least 1.
  fixed += m.LabelOffset + m.Spacing;
  ++boxes;
  return fixed;
}

// Places the type of text between matches and its editor, and returns the top of the next row.
// Without collecting, everything is hidden and y comes back unchanged.
int TFrameAction::ArrangeCollectRows(int y, int stretch, const TLowerRows& rows) {
  const TActionLayoutMetrics& m = gMetrics;
  const int col[2] = {m.Margin, 2 * m.Margin + m.ColumnWidth};
  Place(LabelCollectBetweenType, col[0], y, m.ColumnWidth, m.LabelOffset, rows.Collect);
  Place(ComboCollectBetweenType, col[0], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, rows.Collect);
  Place(CheckCollectHeaderFooter, col[1], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, rows.Collect);
  if (rows.Collect) y += m.LabelOffset + m.ComboHeight + m.Spacing;
  // The list stands beside the editor at the same top and height, so it adds nothing to y.
  Place(ListCollectBetween, col[0], y, m.ColumnWidth, stretch, CollectListShown(rows));
  EditCollectBetween->setVisible(rows.SlotBox);
  // Only the top is set here. Left edge, width and height follow in ArrangeWidths, since they
  // depend on the scroll bar and on whether the list is shown.
  if (rows.SlotBox) {
    EditCollectBetween->move(EditCollectBetween->x(), y);
    y += stretch + m.Spacing;
  }
  BevelCollectBetween->setVisible(rows.Collect);
  if (rows.Collect) {
    BevelCollectBetween->move(0, y);
    y += BevelCollectBetween->height() + m.Spacing;
  }
  return y;
}

// The list serves to choose between several texts; with a single one there is nothing to choose
// and the editor takes the full width. Placing and sizing both ask here, so they cannot disagree.
bool TFrameAction::CollectListShown(const TLowerRows& rows) const {
  return rows.SlotBox && ListCollectBetween->count() > 1;
}

// Places the target row, the format row of a collecting action and the backup row, in this order,
// and returns the top of what follows. Rows that are not shown take no height.
int TFrameAction::ArrangeTargetRows(int y, const TLowerRows& rows) {
  const TActionLayoutMetrics& m = gMetrics;
  const TTarvexAction& a = *action_;
  const int col[3] = {m.Margin, 2 * m.Margin + m.ColumnWidth, 3 * m.Margin + 2 * m.ColumnWidth};
  // Target and backup have the same row, so one lambda lays out both. It captures y by reference
  // and moves it past the row only if the row is shown, so the order of the calls is the order on
  // the panel.
  auto locationRow = [&](QLabel* TypeLabel, QComboBox* Type, QLabel* DestLabel, QComboBox* Dest, QLabel* LocLabel,
                         QComboBox* Loc, QToolButton* Btn, bool Row, bool DestRow) {
    Place(TypeLabel, col[0], y, m.ColumnWidth, m.LabelOffset, Row);
    Place(Type, col[0], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, Row);
    Place(DestLabel, col[1], y, m.ColumnWidth, m.LabelOffset, DestRow);
    Place(Dest, col[1], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, DestRow);
    Place(LocLabel, col[2], y, m.ColumnWidth, m.LabelOffset, DestRow);
    LocLabel->setVisible(DestRow);
    Loc->setVisible(DestRow);
    Btn->setVisible(DestRow);
    // Only the tops of the location box and its button are set; their left edges and widths depend
    // on the client width and come from ArrangeWidths.
    if (DestRow) {
      Loc->move(col[2], y + m.LabelOffset);
      Btn->move(Btn->x(), y + m.LabelOffset);
    }
    if (Row) y += m.LabelOffset + m.ComboHeight + m.Spacing;
  };
  // A destination never appears without its row, since the row's own flag is part of the
  // condition; the backup row below does the same.
  const bool dest = rows.Target && DestinationShown();
  locationRow(LabelTargetType, ComboTargetType, LabelTargetDest, ComboTargetDest, LabelTargetLocation,
              ComboTargetLocation, BtnTargetLocation, rows.Target, dest);
  const bool collect = rows.Collect;
  Place(LabelTargetFormat, col[0], y, m.ColumnWidth, m.LabelOffset, collect);
  Place(ComboTargetFormat, col[0], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, collect);
  Place(LabelTargetLineBreakStyle, col[1], y, m.ColumnWidth, m.LabelOffset, collect);
  Place(ComboTargetLineBreakStyle, col[1], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, collect);
  Place(LabelTargetOrder, col[2], y, m.ColumnWidth, m.LabelOffset, collect);
  Place(ComboTargetOrder, col[2], y + m.LabelOffset, m.ColumnWidth, m.ComboHeight, collect);
  if (collect) y += m.LabelOffset + m.ComboHeight + m.Spacing;
  // No backup and the history kind need no destination or location, so only the type box is left
  // in the row.
  const bool backupDest = rows.Backup && a.BackupType != btNone && a.BackupType != btHistory;
  locationRow(LabelBackupType, ComboBackupType, LabelBackupDest, ComboBackupDest, LabelBackupLocation,
              ComboBackupLocation, BtnBackupLocation, rows.Backup, backupDest);
  // One line closes the target and backup rows together, so it is needed if either is shown.
  BevelTargets->setVisible(rows.Target || rows.Backup);
  if (rows.Target || rows.Backup) {
    BevelTargets->move(0, y);
    y += BevelTargets->height() + m.Spacing;
  }
  return y;
}

// The horizontal half of the layout. It keeps the tops set by the vertical pass and must therefore
// run after it; it is separate because the width is known only when the total height has decided
// on the vertical scroll bar.
void TFrameAction::ArrangeWidths(int client, int stretch, bool collectList) {
  const TActionLayoutMetrics& m = gMetrics;
  const auto editors = Editors();
  const auto shown = EditorsShown();
  for (size_t i = 0; i < editors.size(); ++i)
    if (shown[i]) editors[i]->ArrangeHorizontally(client, 0);
  const int full = std::max(client - 2 * m.Margin, m.ColumnWidth);
  const int thirdColumn = 3 * m.Margin + 2 * m.ColumnWidth;
  // With the list shown the editor begins at the second column and ends one margin before the
  // right edge: for a client of 600, a margin of 8 and columns of 180 it starts at 196 and is 396
  // wide, up to 592.
  if (collectList)
    EditCollectBetween->setGeometry(2 * m.Margin + m.ColumnWidth, EditCollectBetween->y(),
                                    std::max(client - 3 * m.Margin - m.ColumnWidth, m.ColumnWidth), stretch);
  else
    EditCollectBetween->setGeometry(m.Margin, EditCollectBetween->y(), full, stretch);
  for (QFrame* bevel : {BevelBase, BevelCollectBetween, BevelTargets})
    bevel->setGeometry(0, bevel->y(), client, bevel->height());
  EditComments->setGeometry(m.Margin, EditComments->y(), full, stretch);
  // The box and its button fill the rest from the third column on. For a client of 600, a margin
  // of 8, columns of 180 and a button of 28, the rest is 208: the box gets 180, the button starts
  // at 564 and ends at 592. The lower limit of one column includes the button.
  const int location = std::max(client - 2 * m.ColumnWidth - 4 * m.Margin, m.ColumnWidth) - m.ButtonWidth;
  ComboTargetLocation->setGeometry(thirdColumn, ComboTargetLocation->y(), location, m.ComboHeight);
  ComboBackupLocation->setGeometry(thirdColumn, ComboBackupLocation->y(), location, m.ComboHeight);
  const int button = thirdColumn + location;
  BtnTargetLocation->setGeometry(button, BtnTargetLocation->y(), m.ButtonWidth, m.ComboHeight);
  BtnBackupLocation->setGeometry(button, BtnBackupLocation->y(), m.ButtonWidth, m.ComboHeight);
}

// Lays out the whole panel: measure the fixed height, share out the rest, place the rows from the
// top, then set the widths. Without a part in the main editor there is no action to arrange, so it
// returns and changes nothing.
void TFrameAction::ArrangeControls() {
  if (!FrameMain->HasPart()) return;
  FillMetrics();
  const TActionLayoutMetrics& m = gMetrics;
  const int panelWidth = Scroll->width(), panelHeight = Scroll->height();

  // 1. The fixed height and the number of boxes that share the rest.
  const TLowerRows rows = LowerRowsShown();
  int boxes = 0;
  // For a panel 900 high, a fixed height of 500 and two boxes leave 200 for each box.
  int fixed = FixedHeight(rows, boxes);

  // 2. A panel narrower than three columns scrolls sideways: keep room for that scroll bar.
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Scroll);
  int horizontalBar = 0;
  if (panelWidth < 3 * m.Margin + 3 * m.ColumnWidth) {
    horizontalBar = scrollBar;
    fixed += horizontalBar;
  }
  // 3. Every stretchable box gets its share, never less than three box heights.
  const int stretch = std::max((panelHeight - fixed) / std::max(boxes, 1), 3 * m.ComboHeight);

  // 4. The rows from the top.
  int y = ArrangeTypeRows(m.Spacing);
  const auto editors = Editors();
  const auto shown = EditorsShown();
  // Editors are shown or hidden even when they take no room, and each visible one moves y on to
  // the row after it.
  for (size_t i = 0; i < editors.size(); ++i) {
    editors[i]->setVisible(shown[i]);
    if (shown[i]) editors[i]->ArrangeVertically(y, stretch);
  }
  y = ArrangeCollectRows(y, stretch, rows);
  y = ArrangeTargetRows(y, rows);
  Place(LabelComments, m.Margin, y, m.ColumnWidth, m.LabelOffset);
  EditComments->move(EditComments->x(), y + m.LabelOffset);
  // The lower edge of the last box. With the minimum height for each box this can lie below the
  // panel, which is what calls for the vertical scroll bar.
  const int commentsBottom = y + m.LabelOffset + stretch;

  // 5. Content taller than the panel scrolls: the vertical scroll bar takes its width off every row.
  const int verticalBar = commentsBottom > panelHeight - horizontalBar ? scrollBar : 0;

  // 6. Widths.
  const int client = std::max(panelWidth - verticalBar, m.MinWidth);
  // Asks for the list with the same rows as the vertical pass, so the editor is narrowed exactly
  // when the list stands beside it.
  ArrangeWidths(client, stretch, CollectListShown(rows));
  // The scroll area works from this size: content wider or taller than the panel can be scrolled,
  // and the last gap stays below the comments box.
  Content->resize(client, commentsBottom + m.Spacing);
  // Set only after a complete pass; the early return above leaves it as it was.
  arrangedOnce_ = true;
}

}  // namespace panels
