// Undo histories: statuses and numbering when actions join a history, titles and descriptions by kind, the
// "undofile" document written and read back (through a file and the safe writer), and the reader's rules.
#include <gtest/gtest.h>

#include <string>

#include "model/TarvexDescriptions.h"
#include "model/TarvexUndo.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace undo_test {

namespace {

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// Leaves the root element open, so a test appends its body and the closing tag to get a whole
// document.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"4.2\">";

// The path is not opened, since the bytes come from the stream. It matters for the messages, which
// are expected to show "h.tvu" without its folders.
std::unique_ptr<TTarvexUndo> Load(const std::string& Text, std::string* Error = nullptr) {
  TMemoryStream Stream(Text);
  try {
    return TTarvexUndo::CreateFromStream(u"/some/where/h.tvu", Stream);
  } catch (const Exception& E) {
    if (Error) *Error = U8(E.Message());
  }
  return nullptr;
}

std::string Save(const TTarvexUndo& U) {
  TMemoryStream Stream;
  U.SaveToStream(Stream);
  return Stream.Bytes();
}

// Builds a valid replacement of "old" with "new". The callers rely on these texts, since the
// expected title quotes both.
std::unique_ptr<TTarvexAction> ReplaceAction() {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = atReplace;
  A->SearchType = stLiteral;
  A->Context.ContextType = ctNone;
  A->SearchText = u"old";
  A->ReplaceText = u"new";
  return A;
}

// One history is used for all the cases, so the numbering checks after the loop see the actions
// that the loop has added.
TEST(Undo, AddActionStatusesAndIds) {
  TTarvexUndo U;
  struct TCase {
    bool FirstHasBackup, SecondHasBackup;
    TUndoStatusAction Status;
  };
  // Both files are added with the fifth argument true, and a file without a backup name then
  // cannot be undone. Two backups give usaFully, one gives usaPartially and none gives usaNo.
  const TCase Cases[] = {{true, true, usaFully}, {true, false, usaPartially}, {false, false, usaNo}};
  for (const TCase& C : Cases) {
    auto A = TUndoAction::CreateFileOperation(false);
    A->AddFile(u"/a/1", u"/b/1", C.FirstHasBackup ? u"/b/1.bak" : u"", false, true, 1, 1.0, 1, 1.0);
    A->AddFile(u"/a/2", u"/b/2", C.SecondHasBackup ? u"/b/2.bak" : u"", false, true, 1, 1.0, 1, 1.0);
    // AddAction puts the new action in front, so index 0 is the one just added. After three rounds
    // index 0 has number 3 and index 2 has number 1.
    U.AddAction(std::move(A));
    EXPECT_EQ(U.GetAction(0)->UndoStatus, C.Status);
    EXPECT_TRUE(U.GetAction(0)->StatusCurrent);
  }
  EXPECT_EQ(U.MaxActionId, 3);
  EXPECT_EQ(U.GetAction(0)->Id, 3);
  EXPECT_EQ(U.GetAction(2)->Id, 1);
  // Files of a move, or of an action that moves, are marked as moved.
  auto M = TUndoAction::CreateFileOperation(true);
  EXPECT_TRUE(M->AddFile(u"", u"/t", u"", false, false, 0, 1.0, 0, 0).MovedFile);
  TTarvexFileSelection Selection(false, false);
  auto Moving = ReplaceAction();
  // Must be set before CreateForAction, because the undo action keeps its own copy of the action,
  // as the pointer comparison below shows. A later change to Moving would not reach AddFile.
  Moving->TargetType = ttMove;
  auto A = TUndoAction::CreateForAction(Selection, *Moving);
  EXPECT_TRUE(A->AddFile(u"", u"/t", u"", false, false, 0, 1.0, 0, 0).MovedFile);
  EXPECT_NE(A->Action.get(), Moving.get());
}

// Covers the kinds whose wording comes from the file list first, then those that borrow their
// title from the action or sequence they hold.
TEST(Undo, TitlesAndDescriptions) {
  struct TCase {
    TUndoActionKind Kind;
    int Files;
    std::string Title, Description;
  };
  const TCase Cases[] = {
      {uakResults, 1, "Make and/or revert replacements in file \"one.txt\"",
       "Files modified by making and/or reverting replacements on the Results panel:"},
      {uakResults, 2, "Make and/or revert replacements in 2 files",
       "Files modified by making and/or reverting replacements on the Results panel:"},
      {uakEditor, 1, "Edit file \"one.txt\"", "File saved in Tarvex's built-in editor:"},
      {uakCopy, 1, "Copy file one.txt",
       "One file copied using one of the Copy Files commands in the File Selector or Results menus:"},
      {uakCopy, 3, "Copy 3 files",
       "3 files copied using one of the Copy Files commands in the File Selector or Results menus:"},
      {uakMove, 1, "Move file one.txt",
       "One file moved using one of the Move Files commands in the File Selector or Results menus:"},
      {uakMove, 2, "Move 2 files",
       "2 files moved using one of the Move Files commands in the File Selector or Results menus:"},
  };
  for (const TCase& C : Cases) {
    TUndoAction A;
    A.Kind = C.Kind;
    // The same name is added repeatedly, so the plural titles depend on the number of records, not
    // on distinct names. One record puts "one.txt" in the title; two or more put the count there.
    for (int I = 0; I < C.Files; ++I) A.AddFile(u"/dir/one.txt", u"/t", u"", false, false, 0, 1.0, 0, 0);
    EXPECT_EQ(U8(A.GetTitle()), C.Title);
    EXPECT_EQ(U8(A.GetDescription()), C.Description);
  }
  TTarvexFileSelection Selection(false, false);
  auto Action = ReplaceAction();
  auto A = TUndoAction::CreateForAction(Selection, *Action);
  EXPECT_EQ(U8(A->GetTitle()), "Search and replace \"old\" with \"new\"");
  EXPECT_EQ(A->GetDescription(), GetDescription(*Action));
  TTarvexSequence Sequence(nullptr, ReplaceAction());
  // A null selection is allowed for a sequence and leaves FileSelection empty.
  auto S = TUndoAction::CreateForSequence(nullptr, Sequence);
  S->Kind = uakSequence;
  EXPECT_EQ(S->GetTitle(), Sequence.GetTitle());
  EXPECT_FALSE(S->FileSelection);
}

TEST(Undo, DocumentRoundTripThroughFile) {
  testsupport::TTempFolder Temp;
  TTarvexUndo U;
  TTarvexFileSelection Selection(false, false);
  auto A = TUndoAction::CreateForAction(Selection, *ReplaceAction());
  // The sizes and ages of target and backup all differ, so a reader that swapped two of them would
  // be caught by the checks on TargetSize and BackupAge.
  A->AddFile(u"/src/a.txt", u"/dst/a.txt", u"/dst/a.txt.bak", true, true, 10, 45000.5, 9, 45000.25);
  // This record has no backup although its fifth argument is true, while the one before it has
  // one. That mix makes the action usaPartially, and this file must come back as
  // usfNoBackupCreated.
  A->AddFile(u"", u"/dst/b.txt", u"", false, true, 11, 45000.5, 0, 0);
  U.AddAction(std::move(A));
  U.AddAction(TUndoAction::CreateWithFile(uakEditor, u"/e.txt", u"/e.txt", u"", false, false, 3, 45001, 0, 0));
  TTarvexSequence Sequence(nullptr, ReplaceAction());
  auto S = TUndoAction::CreateForSequence(nullptr, Sequence);
  S->Kind = uakSequence;
  S->AddFile(u"/q", u"/q", u"", false, false, 1, 45002, 0, 0);
  U.AddAction(std::move(S));

  const std::u16string Name = Temp.Name("history.tvu");
  U.SaveToFile(Name);
  auto R = TTarvexUndo::CreateFromFile(Name);
  ASSERT_EQ(R->ActionCount(), 3);
  EXPECT_EQ(R->MaxActionId, 3);
  // The newest action comes first: the sequence was added last and is at index 0, the replacement
  // was added first and is at index 2.
  EXPECT_EQ(R->GetAction(0)->Kind, uakSequence);
  EXPECT_EQ(R->GetAction(1)->Kind, uakEditor);
  EXPECT_EQ(R->GetAction(2)->Kind, uakAction);
  EXPECT_EQ(R->GetAction(2)->UndoStatus, usaPartially);
  const TUndoFile& F = *R->GetAction(2)->GetFile(0);
  EXPECT_EQ(F.BackupFile, u"/dst/a.txt.bak");
  EXPECT_EQ(F.TargetSize, 10);
  EXPECT_DOUBLE_EQ(F.BackupAge, 45000.25);
  EXPECT_TRUE(F.Hexadecimal);
  EXPECT_EQ(R->GetAction(2)->GetFile(1)->UndoStatus, usfNoBackupCreated);
  // Compares the complete text of both histories, so fields without a check of their own are
  // covered too.
  EXPECT_EQ(Save(*R), Save(U));

  // An action in front of a loaded history gets the next number and is saved with the others.
  R->AddAction(TUndoAction::CreateWithFile(uakMove, u"/m", u"/n", u"", false, false, 1, 45003, 0, 0));
  // Saves over the file that the history was loaded from, so this also exercises replacing an
  // existing file.
  R->SaveToFile(Name);
  auto Again = TTarvexUndo::CreateFromFile(Name);
  // The loaded history had MaxActionId 3, so the next number is 4; numbering continues from the
  // stored maximum instead of starting again.
  EXPECT_EQ(Again->GetAction(0)->Id, 4);
  EXPECT_EQ(Again->GetAction(0)->Kind, uakMove);
  EXPECT_EQ(Again->ActionCount(), 4);
}

TEST(Undo, ReaderRules) {
  const std::string Date = "actiondate=\"2026-12-14T10:00:00\"";
  // No "maxactionid": numbered from the oldest.
  std::string Error;
  // Three actions without stored numbers get 3, 2 and 1 in document order, because the first one
  // in the document is the newest. The attributes also leave gaps on purpose: one action has no
  // kind, and most file records name nothing but their target.
  auto U = Load(kHead + "<undofile><undoaction " + Date + " kind=\"copy\"><file targetfile=\"/a\"/></undoaction>" +
                    "<undoaction " + Date + "><file targetfile=\"/b\"/></undoaction><undoaction " + Date +
                    " kind=\"move\"><file targetfile=\"/c\" backupneeded=\"1\" undostatus=\"ok\"/></undoaction>" +
                    "</undofile></tvr:tarvex>",
                &Error);
  ASSERT_TRUE(U) << Error;
  EXPECT_EQ(U->MaxActionId, 3);
  EXPECT_EQ(U->GetAction(0)->Id, 3);
  EXPECT_EQ(U->GetAction(2)->Id, 1);
  EXPECT_EQ(U->GetAction(1)->Kind, uakEditor);  // no "kind", only file records
  // The record claims the status "ok" but needs a backup and names none, so the missing backup
  // wins over the stored status.
  EXPECT_EQ(U->GetAction(2)->GetFile(0)->UndoStatus, usfNoBackupCreated);

  struct TCase {
    std::string Body;
    std::string Fragment;
  };
  // A selection without an action, an action without a date and an action without files are each
  // refused, as are unknown elements and attributes. The fragment is the name that the message
  // must contain.
  const TCase Cases[] = {
      {"<undofile x=\"1\"/>", "Elements of type \"undofile\" must not have any attributes"},
      {"<undofile><bogus/></undofile>", "bogus"},
      {"<undofile><undoaction kind=\"copy\"><file targetfile=\"/a\"/></undoaction></undofile>", "actiondate"},
      {"<undofile><undoaction " + Date + "/></undofile>", "file"},
      {"<undofile><undoaction " + Date + "><fileselection/><file targetfile=\"/a\"/></undoaction></undofile>",
       "action"},
      {"<undofile><undoaction " + Date + "><file targetfile=\"/a\"><x/></file></undoaction></undofile>", "UndoFile"},
      {"<undofile><undoaction " + Date + "><file nope=\"1\"/></undoaction></undofile>", "nope"},
  };
  for (const TCase& C : Cases) {
    // Cleared for each case, so a message left from the previous one cannot satisfy the search
    // below.
    Error.clear();
    EXPECT_FALSE(Load(kHead + C.Body + "</tvr:tarvex>", &Error)) << C.Body;
    EXPECT_NE(Error.find(C.Fragment), std::string::npos) << C.Body << ": " << Error;
  }
  // Other kinds of documents.
  EXPECT_FALSE(Load(kHead + "<resultsfile/></tvr:tarvex>", &Error));
  // Compared in full, because the text must name both the kind that was found and the kind that is
  // wanted.
  EXPECT_EQ(Error, "The file h.tvu is a Tarvex Results file.\r\n\r\nPlease select a Tarvex Undo file (*.tvu).");
  // A sequence is one of ours too: it is named, not called foreign.
  EXPECT_FALSE(Load(kHead + "<sequencefile/></tvr:tarvex>", &Error));
  EXPECT_EQ(Error, "The file h.tvu is a Tarvex Sequence file.\r\n\r\nPlease select a Tarvex Undo file (*.tvu).");
  EXPECT_FALSE(Load(kHead + "<weirdfile/></tvr:tarvex>", &Error));
  EXPECT_EQ(Error, "The file h.tvu is not a Tarvex file");
}

TEST(Undo, WritesKindWithoutActionOrSequence) {
  TTarvexUndo U;
  TTarvexFileSelection Selection(false, false);
  // No backup is named here and none is asked for, so the action still counts as fully undoable,
  // in contrast to the records above that lack a backup they need.
  auto A = TUndoAction::CreateWithFile(uakResults, u"/s", u"/t", u"", false, false, 1, 45000, 0, 0);
  U.AddAction(std::move(A));
  const std::string Text = Save(U);
  // The attributes are searched for as one string, which also fixes their order and spacing. The
  // kind has to be written because no action or sequence element is there to imply it.
  EXPECT_NE(Text.find("undostatus=\"fully\" kind=\"results\""), std::string::npos) << Text;
  EXPECT_EQ(Text.find("<fileselection"), std::string::npos);
  EXPECT_NE(Text.find("<maxactionid>1</maxactionid>"), std::string::npos);
}

}  // namespace

}  // namespace undo_test
