// The file selector's filters and stored selections: sizes with units, the date filter's stop day, options,
// opening and saving ".tvf" files with their failures, and the panel's state in the settings file.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include "editorservices/Favorites.h"
#include "fileselector_fixture.h"
#include "model/TarvexTypes.h"
#include "panels/FileSelectorText.h"
#include "platform/stream.h"
#include "text/MemIniFile.h"

namespace fstest {
namespace {

using FileSelectorFilters = FileSelector;

// 1500 bytes is shown in whole KB, so the box reads 1 although the limit is not a multiple of
// 1024. The test separates showing a value from applying it: rounding in the box must not flow
// back into the stored limit.
TEST_F(FileSelectorFilters, AStoredSizeShowsInWholeUnitsAndLeavingTheBoxKeepsIt) {
  Panel->Selection().SetSizeLimits(0, 1500);
  Panel->RefreshView(false);
  EXPECT_EQ(Panel->ComboFileSize->currentIndex(), 1);
  EXPECT_EQ(Panel->ComboFileSizePower->currentIndex(), 1);  // KB
  EXPECT_EQ(Panel->EditFileSizeMax->value(), 1);
  Panel->EditFileSizeMax->setFocus();
  // The box still holds the 1 it was given by the refresh. Applying it again would store 1 * 1024
  // = 1024 and silently lose 476 bytes of the limit.
  Panel->EditFileSizeExit();
  EXPECT_EQ(Panel->Selection().MaxSize, 1500) << "an unchanged box is not applied again";
  // A changed value is applied in the unit still selected, so 2 KB becomes 2048.
  Panel->EditFileSizeMax->setValue(2);
  Panel->EditFileSizeExit();
  EXPECT_EQ(Panel->Selection().MaxSize, 2048);
}

TEST_F(FileSelectorFilters, BetweenWithAMaximumBelowTheNewMinimumRaisesTheMaximum) {
  // Bytes are selected first, so that the numbers below are taken as they stand and the raised
  // maximum can be read from the box without a conversion.
  Panel->ComboFileSizePower->setCurrentIndex(0);
  Panel->EditFileSizeMin->setValue(3000);
  Panel->EditFileSizeMax->setValue(100);
  // Switching to the range mode applies both boxes. A maximum of 100 below a minimum of 3000 is
  // replaced by 1048576, while the minimum stays as typed.
  Panel->ComboFileSize->setCurrentIndex(2);
  EXPECT_EQ(Panel->Selection().MinSize, 3000);
  EXPECT_EQ(Panel->Selection().MaxSize, 1024 * 1024);
  EXPECT_EQ(Panel->EditFileSizeMax->value(), 1024 * 1024) << "the boxes show what is stored";
}

// ChooseUnit returns a power of 1024 and the size divided by it, rounded down. 1500 gives power 1
// and value 1, and 1048575, one byte short of the next unit, stays at power 1 with 1023. Zero and
// negative sizes have no natural unit and come out as power 2 with value 0.
TEST(FileSelectorUnits, AStoredSizeTakesTheLargestUnitBelowIt) {
  struct TCase {
    int64_t Size;
    int Power;
    int64_t Value;
  };
  const TCase cases[] = {{0, 2, 0},  {1023, 0, 1023},          {1500, 1, 1},      {1048576, 2, 1},
                         {-5, 2, 0}, {int64_t(3) << 30, 3, 3}, {1048575, 1, 1023}};
  for (const TCase& c : cases) {
    // Both results start at -1, which no case expects, so an output that is left unset fails the
    // comparison.
    int power = -1;
    int64_t value = -1;
    fstext::ChooseUnit(c.Size, power, value);
    EXPECT_EQ(power, c.Power) << c.Size;
    EXPECT_EQ(value, c.Value) << c.Size;
  }
}

TEST(FileSelectorUnc, OnlyACompleteServerAndShareMakesAPrefix) {
  EXPECT_EQ(fstext::UncSharePrefix(u"\\\\server"), u"");
  // A share name without a closing backslash may still be incomplete, so it gives no prefix.
  EXPECT_EQ(fstext::UncSharePrefix(u"\\\\server\\share"), u"");
  // The prefix runs up to and including the backslash after the share, and the folders behind it
  // are cut off. A $ is accepted here because it stands in the share name.
  EXPECT_EQ(fstext::UncSharePrefix(u"\\\\server\\share$\\dir\\x"), u"\\\\server\\share$\\");
  EXPECT_EQ(fstext::UncSharePrefix(u"\\\\ser$ver\\share\\"), u"") << "no $ in server names";
  EXPECT_EQ(fstext::UncSharePrefix(u"/home/u"), u"");
}

TEST_F(FileSelectorFilters, TheStopDayCountsUpToItsLastSecond) {
  Panel->ComboTimeSpan->setCurrentIndex(5);
  Panel->DateTimeSpanStop->setDate(QDate(2024, 3, 10));
  const TDateTime stop = Panel->Selection().TimeSpanStop;
  EXPECT_EQ(Panel->Selection().TimeSpan, tstBetween);
  EXPECT_FALSE(Panel->Selection().TimeSpanNegate);
  EXPECT_EQ(fstext::DateOf(stop), QDate(2024, 3, 10));
  // The difference of two TDateTime values is in days, so it is multiplied by 86400. 86399 seconds
  // is 23:59:59, which includes files from the whole stop day without reaching the next date. The
  // tolerance absorbs floating-point error.
  EXPECT_NEAR((stop - fstext::DayOf(QDate(2024, 3, 10))) * 86400.0, 86399.0, 0.01);
  // The panel is not on screen in this test, so isVisible would be false. isVisibleTo asks whether
  // the box would show once the panel does.
  EXPECT_TRUE(Panel->DateTimeSpanStop->isVisibleTo(Panel.get()));
  // Negated relative spans take their unit from the length box.
  Panel->ComboTimeSpanLength->setCurrentIndex(2);
  // The same length entry serves plain and negated spans: with index 2 chosen there, this entry
  // gives weeks with the negate flag set.
  Panel->ComboTimeSpan->setCurrentIndex(2);
  EXPECT_EQ(Panel->Selection().TimeSpan, tstWeeks);
  EXPECT_TRUE(Panel->Selection().TimeSpanNegate);
}

TEST_F(FileSelectorFilters, TheBinaryOptionChangesNothingInTheTree) {
  WriteFile(Root() / "a.txt");
  QTreeWidgetItem* node = Show("a.txt");
  const int before = Panel->Tree->topLevelItemCount();
  Panel->ActionSearchBinary->trigger();
  EXPECT_TRUE(Panel->Selection().Binary);
  EXPECT_EQ(Panel->Tree->topLevelItemCount(), before);
  // Getting the same node back as before the trigger shows that the tree kept its nodes, which an
  // equal count alone would not prove.
  EXPECT_EQ(Panel->NodeOf(Item("a.txt")), node);
}

TEST_F(FileSelectorFilters, SavedSelectionsOpenAgainAndGoIntoTheHistory) {
  WriteFile(Root() / "a.txt");
  Select({"a.txt"});
  Panel->ActionMark->trigger();
  const std::u16string file = P("saved.tvf");
  ASSERT_TRUE(Panel->SaveSelectionFile(file));
  EXPECT_EQ(Panel->FileName(), file);
  // Clearing drops both the mark and the file name, so what is found after opening can only have
  // come from the file.
  Panel->ActionClear->trigger();
  EXPECT_FALSE(Item("a.txt")->Marked);
  EXPECT_TRUE(Panel->FileName().empty());
  // The callback answers in place of a file dialog, which would otherwise wait for a user.
  Panel->OnAskOpenFile = [&](const std::u16string&) { return file; };
  Panel->ActionOpen->trigger();
  EXPECT_TRUE(Item("a.txt")->Marked);
  EXPECT_EQ(TFrameFileSelector::ItemOf(Panel->Tree->currentItem()), Item("a.txt")) << "the first mark is shown";
  EXPECT_EQ(Panel->FileHistory->GetItem(0), file);
  EXPECT_GE(Host.Shown, 1);
  EXPECT_TRUE(Host.Errors.empty());
}

TEST_F(FileSelectorFilters, FilesThatCannotBeOpenedAreReportedInTheAssistant) {
  struct TCase {
    const char* Name;
    // The first case is XML that breaks off inside an open element, the second is no XML at all.
    // The second has an empty expected start, which matches whatever text is reported, so only its
    // title and the number of errors are checked.
    std::string Bytes;
    std::u16string Starts;
  };
  const TCase cases[] = {
      {"damaged.tvf", "<?xml version=\"1.0\"?><tvr:tarvex xmlns:tvr=\"x\" version=\"4.2\"><fileselectionfile>",
       u"An error occurred while reading the XML structure of the file damaged.tvf."},
      {"other.tvf", "plain text, no document at all", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Root() / c.Name, c.Bytes);
    // The host is shared by both cases, so its list is emptied to let the count below stand for
    // one file.
    Host.Errors.clear();
    EXPECT_FALSE(Panel->LoadSelectionFile(P(c.Name), nullptr));
    ASSERT_EQ(Host.Errors.size(), 1u);
    EXPECT_EQ(Host.Errors[0].first, kUnableToOpenSelectionTitle);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(Host.Errors[0].second.rfind(c.Starts, 0), 0u);
  }
  EXPECT_TRUE(Panel->FileName().empty());
}

TEST_F(FileSelectorFilters, AMissingFileIsOfferedAgainWhileTheAnswerIsRetry) {
  // The host answers yes while the counter is above zero: 2 and 1 give a retry, 0 gives a refusal.
  // That makes three questions for two retries.
  Host.RetryAnswers = 2;
  EXPECT_FALSE(Panel->OpenSelectionFile(P("gone.tvf")));
  EXPECT_EQ(Host.Asked, 3);
  // A history entry whose file is gone leaves the history.
  Panel->FileHistory->Add(P("gone.tvf"));
  // The counter went below zero in the first part. Zero makes the host refuse at the first
  // question, after which the entry is dropped.
  Host.RetryAnswers = 0;
  Panel->FileHistory->Open(0);
  EXPECT_EQ(Panel->FileHistory->Count(), 0);
}

TEST_F(FileSelectorFilters, TheStateRoundTripsThroughTheSettingsFile) {
  WriteFile(Root() / "a.txt");
  Select({"a.txt"});
  Panel->ActionMark->trigger();
  Panel->BtnMinimizeDetails->click();
  Panel->HistoryMasksInclude->Add(u"*.cpp");
  // With this answer from the host the selection itself goes into the settings; with 0, further
  // down, its key is removed again.
  Host.Remember = 1;
  TMemIniFile ini;
  Panel->SaveState(ini);
  EXPECT_TRUE(ini.ValueExists(u"FileSelector", u"FileSelection"));
  EXPECT_TRUE(ini.ReadBool(u"FileSelector", u"MinimizeDetails", false));

  // A second panel with its own host shares nothing with the first but the settings, so whatever
  // it shows was read from them.
  TFakeHost host2;
  host2.Remember = 1;
  TFrameFileSelector again(host2);
  again.LoadState(ini);
  EXPECT_TRUE(again.DetailsMinimized());
  EXPECT_EQ(again.BtnMinimizeDetails->text(), "2");
  EXPECT_EQ(again.HistoryMasksInclude->GetItem(0), u"*.cpp");
  TFSItem* item = again.Selection().FindPath(P("a.txt"), true, false, false, false);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->Marked);

  // Not kept: the key goes.
  Host.Remember = 0;
  Panel->SaveState(ini);
  EXPECT_FALSE(ini.ValueExists(u"FileSelector", u"FileSelection"));
}

TEST_F(FileSelectorFilters, AStoredValueOfAnotherKindIsIgnoredAndTheHomeFolderShown) {
  TMemoryStream stream;
  {
    TTarvexXMLWriter writer(stream, false);
    // The stored document is well formed but its kind is "action" rather than a file selection, so
    // it must be turned down for its content and not for a reading error.
    WriteXMLFileStart(writer, "action");
    WriteXMLFileEnd(writer, "action");
  }
  stream.SetPosition(0);
  TMemIniFile ini;
  ini.WriteBinaryStream(u"FileSelector", u"FileSelection", stream);
  Host.Remember = 1;
  const fs::path home = Root() / "home";
  fs::create_directories(home);
  testsupport::TScopedEnv env;
  // HOME points into the test's own folder, which makes the fallback folder the same on every
  // machine.
  env.Set("HOME", home.string());
  Panel->LoadState(ini);
  EXPECT_FALSE(Panel->Selection().HasMarks());
  ASSERT_TRUE(Panel->Tree->currentItem());
  EXPECT_EQ(TFrameFileSelector::ItemOf(Panel->Tree->currentItem())->GetPath(false), W(home.string()));
}

TEST_F(FileSelectorFilters, TheImportSummaryNamesTheListings) {
  EXPECT_EQ(Panel->LabelImport->text(), "(none)");
  Panel->Selection().ImportList->Listings = {P("one.txt")};
  // The listings are changed directly in the selection, so the label follows only after a refresh.
  // One listing shows its file name without the folder, several show their number.
  Panel->RefreshView(false);
  EXPECT_EQ(Panel->LabelImport->text(), "one.txt");
  Panel->Selection().ImportList->Listings.push_back(P("two.txt"));
  Panel->RefreshView(false);
  EXPECT_EQ(Panel->LabelImport->text(), "2 file listings");
}

TEST_F(FileSelectorFilters, FavouritesCanAddOnlyAnExistingSelectionFile) {
  ASSERT_TRUE(Panel->Favorites->OnCanAddItem);
  // Nothing has been saved or opened yet, so the panel has no selection file to offer. Saving one
  // below gives it a name and the answer changes.
  EXPECT_FALSE(Panel->Favorites->OnCanAddItem(*Panel->Favorites));
  ASSERT_TRUE(Panel->SaveSelectionFile(P("fav.tvf")));
  EXPECT_TRUE(Panel->Favorites->OnCanAddItem(*Panel->Favorites));
}

}  // namespace
}  // namespace fstest
