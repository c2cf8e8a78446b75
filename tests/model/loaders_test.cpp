// The loaders of stored files: the document kinds each accepts and the refusals with their texts, and the
// older binary form built by hand (file lists with quoted folders, term lists becoming regular expressions,
// version 1 records, file-list-only files, truncated files and hostile lengths).
#include <gtest/gtest.h>

#include <string>

#include "model/TarvexLoaders.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace loaders_test {

namespace {

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"4.2\">";

// Wraps a body into a complete document, so that a case differs from the others only in its root
// content.
std::string Doc(const std::string& Body) { return kHead + Body + "</tvr:tarvex>"; }

// Little-endian pieces of the older binary form.
struct TBin {
  // Every binary document starts with this signature. The members append to it and return the
  // object, so a whole record can be written as one chain in file order.
  std::string B = "Tarvex\x1A";
  TBin& Byte(uint8_t V) {
    B += char(V);
    return *this;
  }
  TBin& Int(int32_t V) {
    // The low byte goes first: 0x7FFFFFFF is written as FF FF FF 7F. The cast to unsigned keeps
    // the shift well defined for negative values too.
    for (int I = 0; I < 4; ++I) B += char((uint32_t(V) >> (8 * I)) & 0xFF);
    return *this;
  }
  TBin& Str(const std::string& S) {
    // The length counts bytes and there is no terminator, so a string may contain a zero byte.
    Int(int32_t(S.size()));
    B += S;
    return *this;
  }
};

// Loads as an action; the error text or "".
std::string LoadAction(const std::string& Bytes, std::unique_ptr<TTarvexFileSelection>& Sel,
                       std::unique_ptr<TTarvexAction>& Action) {
  // The stream supplies the bytes, so the path passed below serves only to name the file in
  // messages. Sel and Action belong to the caller, who may pass them again for the next load.
  TMemoryStream S(Bytes);
  try {
    LoadActionFile(u"/x/f.tva", &S, Sel, Action);
  } catch (const Exception& E) {
    return U8(E.Message());
  }
  return "";
}

std::string LoadSelection(const std::string& Bytes, std::unique_ptr<TTarvexFileSelection>& Sel) {
  TMemoryStream S(Bytes);
  try {
    LoadFileSelectionFile(u"/x/f.tvf", &S, Sel);
  } catch (const Exception& E) {
    return U8(E.Message());
  }
  return "";
}

std::string LoadResults(const std::string& Bytes) {
  TMemoryStream S(Bytes);
  // The loaded objects are dropped on return, since callers of this helper compare only the
  // message.
  std::unique_ptr<TTarvexFileSelection> Sel;
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexResults> Results;
  TResultsOptions Options;
  try {
    LoadResultsFile(u"/x/f.tvr", &S, Sel, Options, Results, Action);
  } catch (const Exception& E) {
    return U8(E.Message());
  }
  return "";
}

std::string LoadSequence(const std::string& Bytes, std::unique_ptr<TTarvexSequence>& Q) {
  TMemoryStream S(Bytes);
  try {
    LoadSequenceFile(u"/x/f.tvsa", &S, Q, false);
  } catch (const Exception& E) {
    return U8(E.Message());
  }
  return "";
}

TEST(Loaders, Refusals) {
  std::unique_ptr<TTarvexFileSelection> Sel;
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexSequence> Q;
  // A refusal names the file without its folder, says what the file really is and then which kinds
  // can be opened instead. The advice depends on the loader and not on the kind found.
  EXPECT_EQ(LoadResults(Doc("<libraryfile/>")),
            "The file f.tvr is a Tarvex Library file.\r\n\r\nPlease select a Tarvex Results file (*.tvr).");
  EXPECT_EQ(LoadAction(Doc("<undofile/>"), Sel, Action),
            "The file f.tva contains the Tarvex Undo History.\r\n\r\nTo open an action, please select a Tarvex "
            "Action (*.tva) or Tarvex Results (*.tvr) file.");
  EXPECT_EQ(LoadSelection(Doc("<sequencefile/>"), Sel),
            "The file f.tvf is a Tarvex Sequence file.\r\n\r\nTo open a file selection, please select a Tarvex File "
            "Selection (*.tvf), Tarvex Action (*.tva) or Tarvex Results (*.tvr) file.");
  EXPECT_EQ(LoadSequence(Doc("<libraryfile/>"), Q),
            "The file f.tvsa is a Tarvex Library file.\r\n\r\nTo open a sequence, please select a Tarvex Sequence "
            "Action (*.tvsa) or Tarvex Sequence Results (*.tvsr) file.");
  // An unknown root element gets a shorter message, because there is no kind to name.
  EXPECT_EQ(LoadSequence(Doc("<oddfile/>"), Q), "The file f.tvsa is not a Tarvex file");
  // An action file is an accepted source for a file selection, so this refusal comes from its
  // content: the selection element is absent.
  EXPECT_EQ(LoadSelection(Doc("<actionfile><action/></actionfile>"), Sel),
            "The Tarvex Action file f.tvf does not contain a file selection.  Please select another Tarvex Action "
            "file, or a Tarvex File Selection file.");
  // The second byte tells what the binary file holds: 0 an action, 1 results, 2 only a file list.
  // Just the start of this longer message is compared.
  EXPECT_EQ(LoadResults(TBin().Byte(2).Byte(1).B).substr(0, 70),
            "The file f.tvr is a Tarvex Results file saved with Tarvex 1.x or 2.x. ");
}

TEST(Loaders, XmlKinds) {
  std::unique_ptr<TTarvexFileSelection> Sel;
  std::unique_ptr<TTarvexAction> Action;
  EXPECT_EQ(LoadAction(Doc("<actionfile><action actiontype=\"replace\"/></actionfile>"), Sel, Action), "");
  // An action file may lack a file selection; the load succeeds and leaves Sel null. For a results
  // file the same gap is an error that names the element.
  EXPECT_FALSE(Sel);
  ASSERT_TRUE(Action);
  EXPECT_EQ(Action->ActionType, atReplace);
  EXPECT_EQ(
      LoadAction(Doc("<resultsfile><action/></resultsfile>"), Sel, Action).find("fileselection") != std::string::npos,
      true);
  std::unique_ptr<TTarvexSequence> Q;
  // An action file opened as a sequence becomes a sequence of one step, which uses the file
  // selection stored beside the action.
  EXPECT_EQ(LoadSequence(Doc("<actionfile><fileselection/><action actiontype=\"collect\"/></actionfile>"), Q), "");
  ASSERT_TRUE(Q);
  ASSERT_EQ(Q->StepCount(), 1);
  EXPECT_EQ(Q->GetStep(0)->FileSelectionType, sfsOwn);
  EXPECT_EQ(Q->GetStep(0)->Action->ActionType, atCollect);
}

TEST(Loaders, BinaryFileListAndTermList) {
  // Version 2, an action with its file list: a term list of one literal and one regex term.
  TBin B;
  // After the version and kind come the folders, the masks and a flags byte. A semicolon separates
  // folders except within quotes, so this text names two folders, C:\a and C:\b;c.
  B.Byte(2).Byte(0).Str("C:\\a;\"C:\\b;c\"").Str("*.txt").Byte(1 | 4);
  // The byte 4 is the action type and becomes atReplace. The comments and the number of terms
  // follow.
  B.Byte(4).Str("comments").Int(2);
  // Each term is a label, a search text, a replacement and a flags byte. The length 4 is given
  // explicitly because the string would otherwise end before its zero byte.
  B.Str("lbl").Str(std::string("a.b\0", 4)).Str("r1").Byte(0);
  B.Str("").Str("x|y").Str("r2").Byte(1 | 4);
  B.Byte(0).Byte(0);
  B.Byte(1).Byte(1).Str("D:\\bak").Byte(1).Byte(1).Str("D:\\out");
  std::unique_ptr<TTarvexFileSelection> Sel;
  std::unique_ptr<TTarvexAction> A;
  ASSERT_EQ(LoadAction(B.B, Sel, A), "");
  ASSERT_TRUE(Sel && A);
  TFSItem* First = Sel->FindPath(u"C:\\a\\", true, false, false, false);
  TFSItem* Second = Sel->FindPath(u"C:\\b;c\\", true, false, false, false);
  ASSERT_TRUE(First && Second);
  EXPECT_TRUE(First->Marked && Second->Marked);
  EXPECT_EQ(Sel->GlobalExcludeMasks, u"*.txt");
  EXPECT_EQ(Sel->GlobalIncludeMasks, u"");
  EXPECT_EQ(A->ActionType, atReplace);
  EXPECT_EQ(A->SearchType, stRegexList);
  ASSERT_EQ(A->SearchTexts.size(), 2u);
  // One regex term turns the whole list into regular expressions, so the literal term has to be
  // escaped: the dot becomes \. and the zero byte \x00.
  EXPECT_EQ(U8(A->SearchTexts[0]), "a\\.b\\x00");
  // The group makes both word boundaries apply to the whole term. Without it, \bx|y\b would test
  // only one side of each alternative.
  EXPECT_EQ(U8(A->SearchTexts[1]), "\\b(?:x|y)\\b");
  EXPECT_EQ(U8(A->TextLabels[0]), "lbl");
  EXPECT_EQ(U8(A->Comments), "comments");
  EXPECT_EQ(A->BackupDest, bdSingleFolder);
  EXPECT_EQ(U8(A->TargetLocation), "D:\\out");

  // All literal, sharing case and whole-word settings: stays a literal list.
  TBin L;
  // Both terms carry the same flags and neither is a regex, so one setting for the action can
  // stand for both and nothing needs converting.
  L.Byte(2).Byte(0).Str("C:\\a").Str("").Byte(0);
  L.Byte(4).Str("").Int(2).Str("").Str("a").Str("").Byte(8).Str("").Str("b").Str("").Byte(8);
  L.Byte(0).Byte(0).Byte(0).Byte(0).Str("").Byte(0).Byte(0).Str("");
  ASSERT_EQ(LoadAction(L.B, Sel, A), "");
  EXPECT_EQ(A->SearchType, stLiteralList);
  EXPECT_TRUE(A->CaseSensitive);
}

TEST(Loaders, BinaryVersionsAndDamage) {
  std::unique_ptr<TTarvexFileSelection> Sel;
  std::unique_ptr<TTarvexAction> A;
  // Version 1 collect: no minimum, no target settings.
  TBin V1;
  // In version 1 the action comes first and the file list last, the reverse of version 2, and the
  // record has no comments string.
  V1.Byte(1).Byte(0).Byte(3).Str("find").Str("\\0").Byte(0).Byte(1 | 16).Byte(3).Byte(0);
  V1.Str("/data").Byte(1).Str("*.c");
  ASSERT_EQ(LoadAction(V1.B, Sel, A), "");
  EXPECT_EQ(A->ActionType, atCollect);
  EXPECT_EQ(A->SearchType, stRegex);
  // The version 1 record has no field for the minimum, so the loaded action must end up with 0.
  EXPECT_EQ(A->CollectMinimum, 0);
  EXPECT_EQ(A->CollectSort, rsmTotalInc);
  EXPECT_TRUE(A->GroupFiles);
  EXPECT_TRUE(Sel->SearchArchives);
  EXPECT_TRUE(Sel->FindPath(u"/data/", true, false, false, false));

  // A file list only: refused as an action, read as a file selection.
  TBin ListOnly;
  // Kind 2 ends right after the file list, with no action record behind it.
  ListOnly.Byte(2).Byte(2).Str("C:\\a").Str("").Byte(0);
  EXPECT_EQ(LoadAction(ListOnly.B, Sel, A), "To open an action, please select a Tarvex Action or Tarvex Results file.");
  EXPECT_EQ(LoadSelection(ListOnly.B, Sel), "");
  EXPECT_TRUE(Sel->HasMarks());

  const std::string Newer =
      "This file was created with a more recent version of Tarvex.  Please upgrade your copy of Tarvex.";
  // The version byte alone decides this refusal; nothing usable follows it.
  EXPECT_EQ(LoadAction(TBin().Byte(3).Byte(0).B, Sel, A), Newer);
  // The file list is complete but empty, so reading gets as far as the action type, where 9 is not
  // known.
  EXPECT_EQ(LoadAction(TBin().Byte(2).Byte(0).Str("").Str("").Byte(0).Byte(9).B, Sel, A),
            "An unknown action type was found in the file you are trying to open.  Most likely, the file has been "
            "damaged.");
  // Truncated files and lengths or counts beyond the bytes left raise the read error before allocating.
  const std::string Cases[] = {
      TBin().Byte(2).B,
      TBin().Byte(2).Byte(0).Int(0x7FFFFFFF).B,
      TBin().Byte(2).Byte(0).Str("").Str("").Byte(0).Byte(4).Str("").Int(0x7FFFFFFF).B,
      TBin().Byte(2).Byte(0).Str("").Str("").Byte(0).Byte(1).Str("abc").B,
  };
  // In order, the data ends after the version, a folder string claims 2147483647 bytes with none
  // behind it, a term count claims as many terms, and a version 2 action record stops after its
  // first string.
  for (const std::string& C : Cases) {
    TMemoryStream S(C);
    // Calls the loader directly, since the helper above would turn the exception into text and
    // hide its type.
    EXPECT_THROW(LoadActionFile(u"f", &S, Sel, A), EReadError);
  }
}

}  // namespace

}  // namespace loaders_test
