// The action panel: what each action type shows, the type change and the option handlers, the layout rules (on
// widget geometry), the run and editing commands and validation.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>

#include "action_panel_host.h"
#include "editorservices/ClipboardExt.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/VQEditControl.h"

namespace action_panel_test {

using namespace actest;

namespace {

// Looks at visibility relative to the parent only, so a row counts as shown even if something
// further out is hidden.
bool Shown(QWidget* W) { return W->isVisibleTo(W->parentWidget()); }

}  // namespace

// The set of rows and the two button captions depend on the action type together with the target
// type. Find files with no target lists files and has no backup row; with ttMove the same type
// reads "Move Files" and gains that row.
TEST(ActionPanel, EachTypeShowsItsEditorsRowsAndCaptions) {
  // The rows an action type shows besides the main terms, named in a row's Shown.
  enum : unsigned {
    // One bit for each row, so a case states its whole set in a single number. A bit that is left
    // out is checked too: that row must be hidden.
    kFilter = 1 << 0,
    kSection = 1 << 1,
    kExtra = 1 << 2,
    kContext = 1 << 3,
    kPathPart = 1 << 4,
    kDeleteType = 1 << 5,
    kFindAll = 1 << 6,
    kTargetRow = 1 << 7,
    kBackup = 1 << 8,
  };
  struct TCase {
    TActionType Type;
    TTargetType Target;
    unsigned Shown;
    const char* Execute;
    const char* Quick;
  };
  // A type appears more than once where its target changes the captions or the rows.
  const TCase cases[] = {
      {atSimple, ttNone, kSection | kContext | kFindAll, "Search", "Quick Search"},
      {atSearch, ttNone, kFilter | kSection | kContext | kFindAll | kTargetRow, "Search", "Quick Search"},
      {atCollect, ttSingle, kFilter | kSection | kExtra | kContext | kFindAll | kTargetRow | kBackup, "Collect",
       "Quick Collect"},
      {atFind, ttNone, kFilter | kSection | kPathPart | kFindAll | kTargetRow, "List Files", "List Files"},
      {atFind, ttMove, kFilter | kSection | kPathPart | kFindAll | kTargetRow | kBackup, "Move Files", "Quick Move"},
      {atFindName, ttDelete, kFilter | kPathPart | kFindAll | kTargetRow, "Delete Files", "Quick Delete"},
      {atRename, ttMove, kFilter | kExtra | kPathPart | kFindAll | kTargetRow | kBackup, "Rename", "Quick Rename"},
      {atRename, ttCopyModified, kFilter | kExtra | kPathPart | kFindAll | kTargetRow | kBackup, "Copy Files",
       "Quick Copy"},
      {atReplace, ttSame, kFilter | kSection | kExtra | kContext | kTargetRow | kBackup, "Replace", "Quick Replace"},
      {atDelete, ttSame, kFilter | kSection | kContext | kDeleteType | kTargetRow | kBackup, "Delete Matches",
       "Quick Delete"},
      {atMerge, ttSingle, kFilter | kSection | kFindAll | kTargetRow | kBackup, "Merge Files", "Quick Merge"},
      {atMerge, ttReplacement, kFilter | kSection | kExtra | kFindAll | kTargetRow | kBackup, "Merge Files",
       "Quick Merge"},
      {atSplit, ttNone, kFilter | kSection | kExtra | kContext | kFindAll | kBackup, "Split Files", "Quick Split"},
  };
  // One panel goes through the cases in turn, so a row that the previous type left visible makes
  // the next case fail.
  TPanel p;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.Type) << " target " << int(c.Target));
    p.Load(ActionOf(c.Type, c.Target));
    TFrameAction& f = p.Frame;
    EXPECT_EQ(f.ComboActionType->currentIndex(), c.Type);
    EXPECT_EQ(Shown(f.FrameFilterFile), (c.Shown & kFilter) != 0);
    EXPECT_EQ(Shown(f.FrameSection), (c.Shown & kSection) != 0);
    // The main part has no bit because it is expected with every case.
    EXPECT_TRUE(Shown(f.FrameMain));
    EXPECT_EQ(Shown(f.FrameExtra), (c.Shown & kExtra) != 0);
    EXPECT_EQ(Shown(f.FrameContext), (c.Shown & kContext) != 0);
    EXPECT_EQ(Shown(f.ComboPathPart), (c.Shown & kPathPart) != 0);
    EXPECT_EQ(Shown(f.ComboDeleteType), (c.Shown & kDeleteType) != 0);
    EXPECT_EQ(Shown(f.CheckFindAll), (c.Shown & kFindAll) != 0);
    EXPECT_EQ(Shown(f.ComboTargetType), (c.Shown & kTargetRow) != 0);
    EXPECT_EQ(Shown(f.ComboBackupType), (c.Shown & kBackup) != 0);
    EXPECT_EQ(f.ActionExecute->text(), c.Execute);
    EXPECT_EQ(f.ActionQuickExecute->text(), c.Quick);
    // The rows never overlap: every shown editor starts below the one before it.
    int bottom = f.BevelBase->y();
    // Editors() has to return the parts from top to bottom for this check. Hidden ones are
    // skipped, as they take no room: an editor at 40 with a height of 100 puts the next visible
    // one at 140 or below.
    for (TFrameActionPart* e : f.Editors())
      if (Shown(e)) {
        EXPECT_GE(e->y(), bottom);
        bottom = e->y() + e->height();
      }
    // The comments box comes after the editors, so it must start below the last one that is shown.
    EXPECT_GE(f.EditComments->y(), bottom);
  }
}

// One box serves several action types and only its caption and hint change with them. The caption
// is therefore checked after each load, and the chosen part must reach the action whichever
// wording is on display.
TEST(ActionPanel, PathPartCaptionFollowsTheTypeAndStoresEvenWhileFilling) {
  TPanel p;
  p.Load(ActionOf(atFindName));
  EXPECT_EQ(p.Frame.LabelPathPart->text(), "What to search through");
  EXPECT_TRUE(p.Frame.ComboPathPart->toolTip().startsWith("<B>What to Search Through</B>"));
  Choose(p.Frame.ComboPathPart, ppFull);
  EXPECT_EQ(p.A().PathPart, ppFull);
  p.Load(ActionOf(atRename, ttMove));
  EXPECT_EQ(p.Frame.LabelPathPart->text(), "What to rename");
  p.Load(ActionOf(atFind));
  EXPECT_EQ(p.Frame.LabelPathPart->text(), "What to list");
}

// A replace action cannot keep the target ttNone, so switching to it forces another target. The
// panel remembers that this happened, and uses it to restore ttNone on the way back instead of
// leaving a search that modifies files.
TEST(ActionPanel, SwitchingReplaceToSearchRemembersATargetOfNone) {
  // Without "none" the last time, "Modify original files" stays.
  {
    TPanel p;
    p.Load(ActionOf(atReplace, ttSame));
    p.Frame.ComboActionType->setCurrentIndex(atSearch);
    // The search list contains ttSame as well, so the type is valid there and there is no reason
    // to change it.
    EXPECT_EQ(p.A().TargetType, ttSame);
    EXPECT_EQ(p.Frame.ComboTargetType->currentText(), "Modify original files");
  }
  // A search that saved nothing, switched to replace and back, saves nothing again.
  {
    TPanel p;
    p.Load(ActionOf(atSearch, ttNone));
    p.Frame.ComboActionType->setCurrentIndex(atReplace);
    // The forced change: the action now says ttSame, and only the flag on the next line still
    // knows about the earlier ttNone.
    EXPECT_EQ(p.A().TargetType, ttSame);
    EXPECT_TRUE(p.Frame.LastTargetWasNone());
    p.Frame.ComboActionType->setCurrentIndex(atSearch);
    EXPECT_EQ(p.A().TargetType, ttNone);
    EXPECT_EQ(p.Frame.ComboTargetType->currentText(), "Do not save results to file");
    // The caption depends on the target too, so it has to be refreshed after the target was
    // restored.
    EXPECT_EQ(p.Frame.ActionExecute->text(), "Search");
  }
}

// Grouping by files is tied to the target. Ticking it turns one output per file into a single
// file, unticking does the reverse, and a target of ttNone stays as it is because no file is
// written.
TEST(ActionPanel, GroupFilesSwitchesBetweenSingleAndOneFilePerFile) {
  struct TCase {
    TTargetType Before;
    // The state of the box after the click, not before it.
    bool Tick;
    TTargetType After;
  } cases[] = {{ttSingle, true, ttSingle},
               {ttSingle, false, ttCopyModified},
               {ttCopyModified, true, ttSingle},
               {ttNone, true, ttNone},
               {ttNone, false, ttNone}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Before) << " tick " << c.Tick);
    TPanel p;
    auto a = ActionOf(atSearch, c.Before);
    // The box is visible only while identical matches are grouped, and it has to be visible to be
    // clicked.
    a->GroupMatches = true;
    // Starts from the opposite state, because one click can only invert the box.
    a->GroupFiles = !c.Tick;
    p.Load(a);
    ASSERT_TRUE(Shown(p.Frame.CheckGroupFiles));
    Click(p.Frame.CheckGroupFiles);
    EXPECT_EQ(p.A().GroupFiles, c.Tick);
    EXPECT_EQ(p.A().TargetType, c.After);
    // The row in the target box has to move along with the action. The row is translated back
    // through the type list: ttCopyModified is row 3 for a search.
    EXPECT_EQ(TargetTypeCodes(atSearch)[p.Frame.ComboTargetType->currentIndex()], c.After);
  }
}

// Ticking this box changes several things at once: the sort row and the box for grouping files
// appear, the context part goes away, and for a single target file the grouping of files is
// switched on as well.
TEST(ActionPanel, GroupIdenticalMatchesShowsTheSortRowAndHidesTheContext) {
  TPanel p;
  p.Load(ActionOf(atCollect, ttSingle));
  EXPECT_FALSE(Shown(p.Frame.ComboCollectSort));
  EXPECT_FALSE(Shown(p.Frame.CheckGroupFiles));
  Click(p.Frame.CheckGroupSameMatches);
  EXPECT_TRUE(p.A().GroupMatches);
  EXPECT_TRUE(p.A().GroupFiles) << "target single groups the files";
  EXPECT_TRUE(p.Frame.CheckGroupFiles->isChecked());
  EXPECT_TRUE(Shown(p.Frame.ComboCollectSort));
  EXPECT_TRUE(Shown(p.Frame.CheckGroupFiles));
  EXPECT_FALSE(Shown(p.Frame.FrameContext));
  Choose(p.Frame.ComboCollectSort, 3);
  // Row 3 of the sort box stores rsmTotalDec. The same row is expected again below, after a sort
  // of rsmNone was loaded.
  EXPECT_EQ(p.A().CollectSort, rsmTotalDec);
  p.Frame.EditCollectMinimum->setValue(4);
  EXPECT_EQ(p.A().CollectMinimum, 4);
  // A stored "none" leaves the box where it was.
  auto stored = p.A().Clone();
  stored->CollectSort = rsmNone;
  p.Load(stored);
  // The box still shows row 3 while the action holds rsmNone, so what is displayed and what is
  // stored may differ until the user picks a row.
  EXPECT_EQ(p.Frame.ComboCollectSort->currentIndex(), 3);
  EXPECT_EQ(p.A().CollectSort, rsmNone) << "showing does not write back";
}

// For a search the box is always visible and only its enabled state varies. The expected state
// comes from IsMultiTermSearchType, so the panel and that function have to agree on what counts as
// several terms.
TEST(ActionPanel, FindAllIsEnabledOnlyForSeveralTerms) {
  TPanel p;
  for (TSearchType t : {stLiteral, stRegex, stHex, stLiteralList, stRegexDelimited, stHexList}) {
    auto a = ActionOf(atSearch);
    a->SearchType = t;
    p.Load(a);
    EXPECT_TRUE(Shown(p.Frame.CheckFindAll)) << int(t);
    EXPECT_EQ(p.Frame.CheckFindAll->isEnabled(), IsMultiTermSearchType(t)) << int(t);
  }
}

// For atFind the sectioning decides whether the box is offered, while for atFindName it makes no
// difference. The other two types here never offer it.
TEST(ActionPanel, InvertResultsShowsForFindFilesWithoutSectionsAndForFindByName) {
  struct TCase {
    TActionType Type;
    TSectionType Sections;
    bool Shown;
  } cases[] = {{atFind, sctWholeFile, true}, {atFind, sctLine, false},        {atFindName, sctWholeFile, true},
               {atFindName, sctLine, true},  {atSearch, sctWholeFile, false}, {atSimple, sctWholeFile, false}};
  TPanel p;
  for (const TCase& c : cases) {
    auto a = ActionOf(c.Type);
    a->Sectioning.SectionType = c.Sections;
    // The option is set in the action even where the box is hidden, so a stored value alone must
    // not bring the box up.
    a->Sectioning.InvertResults = true;
    p.Load(a);
    EXPECT_EQ(Shown(p.Frame.CheckInvertResults), c.Shown) << int(c.Type) << " " << int(c.Sections);
    // The tick is compared only where the user can see it; nothing is required of a hidden box.
    if (c.Shown) {
      EXPECT_TRUE(p.Frame.CheckInvertResults->isChecked());
    }
  }
  p.Load(ActionOf(atFind));
  Click(p.Frame.CheckInvertResults);
  EXPECT_TRUE(p.A().Sectioning.InvertResults);
}

// The geometry is checked at three sizes of the same panel: tall, where spare height is shared
// out; short, where the boxes stop at a minimum and the content scrolls; and narrow, where the
// horizontal bar needs room of its own. The positions are worked out from the panel's metrics, so
// they hold for any font.
TEST(ActionPanel, LayoutKeepsColumnsStretchesBoxesAndReservesScrollBars) {
  TPanel p(1000, 2400);
  auto a = ActionOf(atCollect, ttSingle);
  for (TFrameActionPart* e : p.Frame.Editors()) (void)e;
  // This and the next settings switch on further parts and collect texts, which gives the layout
  // several stretchable boxes to divide the height among.
  a->FileFilter.FilterType = ftAll;
  a->ExtraProcessing.Enabled = true;
  a->Context.ContextType = ctSearch;
  a->CollectBetweenType = cbtAll;
  p.Load(a);
  const TActionLayoutMetrics& m = p.M();
  TFrameAction& f = p.Frame;
  // Columns: the type box in column 1, group identical matches in column 2 of the second row.
  EXPECT_EQ(f.ComboActionType->x(), m.Margin);
  // Column 2 lies behind one whole column and a second margin. With a margin of 8 and a column
  // width of 200 that is 2 * 8 + 200 = 216.
  EXPECT_EQ(f.CheckGroupSameMatches->x(), 2 * m.Margin + m.ColumnWidth);
  // The second row starts one label offset, one box height and one spacing below the first row's
  // label.
  EXPECT_EQ(f.CheckGroupSameMatches->y(), f.LabelActionType->y() + m.LabelOffset + m.ComboHeight + m.Spacing);
  // A tall panel shares its height: the comments box grows with the panel.
  const int tallComments = f.EditComments->height();
  // Three box heights are the minimum, so anything above that shows that spare height was handed
  // out.
  EXPECT_GT(tallComments, 3 * m.ComboHeight);
  EXPECT_EQ(f.EditCollectBetween->height(), tallComments) << "every stretchable box gets the same share";
  // Nothing below the comments but the spacing; no scroll bar needed.
  EXPECT_EQ(f.Content->height(), f.EditComments->y() + f.EditComments->height() + m.Spacing);
  // If the content came out taller than the scroll area, the shares would have been too large and
  // a bar would appear.
  EXPECT_LE(f.Content->height(), f.Scroll->height());

  // Short: never below three box heights, so the panel scrolls vertically and the widths leave room for the bar.
  f.resize(1000, 300);
  QApplication::processEvents();
  // The boxes have shrunk to their minimum and go no further, so the rest of the shortage is left
  // to scrolling.
  EXPECT_EQ(f.EditComments->height(), 3 * m.ComboHeight);
  EXPECT_GT(f.Content->height(), f.Scroll->height());
  // The width of the bar comes from the style in use, which keeps the expected widths right on any
  // platform.
  const int bar = f.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, f.Scroll);
  EXPECT_EQ(f.Content->width(), 1000 - bar);
  // The comments box spans the content with a margin at either side, so the bar is taken off its
  // width as well.
  EXPECT_EQ(f.EditComments->width(), 1000 - bar - 2 * m.Margin);

  // Narrow: the content scrolls sideways, and the height of that scroll bar was kept free, so the rows still fit
  // above it without a vertical scroll bar.
  f.resize(3 * m.Margin + 3 * m.ColumnWidth - 1, 2400);
  QApplication::processEvents();
  // The panel is one pixel narrower than three columns with three margins. The content does not
  // shrink below MinWidth but becomes wider than the viewport.
  EXPECT_GE(f.Content->width(), m.MinWidth);
  EXPECT_GT(f.Content->width(), f.Scroll->viewport()->width());
  // Without this reserve the horizontal bar would cover part of the height, which would call up a
  // vertical bar, which in turn would take away width.
  EXPECT_LE(f.Content->height() + bar, f.Scroll->height());
  EXPECT_LE(f.Content->height(), f.Scroll->viewport()->height());
  EXPECT_FALSE(f.Scroll->verticalScrollBar()->isVisible());
  // Both location buttons sit right after the target location box.
  p.Load(ActionOf(atReplace, ttCopyModified));
  EXPECT_EQ(f.BtnTargetLocation->x(), f.ComboTargetLocation->x() + f.ComboTargetLocation->width());
  // Sharing the same position keeps the two buttons in line, one below the other.
  EXPECT_EQ(f.BtnBackupLocation->x(), f.BtnTargetLocation->x());
}

// The enabled state of the six commands follows the run controller, and UpdateActions has to be
// called after a flag has changed for the actions to notice.
TEST(ActionPanel, RunCommandsBeforeAndDuringARun) {
  TPanel p;
  TFrameAction& f = p.Frame;
  auto enabled = [&] {
    std::vector<bool> e;
    // The order in this list gives the positions in the expected vectors: three commands that
    // start a run, then abort, pause and resume.
    for (QAction* a :
         {f.ActionPreview, f.ActionExecute, f.ActionQuickExecute, f.ActionAbort, f.ActionPause, f.ActionResume})
      e.push_back(a->isEnabled());
    return e;
  };
  // No run controller yet (and no window at all): start enabled, steering disabled.
  for (bool withRuns : {false, true}) {
    // With false the window returns no run host at all, with true it returns one that has no
    // controller. The panel has to cope with both in the same way. The loop ends with true, so the
    // triggers below reach the fake.
    p.Window.WithRuns = withRuns;
    f.UpdateActions();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false, false}));
  }
  f.ActionExecute->trigger();
  f.ActionQuickExecute->trigger();
  f.ActionPreview->trigger();
  ASSERT_EQ(p.Window.RunHost.Starts.size(), 3u);
  // The first member is the sequence flag, which stays false because the panel starts a single
  // action. The entries are in the order of the triggers, not of the buttons.
  EXPECT_EQ(p.Window.RunHost.Starts[0], std::make_pair(false, wb::TRunMode::Execute));
  EXPECT_EQ(p.Window.RunHost.Starts[1], std::make_pair(false, wb::TRunMode::QuickExecute));
  EXPECT_EQ(p.Window.RunHost.Starts[2], std::make_pair(false, wb::TRunMode::Preview));
  // The fake reports a run only if it has a controller as well, so setting Running alone would
  // change nothing.
  p.Window.RunHost.Controller = true;
  p.Window.RunHost.Running = true;
  f.UpdateActions();
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true, true, false}));
  p.Window.RunHost.Paused = true;
  f.UpdateActions();
  // A paused run still counts as running: starting stays off and abort stays on, and only pause
  // and resume change places.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true, false, true}));
  f.ActionResume->trigger();
  f.ActionAbort->trigger();
  EXPECT_EQ(p.Window.RunHost.Resumes, 1);
  EXPECT_EQ(p.Window.RunHost.Aborts, 1);
}

// What gets escaped depends on the kind of regex in the focused box. A plain regex needs the dot
// escaped, whereas the free-spacing kind also needs it for the blank and the "#", which would
// otherwise be ignored or start a comment.
TEST(ActionPanel, PasteEscapedEscapesForTheRegexKindAndIsOffForLiterals) {
  TPanel p;
  TFrameAction& f = p.Frame;
  // The text holds one character for each rule: a dot, a blank and a "#".
  QApplication::clipboard()->setText("a.b c#d");
  struct TCase {
    TSearchType Type;
    bool Enabled;
    const char* Inserted;
  } cases[] = {{stLiteral, false, ""}, {stRegex, true, "a\\.b c#d"}, {stRegexFree, true, "a\\.b\\ c\\#d"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Type));
    auto a = ActionOf(atSearch);
    a->SearchType = c.Type;
    p.Load(a);
    // The editing commands work on the box that has the focus, so it is set and the events are
    // processed before UpdateActions looks for it.
    f.FrameMain->EditSearchText->setFocus();
    QApplication::processEvents();
    f.UpdateActions();
    EXPECT_EQ(f.ActionPasteEscaped->isEnabled(), c.Enabled);
    EXPECT_TRUE(f.ActionPaste->isEnabled());
    // The handler is called directly and not through the action, since a disabled action would not
    // trigger. For the literal type it therefore has to refuse by itself, and the search text
    // stays empty.
    f.ActionPasteEscapedExecute();
    EXPECT_EQ(p.A().SearchText, U(c.Inserted));
  }
  // Outside the panel's boxes the editing commands are off.
  f.ComboActionType->setFocus();
  QApplication::processEvents();
  f.UpdateActions();
  // The type box has the focus but is not one of the panel's text boxes, so even the plain paste
  // is off although the clipboard has text.
  EXPECT_FALSE(f.ActionPaste->isEnabled());
  EXPECT_FALSE(f.ActionUndo->isEnabled());
  EXPECT_FALSE(f.ActionInsertFile->isEnabled());
}

// Both commands have to change the action and not just the text on display, so the results are
// read from the action's SearchText.
TEST(ActionPanel, UndoAndInsertFileWorkOnTheFocusedBox) {
  TPanel p;
  TFrameAction& f = p.Frame;
  p.Load(ActionOf(atSearch));
  aptest::TypeInto(f.FrameMain->EditSearchText, "abc");
  EXPECT_EQ(p.A().SearchText, u"abc");
  f.UpdateActions();
  ASSERT_TRUE(f.ActionUndo->isEnabled());
  f.ActionUndo->trigger();
  // Only a change is required, because how much typing one undo step takes back is up to the
  // editor.
  EXPECT_NE(p.A().SearchText, u"abc");
  QTemporaryDir dir;
  const QString name = dir.filePath("insert.txt");
  {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The two bytes are the UTF-8 form of U+00E9, so the final comparison also shows that the file
    // was decoded and not copied byte by byte. The file object goes out of scope right after this,
    // which closes the file before it is read.
    file.write("inserted \xc3\xa9");
  }
  f.FrameMain->EditSearchText->setFocus();
  QApplication::processEvents();
  f.UpdateActions();
  ASSERT_TRUE(f.ActionInsertFile->isEnabled());
  // Takes the place of the file dialog and names the file just written.
  f.OnAskInsertFile = [&](const std::u16string&) { return name.toStdU16String(); };
  auto cleared = ActionOf(atSearch);
  p.Load(cleared);
  // An empty action was loaded so that the box holds nothing but the inserted text. The focus is
  // set again afterwards, because the insertion goes to the focused box.
  f.FrameMain->EditSearchText->setFocus();
  f.ActionInsertFileExecute();
  EXPECT_EQ(p.A().SearchText, u"inserted \u00e9");
}

// PrepareRun returns false for an action that cannot run. It then reports the error to the window
// and moves the selection to the term at fault, so the user lands where the correction is needed.
TEST(ActionPanel, ValidationSelectsTheFaultyTermAndShowsTheError) {
  TPanel p;
  auto a = ActionOf(atSearch);
  a->SearchType = stLiteralList;
  a->SearchTexts = {u"good", u"", u"third"};
  // Labels and enabled flags run parallel to the terms, so they get the same number of entries.
  a->TextLabels = {u"", u"", u""};
  a->TextEnabled = {true, true, true};
  p.Load(a);
  // The selection starts on the first term; finding it on the second one afterwards is the work of
  // the validation.
  EXPECT_EQ(p.Frame.FrameMain->ListSearch->Current(), 0);
  EXPECT_FALSE(p.Frame.PrepareRun());
  EXPECT_FALSE(p.Window.ErrorTitle.empty());
  EXPECT_EQ(p.Frame.FrameMain->ListSearch->Current(), 1) << "the blank term is selected";
  // A valid action passes, clears nothing by itself and puts its terms into the history.
  auto ok = ActionOf(atSearch);
  ok->SearchText = u"word";
  p.Load(ok);
  EXPECT_TRUE(p.Frame.PrepareRun());
  // A count of one also shows that the failed attempt before it put none of its terms into the
  // history.
  EXPECT_EQ(p.Frame.FrameMain->HistorySearchText->Count(), 1);
}

// An error code names the part, and the item names the term within it. The section, extra and
// context parts have two codes each, and so does the main part with 0 and 1; the file filter has
// only the code 2.
TEST(ActionPanel, FaultyTermCodesSelectTheirPart) {
  TPanel p;
  auto a = ActionOf(atCollect, ttSingle);
  // The parts share a base class, so one loop can give them three terms apiece. A list is needed
  // in each, or there would be no row to select.
  for (TTarvexActionPart* part : std::initializer_list<TTarvexActionPart*>{a.get(), &a->FileFilter, &a->Sectioning,
                                                                           &a->ExtraProcessing, &a->Context}) {
    part->SearchType = stLiteralList;
    part->SearchTexts = {u"a", u"b", u"c"};
    part->TextLabels = {u"", u"", u""};
    part->TextEnabled = {true, true, true};
  }
  // The optional parts are switched on here, as the selection is checked in their editors.
  a->FileFilter.FilterType = ftAll;
  a->Sectioning.SectionType = sctSection;
  a->ExtraProcessing.Enabled = true;
  a->Context.ContextType = ctSearch;
  p.Load(a);
  struct TCase {
    int Code;
    TFrameActionPart* Editor;
  } cases[] = {{2, p.Frame.FrameFilterFile}, {3, p.Frame.FrameSection}, {4, p.Frame.FrameSection},
               {5, p.Frame.FrameExtra},      {6, p.Frame.FrameExtra},   {7, p.Frame.FrameContext},
               {8, p.Frame.FrameContext},    {0, p.Frame.FrameMain},    {1, p.Frame.FrameMain}};
  int item = 0;
  for (const TCase& c : cases) {
    // The item runs 1, 2, 0 and so on, so the two codes of one part ask for different rows. Code 3
    // selects row 2 and code 4 row 0, and the second cannot pass on the selection left by the
    // first.
    item = (item + 1) % 3;
    p.Frame.SelectFaultyTerm(c.Code, item);
    EXPECT_EQ(c.Editor->ListSearch->Current(), item) << c.Code;
  }
}

// No caption of a check box is cut off in the panel's font: the columns are as wide as the widest asks for.
TEST(ActionPanel, CheckBoxCaptionsFitTheirColumns) {
  TPanel p;
  for (TActionType type : {atSimple, atSearch, atReplace, atCollect}) {
    SCOPED_TRACE(int(type));
    // A target that suits the action type is given, so the load shows the layout that belongs to
    // that type.
    p.Load(ActionOf(type, type == atCollect ? ttSingle : type == atReplace ? ttSame : ttNone));
    p.Frame.resize(1200, 1400);
    QApplication::processEvents();
    // The search goes through the whole tree of children, so the check boxes inside the part
    // editors are included.
    for (QCheckBox* box : p.Frame.findChildren<QCheckBox*>()) {
      // Visibility is judged against the whole frame and not the direct parent. A box inside a
      // hidden part is left out, since its width need not be up to date.
      if (box->isVisibleTo(&p.Frame)) {
        // The size hint is the room that the caption and the tick mark ask for in the current font
        // and style, so a narrower box would cut the text.
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
      }
    }
  }
}

}  // namespace action_panel_test
