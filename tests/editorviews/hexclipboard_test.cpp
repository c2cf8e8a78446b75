// The hex editor and the clipboard: copying the selection or the caret's row, cutting, and pasting hexadecimal text
// as bytes, other text as characters and editor data as it is, in insert and type-over mode, by command and by
// Ctrl+V in a real window.
#include <gtest/gtest.h>

#include "editorviews/HexFixture.h"
#include "support/MemoryEditorClipboard.h"
#include "text/VQEditDataFormats.h"

using hextest::Counting;
using hextest::THexFixture;

namespace {

// The range end is exclusive, so 0 to Size takes the whole content. Zero bytes are kept because
// the length comes from the range and not from a terminator.
std::string Bytes(const TVQEditorData& D) {
  ByteString b;
  D.GetBytesBetween(b, 0, D.Size);
  return b;
}

class HexClipboard : public ::testing::Test {
 protected:
  // The code page decides how pasted characters become bytes: 1252 has the euro sign at 80, which
  // the paste table below relies on.
  void SetUp() override { InitDefaultDataFormats(1252); }
  testsupport::TMemoryEditorClipboard clipboard;
  // Declared after the clipboard it refers to, so it is destroyed before it.
  TEditorClipboardScope scope{clipboard};
  // The bytes of the last copy, or "-" when nothing is held.
  std::string held() {
    auto* h = clipboard.HeldContent();
    // The dash tells an empty clipboard from held content of zero bytes.
    return h != nullptr && h->Data ? Bytes(*h->Data) : std::string("-");
  }
};

}  // namespace

TEST_F(HexClipboard, CopyWithoutASelectionTakesTheCaretsRow) {
  THexFixture f(Counting(20));  // rows of 8: 0..7, 8..15, 16..19
  struct Case {
    int64_t caret;
    std::string copied;
  };
  // Caret 11 lies in row 11 / 8 = 1 and gives bytes 8 to 15; caret 17 lies in the short row 2 and
  // gives just bytes 16 to 19.
  const Case cases[] = {{11, Counting(16).substr(8)}, {17, Counting(20).substr(16)}, {0, Counting(8)}};
  for (const Case& c : cases) {
    f.place(c.caret, true);
    f.hex().CopyToClipboard(false);
    EXPECT_EQ(held(), c.copied) << c.caret;
  }
  EXPECT_EQ(clipboard.HeldContent()->Kind, skHexBytes);
  EXPECT_EQ(clipboard.GetText(0), u"0001020304050607");

  // 16 bytes fill two rows exactly, so offset 16 starts a third, empty row. The copy there leaves
  // the clipboard alone, and the row from the last case above is still held.
  THexFixture full(Counting(16));
  full.place(16, false);  // the empty last row copies nothing
  full.hex().CopyToClipboard(false);
  EXPECT_EQ(held(), Counting(8));
  // The end is passed before the start: this selects 2 up to but not including 5. The caret's
  // pane, now the character pane, decides the kind of the copy.
  full.hex().SelectOffsets(false, 5, 2);
  full.hex().CopyToClipboard(false);
  EXPECT_EQ(held(), Counting(5).substr(2));
  EXPECT_EQ(clipboard.HeldContent()->Kind, skCharBytes);
}

TEST_F(HexClipboard, PastingTextIntoTheHexadecimalPane) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  // Text counts as hexadecimal when nothing but digits and white space occurs and the number of
  // digits is even. "41 4" has three digits and "AB-CD" a hyphen, so both go in as characters,
  // while white space alone parses to no bytes and inserts nothing.
  const Case cases[] = {
      {u"41 42 43", "ABC"},
      {u"414243", "ABC"},
      {u"4 1 4 2 4 3", "ABC"},
      {u"41\r\n4a\t4B", "AJK"},
      {u"41 4", "41 4"},
      {u"AB-CD", "AB-CD"},
      {u"  \r\n ", ""},
      {u"\u20AC1",
       "\x80"
       "1"},
  };
  for (const Case& c : cases) {
    THexFixture f("");
    f.place(0, true);
    clipboard.PutForeignText(c.text);
    f.hex().PasteFromClipboard(false);
    EXPECT_EQ(Bytes(*f.buffer), c.bytes) << QString::fromStdU16String(c.text).toStdString();
  }
}

TEST_F(HexClipboard, PastingIntoTheCharacterPaneTakesTheCharacters) {
  THexFixture f("xy");
  f.place(1, false);
  clipboard.PutForeignText(u"41");
  f.hex().PasteFromClipboard(false);
  EXPECT_EQ(Bytes(*f.buffer), "x41y");
  EXPECT_EQ(f.where(), "3c");
}

TEST_F(HexClipboard, TypeOverPasteReplacesUpToTheEnd) {
  THexFixture f("abcdef");
  // From offset 4 of 6, the first two pasted bytes replace "ef" and the other two lengthen the
  // buffer to 8. One undo takes back both parts.
  f.hex().Overwrite = true;
  f.place(4, true);
  clipboard.PutForeignText(u"31 32 33 34");
  f.hex().PasteFromClipboard(false);
  EXPECT_EQ(Bytes(*f.buffer), "abcd1234");
  f.undo.Undo();
  EXPECT_EQ(Bytes(*f.buffer), "abcdef");
}

TEST_F(HexClipboard, CopiedBytesPasteBackAsBytesInEitherPane) {
  THexFixture f(std::string("\x00\xFF\x41\x0D", 4));
  f.hex().SelectOffsets(false, 4, 0);
  f.place(4, false);
  // Copied in the character pane and pasted in the hexadecimal one: the bytes 00, FF and 0D come
  // back unchanged because editor data is not parsed or converted as text.
  f.hex().CopyToClipboard(false);
  f.place(4, true);
  f.hex().ClearSelection();
  f.hex().PasteFromClipboard(false);
  EXPECT_EQ(Bytes(*f.buffer), std::string("\x00\xFF\x41\x0D\x00\xFF\x41\x0D", 8));
}

TEST_F(HexClipboard, CutTakesTheCaretsRowAlsoAtItsStart) {
  // Both carets lie in row 1. Offset 8 is the special one, since SelectFullParas leaves an empty
  // selection at a row start empty, yet a cut must still take the row.
  for (int64_t caret : {int64_t{11}, int64_t{8}}) {
    THexFixture f(Counting(20));
    f.place(caret, true);
    f.hex().CutToClipboard(false);
    EXPECT_EQ(held(), Counting(16).substr(8)) << caret;
    EXPECT_EQ(Bytes(*f.buffer), Counting(8) + Counting(20).substr(16)) << caret;
    f.undo.Undo();
    EXPECT_EQ(Bytes(*f.buffer), Counting(20));
    EXPECT_EQ(f.caret().Offset, caret);
  }
  THexFixture locked(Counting(20));
  // A read-only editor still copies the row on a cut but removes nothing.
  locked.hex().ReadOnly = true;
  locked.place(3, true);
  locked.hex().CutToClipboard(false);
  EXPECT_EQ(held(), Counting(8));
  EXPECT_EQ(Bytes(*locked.buffer), Counting(20));
}

TEST_F(HexClipboard, PasteSwapAndThePersistentSelection) {
  THexFixture f("abcdef");
  clipboard.PutForeignText(u"5859");  // "XY"
  f.place(3, true);
  f.hex().SelectOffsets(false, 3, 1);
  // With true the replaced bytes "bc" go to the clipboard in exchange for the pasted ones.
  f.hex().PasteFromClipboard(true);
  EXPECT_EQ(Bytes(*f.buffer), "aXYdef");
  EXPECT_EQ(held(), "bc");
  f.undo.Undo();
  EXPECT_EQ(Bytes(*f.buffer), "abcdef");

  TVQEditorOptions options = f.hex().Options;
  options.Include(editPersistentSelection);
  f.hex().SetOptions(options);
  f.hex().ClearSelection();
  f.place(6, true);
  clipboard.PutForeignText(u"5A5A");
  // Under the persistent selection option the pasted bytes end up selected: two bytes at 6 give
  // 6..8.
  f.hex().PasteFromClipboard(false);
  EXPECT_EQ(Bytes(*f.buffer), "abcdefZZ");
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{6}, int64_t{8}));
}

TEST_F(HexClipboard, CtrlVInTheWindowPastesBytes) {
  THexFixture f("ab");
  f.place(1, true);
  clipboard.PutForeignText(u"00 ff");
  QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier);
  // The literal is split because "\xFFb" would be read as one longer escape. The caret lands
  // behind the two inserted bytes, 1 + 2 = 3.
  EXPECT_EQ(Bytes(*f.buffer), std::string("a\x00\xFF"
                                          "b",
                                          4));
  EXPECT_EQ(f.where(), "3h1");
  QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Bytes(*f.buffer), "ab");
}

// Separators, control characters included, may stand even between the two digits of a byte: the
// digits 0, 0, f, F give 00 FF. A failed parse also empties the output, so no bytes of an earlier
// call remain, and an empty text succeeds with no bytes.
TEST(HexPasteText, ParsesDigitsWithSeparatorsAnywhere) {
  std::string bytes;
  EXPECT_TRUE(
      TVQEditorHex::ParseHexText(u"0 0\tf\x01"
                                 "F",
                                 bytes));
  EXPECT_EQ(bytes, std::string("\x00\xFF", 2));
  EXPECT_FALSE(TVQEditorHex::ParseHexText(u"0g", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(TVQEditorHex::ParseHexText(u"123", bytes));
  EXPECT_TRUE(TVQEditorHex::ParseHexText(u"", bytes));
}
