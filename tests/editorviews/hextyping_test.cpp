// Typing in the hex editor through a real window: digits in the hexadecimal pane in insert and type-over mode,
// characters in the character pane, the caret on a byte's two digits, the merging undo steps of typed digits, and
// undo and redo giving back bytes, carets and the Modified flag.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "editorviews/HexFixture.h"
#include "text/VQEditDataFormats.h"

namespace hextyping_test {

using hextest::THexFixture;

namespace {

std::string Bytes(TVQEditorHex& H) {
  ByteString b;
  H.Data->GetBytesBetween(b, 0, H.Data->Size);
  return b;
}

// A key press that types Ch (any UTF-16 code unit), as a keyboard layout would send it.
void TypeChar(QWidget& W, char16_t Ch) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(Ch)));
  QApplication::sendEvent(&W, &press);
}

class HexTyping : public ::testing::Test {
 protected:
  void SetUp() override { InitDefaultDataFormats(1252); }
};

}  // namespace

TEST_F(HexTyping, DigitsInInsertModeMakeBytesAndOneUndoRemovesThem) {
  THexFixture f("\x01\x02");
  f.place(2, true);
  QTest::keyClicks(&f.view, "A");
  EXPECT_EQ(Bytes(f.hex()), std::string("\x01\x02\xA0", 3));
  EXPECT_EQ(f.where(), "2h2");
  QTest::keyClicks(&f.view, "b");
  EXPECT_EQ(Bytes(f.hex()), std::string("\x01\x02\xAB", 3));
  EXPECT_EQ(f.where(), "3h1");
  EXPECT_TRUE(f.buffer->Modified);
  ASSERT_EQ(f.undo.UndoCount(), 2);  // the caret placement, then the typing
  EXPECT_EQ(f.undo.UndoItem(1)->GetCaption(), QStringLiteral("hex typing"));
  f.undo.Undo();
  EXPECT_EQ(Bytes(f.hex()), std::string("\x01\x02", 2));
  EXPECT_EQ(f.where(), "2h1");
  EXPECT_FALSE(f.buffer->Modified);
  f.undo.Redo();
  EXPECT_EQ(Bytes(f.hex()), std::string("\x01\x02\xAB", 3));
  EXPECT_EQ(f.where(), "3h1");
  EXPECT_TRUE(f.buffer->Modified);
}

TEST_F(HexTyping, ASingleDigitInsertsItsHighHalfAndWaitsOnTheSecondDigit) {
  THexFixture f("\x11\x22");
  f.place(1, true);
  QTest::keyClicks(&f.view, "7");
  EXPECT_EQ(Bytes(f.hex()), std::string("\x11\x70\x22", 3));
  EXPECT_EQ(f.where(), "1h2");
}

TEST_F(HexTyping, TypeOverChangesTheDigitUnderTheCaret) {
  struct Case {
    bool second;
    const char* key;
    char expected;
    const char* where;
  };
  const Case cases[] = {{false, "5", '\x5C', "1h2"}, {true, "9", '\x39', "2h1"}, {false, "f", '\xFC', "1h2"}};
  for (const Case& c : cases) {
    THexFixture f(std::string("\x00\x3C\x00", 3));
    f.hex().Overwrite = true;
    f.place(1, true, c.second);
    QTest::keyClicks(&f.view, c.key);
    EXPECT_EQ(Bytes(f.hex()), std::string({'\x00', c.expected, '\x00'})) << c.key;
    EXPECT_EQ(f.where(), c.where) << c.key;
  }
}

TEST_F(HexTyping, RunsOfDigitsMergeIntoOneStepInBothModes) {
  THexFixture ins(hextest::Counting(20));
  ins.place(10, true);
  ins.undo.Clear();
  QTest::keyClicks(&ins.view, "4142");
  ASSERT_EQ(ins.undo.UndoCount(), 1);
  auto* typing = dynamic_cast<TVQEditorUndoHexTyping*>(ins.undo.UndoItem(0));
  ASSERT_NE(typing, nullptr);
  EXPECT_EQ(typing->Offset, 10);
  EXPECT_EQ(typing->Bytes, std::string("\x41\x42"));
  EXPECT_FALSE(typing->AwaitingSecondNibble);
  ins.undo.Undo();
  EXPECT_EQ(Bytes(ins.hex()), hextest::Counting(20));
  EXPECT_EQ(ins.where(), "10h1");

  THexFixture over(hextest::Counting(20));
  over.hex().Overwrite = true;
  over.place(10, true);
  over.undo.Clear();
  QTest::keyClicks(&over.view, "4142");
  ASSERT_EQ(over.undo.UndoCount(), 1);
  auto* typedOver = dynamic_cast<TVQEditorUndoHexTypeOver*>(over.undo.UndoItem(0));
  ASSERT_NE(typedOver, nullptr);
  EXPECT_EQ(typedOver->Offset, 10);
  EXPECT_EQ(typedOver->NewBytes, std::string("\x41\x42"));
  EXPECT_EQ(typedOver->OldBytes, std::string("\x0A\x0B"));
  EXPECT_EQ(over.hex().DataSize(), 20);
  EXPECT_EQ(over.where(), "12h1");
  over.undo.Undo();
  EXPECT_EQ(Bytes(over.hex()), hextest::Counting(20));
  EXPECT_EQ(over.where(), "10h1");
  over.undo.Redo();
  EXPECT_EQ(Bytes(over.hex()).substr(10, 2), "\x41\x42");
  EXPECT_EQ(over.where(), "12h1");
}

TEST_F(HexTyping, ACaretMoveBetweenKeysStartsANewStep) {
  THexFixture f(hextest::Counting(20));
  f.place(10, true);
  QTest::keyClicks(&f.view, "4");  // 40 inserted at 10, caret on its second digit
  QTest::keyClick(&f.view, Qt::Key_Right);
  QTest::keyClick(&f.view, Qt::Key_Left);
  EXPECT_EQ(f.where(), "10h2");
  QTest::keyClick(&f.view, Qt::Key_Right);  // 11, first digit
  QTest::keyClicks(&f.view, "5");
  int typingSteps = 0;
  for (int i = 0; i < f.undo.UndoCount(); ++i)
    if (dynamic_cast<TVQEditorUndoHexTyping*>(f.undo.UndoItem(i)) != nullptr) ++typingSteps;
  EXPECT_EQ(typingSteps, 2);
  EXPECT_EQ(Bytes(f.hex()).substr(10, 2), std::string("\x40\x50"));
}

TEST_F(HexTyping, ANonDigitLeavesTheSelectionAndTheBytesAlone) {
  THexFixture f(hextest::Counting(20));
  f.place(4, true);
  f.hex().SelectOffsets(false, 4, 8);
  QTest::keyClicks(&f.view, "g");
  EXPECT_EQ(Bytes(f.hex()), hextest::Counting(20));
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{8}, int64_t{4}));
  EXPECT_EQ(f.hex().RefusedKeys, 1);
  // A digit replaces the selection: deleted as one step, the digit typed as the next.
  QTest::keyClicks(&f.view, "e");
  EXPECT_EQ(f.hex().DataSize(), 17);
  EXPECT_EQ(Bytes(f.hex()).substr(3, 3), std::string("\x03\xE0\x08"));
  f.undo.Undo();
  f.undo.Undo();
  EXPECT_EQ(Bytes(f.hex()), hextest::Counting(20));
}

TEST_F(HexTyping, CharactersInTheCharacterPane) {
  // Inserted: the character in the buffer's format (raw bytes take the single-byte format).
  THexFixture raw("xy");
  raw.place(1, false);
  TypeChar(raw.view, u'A');
  TypeChar(raw.view, u'\u20AC');
  EXPECT_EQ(Bytes(raw.hex()), std::string("xA\x80y"));
  EXPECT_EQ(raw.where(), "3c");
  ASSERT_EQ(raw.undo.UndoCount(), 2);  // the caret placement and one typing step
  raw.undo.Undo();
  EXPECT_EQ(Bytes(raw.hex()), "xy");

  // Typed over: the character's byte, never its low 8 bits; a character without a byte is refused.
  THexFixture over("abc");
  over.hex().Overwrite = true;
  over.place(0, false);
  TypeChar(over.view, u'\u20AC');
  TypeChar(over.view, u'\u4E00');
  EXPECT_EQ(Bytes(over.hex()), std::string("\x80") + "bc");
  EXPECT_EQ(over.where(), "1c");
  EXPECT_EQ(over.hex().RefusedKeys, 1);
  QTest::keyClicks(&over.view, "ZZZ");  // the third key stands at the end: inserted
  EXPECT_EQ(Bytes(over.hex()), std::string("\x80") + "ZZZ");

  // A UTF-16 buffer takes the character whole.
  THexFixture wide("");
  wide.buffer->SetFormat(dfUtf16LE);
  wide.place(0, false);
  TypeChar(wide.view, u'\u4E00');
  EXPECT_EQ(Bytes(wide.hex()), std::string("\x00\x4E", 2));
}

TEST_F(HexTyping, ReadOnlyTypesNothing) {
  THexFixture f("ab");
  f.hex().ReadOnly = true;
  f.place(0, true);
  QTest::keyClicks(&f.view, "12");
  f.place(0, false);
  QTest::keyClicks(&f.view, "Q");
  EXPECT_EQ(Bytes(f.hex()), "ab");
}

}  // namespace hextyping_test
