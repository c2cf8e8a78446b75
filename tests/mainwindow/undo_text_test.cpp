// The text of one undo action: the line each file status adds, moved and created files, the states of an action
// on its way, the categories of its pieces, what a click opens, and the view that shows it.
#include <gtest/gtest.h>

#include <QApplication>

#include "editorfeatures/SyntaxPresets.h"
#include "mainwindow/SyntaxParserUndo.h"
#include "mainwindow/UndoEditor.h"
#include "model/TarvexUndo.h"

namespace {

// A copy action (its description is fixed) with the given files.
struct TFileSpec {
  TUndoStatusFile Status = usfOk;
  bool BackupNeeded = true;
  bool Moved = false;
};

std::unique_ptr<TUndoAction> Action(const std::vector<TFileSpec>& Files) {
  auto A = std::make_unique<TUndoAction>();
  A->Kind = uakCopy;
  int N = 0;
  for (const TFileSpec& F : Files) {
    const std::u16string Name = u"/d/f" + std::u16string(1, char16_t(u'0' + N++));
    TUndoFile& R =
        A->AddFile(Name + u".src", Name, F.BackupNeeded ? Name + u".bak" : u"", false, F.BackupNeeded, 1, 1, 1, 1);
    R.UndoStatus = F.Status;
    R.MovedFile = F.Moved;
  }
  return A;
}

std::u16string Build(const TUndoAction& A, bool Deleting = false, bool Undoing = false) {
  TUndoEditorData T;
  BuildUndoActionText(T, A, Deleting, Undoing);
  return T.Text();
}

const std::u16string kHead =
    u"One file copied using one of the Copy Files commands in the File Selector or Results menus:\r\n";
const std::u16string kModified = u"\r\n\r\nMODIFIED: /d/f0\r\nBACKUP:   /d/f0.bak";
const std::u16string kCreated = u"\r\n\r\nCREATED:  /d/f0";
const std::u16string kLost = u"  This file cannot be restored.";

// Every file status, for a modified file and for a created one: the line it adds (ok and undone add none; a
// deleted target is news only for a created file; a missing backup replaces the backup line).
TEST(UndoText, EveryFileStatus) {
  struct TCase {
    TUndoStatusFile Status;
    std::u16string Modified, Created;
  };
  const std::u16string TargetDrive = u"\r\nThe drive on which the target file is stored is not available." + kLost;
  const std::u16string Overwritten =
      u"\r\nThe target file has been overwritten.  Undoing this action will also undo later modifications to the "
      u"target file.";
  const std::u16string Error = u"\r\nAn error occurred while trying to determine whether this file can be restored.";
  const std::vector<TCase> Cases = {
      {usfOk, kModified, kCreated},
      {usfUndone, kModified, kCreated},
      {usfBackupDrive, kModified + u"\r\nThe drive on which the backup file is stored is not available." + kLost,
       kCreated},
      {usfBackupDeleted, kModified + u"\r\nThe backup file has been deleted." + kLost, kCreated},
      {usfBackupModified, kModified + u"\r\nThe backup file has been overwritten." + kLost, kCreated},
      {usfNoBackupCreated, u"\r\n\r\nMODIFIED: /d/f0\r\nNo backup file was created." + kLost, kCreated},
      {usfTargetDrive, kModified + TargetDrive, kCreated + TargetDrive},
      {usfTargetModified, kModified + Overwritten, kCreated + Overwritten},
      {usfTargetDeleted, kModified, kCreated + u"\r\nThe target file has already been deleted."},
      {usfError, kModified + Error, kCreated + Error},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UndoStatusFileTable.Word(C.Status));
    EXPECT_EQ(Build(*Action({{C.Status, true}})), kHead + C.Modified);
    EXPECT_EQ(Build(*Action({{C.Status, false}})), kHead + C.Created);
  }
}

// A moved file that was not modified shows where it came from and that the action created it.
TEST(UndoText, MovedFileShowsMovedAndCreated) {
  auto A = Action({{usfOk, false, true}});
  A->Kind = uakMove;
  EXPECT_EQ(Build(*A),
            u"One file moved using one of the Move Files commands in the File Selector or Results menus:\r\n"
            u"\r\n\r\nMOVED:    /d/f0.src\r\nCREATED:  /d/f0");
}

// An action on its way says only that, whatever its files; an undone action says so instead of its files.
TEST(UndoText, ActionStates) {
  auto A = Action({{usfBackupDeleted, true}, {usfTargetDrive, false}});
  const std::u16string Two =
      u"2 files copied using one of the Copy Files commands in the File Selector or Results menus:\r\n";
  EXPECT_EQ(Build(*A, false, true), Two + u"\r\nThis action is being undone");
  EXPECT_EQ(Build(*A, true, false), Two + u"\r\nThis action's backup files are being deleted");
  A->UndoStatus = usaAllUndone;
  EXPECT_EQ(Build(*A), Two + u"\r\nThis action has already been undone.");
}

// Paths carry their record and category: a click on a target or backup path opens that file; a click on a
// label, a reason or past the end opens nothing. Colours come from the results palette's entries.
TEST(UndoText, CategoriesAndClicks) {
  auto A = Action({{usfBackupDeleted, true}});
  TUndoEditorData T;
  BuildUndoActionText(T, *A, false, false);
  TSyntaxParserUndo Parser;
  std::vector<std::u16string> Opened;
  Parser.OnOpenFile = [&](const std::u16string& Path) { Opened.push_back(Path); };
  const std::u16string Text = T.Text();
  auto At = [&](std::u16string_view Needle) { return int64_t(Text.find(Needle)) * 2 + 2; };  // bytes, inside
  EXPECT_TRUE(Parser.Follow(T, At(u"/d/f0\r\n")));
  EXPECT_TRUE(Parser.Follow(T, At(u"/d/f0.bak")));
  EXPECT_FALSE(Parser.Follow(T, At(u"MODIFIED")));
  EXPECT_FALSE(Parser.Follow(T, At(u"The backup file has been deleted")));
  EXPECT_FALSE(Parser.Follow(T, T.Size));
  EXPECT_EQ(Opened, (std::vector<std::u16string>{u"/d/f0", u"/d/f0.bak"}));
  EXPECT_EQ(T.CategoryOf(T.PieceAt(At(u"deleted"))), kUndoCatError);

  // Each entry its own colour, so a wrong index shows.
  TSyntaxColorsTarvex Palette;
  for (int I = 0; I < Palette.Count(); ++I) Palette.GetColors(I).FGColor = TColor(0x010101 * (I + 1));
  Parser.SetColors(Palette);
  EXPECT_EQ(Parser.GetColorCount(), 6);
  const std::pair<int32_t, int> Expected[] = {{kUndoCatPlain, 0},  {kUndoCatSource, 5}, {kUndoCatTarget, 5},
                                              {kUndoCatBackup, 5}, {kUndoCatError, 9},  {kUndoCatWarning, 10}};
  for (const auto& [Category, Index] : Expected)
    EXPECT_EQ(Parser.GetColor(Category)->FGColor, Palette.GetColors(Index).FGColor) << Category;
}

// The view swaps texts and clears without reaching the runs of a text it let go of.
TEST(UndoText, ViewShowsAndClears) {
  TSyntaxParserUndo Parser;
  TTarvexUndoEditor View;
  View.SetParser(&Parser);
  View.resize(400, 200);
  View.show();
  auto A = Action({{usfOk, true}});
  auto B = Action({{usfTargetModified, false}});
  View.ShowAction(*A, false, false);
  EXPECT_EQ(View.Data().Text(), Build(*A));
  View.ShowAction(*B, false, true);
  QApplication::processEvents();
  EXPECT_EQ(View.Data().Text(), Build(*B, false, true));
  View.ClearText();
  EXPECT_EQ(View.Data().Size, 0);
  View.ShowAction(*A, false, false);
  View.repaint();
  EXPECT_EQ(View.Data().Text(), Build(*A));
}

}  // namespace
