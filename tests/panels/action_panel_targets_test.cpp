// The action panel's lower rows: collect text slots, target types and locations with their histories per kind,
// the target encoding list and the backup rows.
#include <gtest/gtest.h>

#include <QLabel>
#include <set>

#include "action_panel_host.h"
#include "editorservices/VQEditControl.h"
#include "platform/stream.h"
#include "text/VQEditDataFormats.h"

using namespace actest;

namespace {

// Asks whether the widget would be visible once its parent is, so the answer does not depend on
// the window or an outer container being on screen.
bool Shown(QWidget* W) { return W->isVisibleTo(W->parentWidget()); }

// Returns the row texts from top to bottom, so a comparison checks the order as well as the
// content.
QStringList Entries(const QListWidget* List) {
  QStringList s;
  for (int i = 0; i < List->count(); ++i) s << List->item(i)->text();
  return s;
}

}  // namespace

// TargetFormatAt and TargetFormatIndex have to be inverse to each other over the whole list,
// because the box works with rows and the action stores formats. A format listed twice would break
// this: the lookup could return only one of its rows.
TEST(ActionPanelTargets, TargetEncodingListHoldsEveryWritableFormatOnce) {
  TPanel p;
  ASSERT_EQ(p.Frame.ComboTargetFormat->count(), kTargetFormatCount);
  // Row 0 stands for "same as the source" and is paired with format 0. The loop below therefore
  // starts at row 1.
  EXPECT_EQ(TargetFormatAt(0), 0);
  EXPECT_EQ(TargetFormatIndex(0), 0);
  // The last eight entries are the stateful formats, in their order.
  const int stateful[] = {200, 210, 211, 212, 215, 216, 218, 230};
  // The rows 118 to 125 are checked, which makes 230 the entry at 118 + 7 = 125. The load at the
  // end of the test relies on that row.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TargetFormatAt(118 + i), stateful[i]);
  std::set<int> seen;
  for (int i = 1; i < kTargetFormatCount; ++i) {
    const int format = TargetFormatAt(i);
    // The second member of insert's result is false when the value was already in the set, which
    // is how a duplicate shows up.
    EXPECT_TRUE(seen.insert(format).second) << format;
    EXPECT_EQ(TargetFormatIndex(format), i);
    EXPECT_EQ(p.Frame.ComboTargetFormat->itemText(i).toStdU16String(), DataFormatDescription(format));
  }
  // The fallback to row 0 affects the lookup only; it gives a stored format without an entry
  // something to display.
  EXPECT_EQ(TargetFormatIndex(255), 0) << "an unlisted format shows as the source's own";
  // Choosing an entry stores its format; loading shows it again.
  p.Load(ActionOf(atCollect, ttSingle));
  Choose(p.Frame.ComboTargetFormat, 3);
  EXPECT_EQ(p.A().TargetEncoding, TargetFormatAt(3));
  auto a = ActionOf(atCollect, ttSingle);
  a->TargetEncoding = 230;
  p.Load(a);
  // 230 is the last of the stateful formats, so its row is 118 + 7.
  EXPECT_EQ(p.Frame.ComboTargetFormat->currentIndex(), 125);
}

// The order of Codes is the order of the rows in the box, because a row number is translated into
// a target type by its position in TargetTypeCodes. Inserting or moving an entry there has to move
// the row text along with it.
TEST(ActionPanelTargets, TargetTypeListsAndHints) {
  struct TCase {
    TActionType Type;
    std::vector<TTargetType> Codes;
    const char* First;
  } cases[] = {
      {atSearch, {ttNone, ttSingle, ttSame, ttCopyModified, ttPlaceholders}, "Do not save results to file"},
      {atFind, {ttNone, ttSingle, ttCopyModified, ttMove, ttDelete}, "Do not save results to file"},
      {atRename, {ttMove, ttCopyModified}, "Rename or move files"},
      {atDelete, {ttSame, ttCopyModified, ttCopyAll}, "Modify original files"},
      {atMerge, {ttSingle, ttReplacement, ttPlaceholders}, "Merge into a single file"},
  };
  TPanel p;
  for (const TCase& c : cases) {
    p.Load(ActionOf(c.Type, c.Codes.front()));
    EXPECT_EQ(TargetTypeCodes(c.Type), c.Codes);
    // A wrong count stops the test, since the loop below uses the positions in Codes as row
    // numbers.
    ASSERT_EQ(p.Frame.ComboTargetType->count(), static_cast<int>(c.Codes.size()));
    EXPECT_EQ(p.Frame.ComboTargetType->itemText(0), c.First);
    const QString hint = p.Frame.ComboTargetType->toolTip();
    EXPECT_TRUE(hint.startsWith("<B>Target File Creation</B><BR><BR><UL>")) << int(c.Type);
    EXPECT_TRUE(hint.endsWith("</UL>"));
    // The separator stands between the entries and not after the last one: five target types give
    // four breaks.
    EXPECT_EQ(hint.count("<BR>\r\n"), static_cast<int>(c.Codes.size()) - 1);
    // Every entry stores its own code.
    for (int i = 0; i < static_cast<int>(c.Codes.size()); ++i) {
      p.Frame.ComboTargetType->setCurrentIndex(i);
      EXPECT_EQ(p.A().TargetType, c.Codes[i]);
    }
  }
}

// A change of the action type keeps the target type when the new action offers it too. Only when
// it does not is the type replaced, and then the location is dropped with it, since it belonged to
// another kind of target.
TEST(ActionPanelTargets, LocationIsEmptiedOnlyWhenTheTypeHadToChange) {
  TPanel p;
  // A copy action keeps its type and location when it becomes a delete action (both offer "copy modified").
  auto a = ActionOf(atReplace, ttCopyModified);
  a->TargetLocation = u"/tmp/out";
  p.Load(a);
  // The rows of the type box follow the values of TActionType, so the enumerator can serve as the
  // row number.
  p.Frame.ComboActionType->setCurrentIndex(atDelete);
  EXPECT_EQ(p.A().TargetType, ttCopyModified);
  EXPECT_EQ(p.A().TargetLocation, u"/tmp/out");
  // A merge offers no copy: the type changes and the old location goes.
  p.Frame.ComboActionType->setCurrentIndex(atMerge);
  // ttSingle is the first entry in the merge action's list of target types.
  EXPECT_EQ(p.A().TargetType, ttSingle);
  EXPECT_TRUE(p.A().TargetLocation.empty());
}

// The one location box serves several kinds of location. On a change of kind the panel has to put
// away the history and the text of the old kind and bring in those of the new one, and the
// action's TargetLocation must follow the text.
TEST(ActionPanelTargets, DestinationSwapsTheHistoryAndTextOfEachKind) {
  TPanel p;
  auto a = ActionOf(atReplace, ttCopyModified);
  a->TargetDest = tdSingleFolder;
  p.Load(a);
  TFrameAction& f = p.Frame;
  EXPECT_EQ(f.TargetKind(), tltFolder);
  EXPECT_TRUE(f.ComboTargetLocation->isEnabled());
  // The archive history is filled while the box still shows folders, so these entries can reach
  // the box only through the switch of kind.
  f.TargetHistory(tltArchive).Items = {"/zips/a.zip", "/zips/b.zip"};
  aptest::TypeInto(f.ComboTargetLocation, "/out/folder");
  EXPECT_EQ(p.A().TargetLocation, u"/out/folder");
  // The folder is put into the history explicitly. The archive typed later is not, which is why
  // its list still has two entries at the end.
  f.ComboTargetLocation->AddToHistory();
  Choose(f.ComboTargetDest, tdArchive);
  EXPECT_EQ(f.TargetKind(), tltArchive);
  EXPECT_EQ(f.ComboTargetLocation->Items(), (QStringList{"/zips/a.zip", "/zips/b.zip"}));
  // No archive has been typed yet, so the box must be empty and not carry over "/out/folder".
  EXPECT_EQ(f.ComboTargetLocation->currentText(), "");
  aptest::TypeInto(f.ComboTargetLocation, "/zips/c.zip");
  EXPECT_EQ(p.A().TargetLocation, u"/zips/c.zip");
  Choose(f.ComboTargetDest, tdSingleFolder);
  // Just the one folder is listed, so the archive entries have left the box again.
  EXPECT_EQ(f.ComboTargetLocation->Items(), QStringList{"/out/folder"});
  EXPECT_EQ(f.ComboTargetLocation->currentText(), "/out/folder");
  EXPECT_EQ(p.A().TargetLocation, u"/out/folder") << "the folder typed last comes back into the action";
  Choose(f.ComboTargetDest, tdArchive);
  EXPECT_EQ(f.ComboTargetLocation->currentText(), "/zips/c.zip");
  // Typing alone adds nothing to a history.
  EXPECT_EQ(f.ComboTargetLocation->Items(), (QStringList{"/zips/a.zip", "/zips/b.zip"}));
  // A target without a location empties and disables the box.
  f.ComboTargetType->setCurrentIndex(0);  // modify original files
  // Kind 0 means that the target has no location of its own.
  EXPECT_EQ(f.TargetKind(), 0);
  EXPECT_FALSE(f.ComboTargetLocation->isEnabled());
  EXPECT_EQ(f.ComboTargetLocation->count(), 0);
}

// OnAskLocation takes the place of the dialog, and an empty answer counts as Cancel. The callback
// gets the kind of location to ask for and the place to start from.
TEST(ActionPanelTargets, LocationButtonAsksByKindAndCancelKeepsTheLocation) {
  TPanel p;
  auto a = ActionOf(atReplace, ttCopyModified);
  a->TargetLocation = u"/before";
  p.Load(a);
  std::vector<int> kinds;
  std::u16string answer;
  // The callback reads answer by reference, so assigning a new value between the clicks changes
  // what the next one returns.
  p.Frame.OnAskLocation = [&](int Kind, bool, const std::u16string& Start) {
    kinds.push_back(Kind);
    // Both calls start from "/before": the first click was cancelled and left the location alone,
    // and the second is asked before its answer is stored.
    EXPECT_EQ(Start, p.A().TargetLocation);
    return answer;
  };
  p.Frame.BtnTargetLocation->click();
  EXPECT_EQ(p.A().TargetLocation, u"/before");
  answer = u"/after";
  p.Frame.BtnTargetLocation->click();
  EXPECT_EQ(p.A().TargetLocation, u"/after");
  EXPECT_EQ(p.Frame.ComboTargetLocation->currentText(), "/after");
  // The cancelled click is in the list as well, which shows that the question was really asked and
  // that the location was not kept for want of a call.
  EXPECT_EQ(kinds, (std::vector<int>{tltFolder, tltFolder}));
  // The backup's subfolder kind has no dialog: its button is disabled.
  Choose(p.Frame.ComboBackupType, btSingleBak);
  Choose(p.Frame.ComboBackupDest, bdSubfolder);
  EXPECT_EQ(p.Frame.BackupKind(), 4);
  // A subfolder name can still be typed, so the box stays usable although its button is off.
  EXPECT_TRUE(p.Frame.ComboBackupLocation->isEnabled());
  EXPECT_FALSE(p.Frame.BtnBackupLocation->isEnabled());
}

// The backup type decides separately whether the destination row is visible and which of its boxes
// can be used. The panel is reused for the cases, so a state left over from the previous type
// would show up here.
TEST(ActionPanelTargets, BackupRowsByBackupType) {
  struct TCase {
    TBackupType Type;
    // DestShown covers the location box too, since the two boxes appear and vanish together. With
    // btPlaceholders the destination is visible but fixed, while the location can still be edited.
    bool DestShown, DestEnabled, LocationEnabled;
  } cases[] = {{btNone, false, false, false},
               {btHistory, false, false, false},
               {btPlaceholders, true, false, true},
               {btMultiBak, true, true, true},
               {btSingleTilde, true, true, true}};
  TPanel p;
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Type));
    auto a = ActionOf(atReplace, ttSame);
    a->BackupType = c.Type;
    a->BackupDest = bdSingleFolder;
    p.Load(a);
    EXPECT_TRUE(Shown(p.Frame.ComboBackupType));
    EXPECT_EQ(Shown(p.Frame.ComboBackupDest), c.DestShown);
    EXPECT_EQ(Shown(p.Frame.ComboBackupLocation), c.DestShown);
    EXPECT_EQ(p.Frame.ComboBackupDest->isEnabled(), c.DestEnabled);
    EXPECT_EQ(p.Frame.ComboBackupLocation->isEnabled(), c.LocationEnabled);
  }
  // Choosing "none" in the box hides the destination at once.
  Choose(p.Frame.ComboBackupType, btNone);
  EXPECT_EQ(p.A().BackupType, btNone);
  // The last case loaded was btSingleTilde, whose destination was visible, so the box has to be
  // hidden by this choice.
  EXPECT_FALSE(Shown(p.Frame.ComboBackupDest));
}

// There are seven text slots with fixed numbers, and the list shows only those that apply. The
// between type brings in the slots 0 to 2, the header and footer option the slots 3 to 6. The
// target filters them further: with cbtDual a single file has the slots 1 and 2, while one copy
// per file leaves only slot 1.
TEST(ActionPanelTargets, CollectSlotsFollowTheCollectTypeAndTheTarget) {
  struct TCase {
    TActionType Type;
    TTargetType Target;
    TCollectBetweenType Between;
    bool HeaderFooter;
    QStringList Slots;  // by slot number
  } cases[] = {
      {atCollect, ttSingle, cbtAll, false, {"0"}},
      {atCollect, ttSingle, cbtDual, false, {"1", "2"}},
      {atCollect, ttCopyModified, cbtDual, false, {"1"}},
      {atCollect, ttSingle, cbtSame, true, {"1", "3", "4", "5", "6"}},
      {atCollect, ttCopyModified, cbtNone, true, {"3", "4"}},
      {atFind, ttSingle, cbtFile, true, {"0", "5", "6"}},
      {atMerge, ttSingle, cbtLineBreak, false, {}},
  };
  TPanel p;
  // The expected captions are read from the panel itself, so the test checks which slots appear
  // and not how they are worded. Two loads are combined: with cbtAll the list starts with slot 0,
  // with cbtDual it starts with the slots 1 and 2.
  const QStringList captions = [&] {
    // The captions in slot order: a collect action into one file shows all seven.
    auto a = ActionOf(atSearch, ttSingle);
    a->CollectBetweenType = cbtAll;
    a->CollectHeaderFooter = true;
    p.Load(a);
    QStringList c = Entries(p.Frame.ListCollectBetween);
    a->CollectBetweenType = cbtDual;
    p.Load(a);
    const QStringList d = Entries(p.Frame.ListCollectBetween);
    // In the first list the rows 1 to 4 are the slots 3 to 6, so c[1] lands at position 3.
    return QStringList{c[0], d[0], d[1], c[1], c[2], c[3], c[4]};
  }();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Type) << " " << int(c.Target) << " " << int(c.Between));
    auto a = ActionOf(c.Type, c.Target);
    a->CollectBetweenType = c.Between;
    a->CollectHeaderFooter = c.HeaderFooter;
    p.Load(a);
    QStringList expected;
    // The slot number is the index into captions: "1" and "3" expect captions[1] followed by
    // captions[3].
    for (const QString& s : c.Slots) expected << captions[s.toInt()];
    EXPECT_EQ(Entries(p.Frame.ListCollectBetween), expected);
    // With a single slot there is nothing to choose between, so the list is hidden and only the
    // edit box remains. With no slot at all the edit box goes too.
    EXPECT_EQ(Shown(p.Frame.ListCollectBetween), c.Slots.size() > 1);
    EXPECT_EQ(Shown(p.Frame.EditCollectBetween), !c.Slots.isEmpty());
  }
}

TEST(ActionPanelTargets, EachSlotEditsItsOwnTextAndSlotZeroMatchesWhatIsSaved) {
  TPanel p;
  auto a = ActionOf(atCollect, ttSingle);
  a->CollectBetweenType = cbtDual;
  a->CollectHeaderFooter = true;
  p.Load(a);
  TFrameAction& f = p.Frame;
  // The dual type gives the slots 1 and 2, the headers and footers add 3 to 6, so the rows 0 to 5
  // are the slots 1 to 6.
  ASSERT_EQ(f.ListCollectBetween->count(), 6);
  // The order of the fields must match the order of the rows. The pointers lead into the action
  // the panel is editing, so they are taken after Load and read before the next one.
  const std::vector<std::u16string*> fields = {&p.A().CollectTextBetween,      &p.A().CollectTextBetweenFiles,
                                               &p.A().CollectTextHeaderSource, &p.A().CollectTextFooterSource,
                                               &p.A().CollectTextHeaderTarget, &p.A().CollectTextFooterTarget};
  for (int row = 0; row < 6; ++row) {
    f.ListCollectBetween->setCurrentRow(row);
    aptest::TypeInto(f.EditCollectBetween, QString("t%1").arg(row));
  }
  // The check runs in a loop of its own after everything is typed. A row that wrote into another
  // row's field would have overwritten it by then.
  for (int row = 0; row < 6; ++row) EXPECT_EQ(*fields[row], U(QString("t%1").arg(row).toUtf8().constData()));
  // Going back to a slot shows its text.
  f.ListCollectBetween->setCurrentRow(2);
  EXPECT_EQ(aptest::BoxText(f.EditCollectBetween), u"t2");

  // Slot 0 of a merge joining files only edits the text between files, which is what the action saves.
  auto m = ActionOf(atMerge, ttSingle);
  // Joining files makes the single slot edit CollectTextBetweenFiles. The other field gets a text
  // of its own so that a mix-up is visible.
  m->CollectBetweenType = cbtFile;
  m->CollectTextBetween = u"stale";
  p.Load(m);
  // The text between files is still empty, and "stale" from the other field must not be shown in
  // its place.
  EXPECT_EQ(aptest::BoxText(f.EditCollectBetween), u"");
  aptest::TypeInto(f.EditCollectBetween, "--");
  EXPECT_EQ(p.A().CollectTextBetweenFiles, u"--");
  // The field that is not shown keeps its content, so editing one slot does not silently change
  // the other.
  EXPECT_EQ(p.A().CollectTextBetween, u"stale");
  TMemoryStream stream;
  p.A().SaveToStream(stream);
  // Writing leaves the position at the end of the stream, so it has to go back to the start before
  // the action can be read.
  stream.SetPosition(0);
  auto back = TTarvexAction::LoadFromStream(stream, u"m.tva");
  p.Load(*back);
  EXPECT_EQ(aptest::BoxText(f.EditCollectBetween), u"--") << "what was shown is what came back";
}

// The search type of the main part decides whether the collect box edits bytes or text. Text and
// bytes are kept in separate fields, and both are filled here so that it is clear which one the
// box is working on.
TEST(ActionPanelTargets, HexMainPartEditsCollectBytesThenTextAgain) {
  TPanel p;
  auto a = ActionOf(atCollect, ttSingle);
  a->CollectBetweenType = cbtAll;
  a->SearchType = stHex;
  a->CollectTextBetween = u"text";
  a->CollectBytesBetween = std::string("\x01\x02", 2);
  p.Load(a);
  TFrameAction& f = p.Frame;
  EXPECT_TRUE(f.CollectBytesMode());
  EXPECT_TRUE(f.EditCollectBetween->HexEditor());
  // Switching the main part to a text type turns the box into a text editor with the text string.
  Choose(f.FrameMain->ComboSearchType, stLiteral);
  EXPECT_FALSE(f.CollectBytesMode());
  EXPECT_FALSE(f.EditCollectBetween->HexEditor());
  EXPECT_EQ(aptest::BoxText(f.EditCollectBetween), u"text");
  aptest::TypeInto(f.EditCollectBetween, "!");
  // The typed character is appended to what the box showed, so the stored text is "text" plus "!".
  EXPECT_EQ(p.A().CollectTextBetween, u"text!");
  EXPECT_EQ(p.A().CollectBytesBetween, std::string("\x01\x02", 2)) << "bytes and texts stay apart";
  // Find files lists names: its texts are never bytes.
  auto find = ActionOf(atFind, ttSingle);
  find->SearchType = stHex;
  p.Load(find);
  // The same hex search type gave bytes for the collect action above, so the action type has a say
  // as well as the search type.
  EXPECT_FALSE(f.CollectBytesMode());
}

// Neither the target nor the action type decides alone. A single file enables the order for atFind
// but not for atFindName, and atSplit has it enabled even with the target ttNone.
TEST(ActionPanelTargets, OrderIsEnabledOnlyWhereFilesAreCombined) {
  struct TCase {
    TActionType Type;
    TTargetType Target;
    bool Enabled;
  } cases[] = {{atCollect, ttSingle, true}, {atCollect, ttCopyModified, false}, {atMerge, ttReplacement, true},
               {atFind, ttSingle, true},    {atFindName, ttSingle, false},      {atSplit, ttNone, true}};
  TPanel p;
  for (const TCase& c : cases) {
    p.Load(ActionOf(c.Type, c.Target));
    EXPECT_EQ(p.Frame.ComboTargetOrder->isEnabled(), c.Enabled) << int(c.Type) << " " << int(c.Target);
  }
}
