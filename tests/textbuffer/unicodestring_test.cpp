// The UTF-16 string buffer: its edits, what the observer is told and handed, ownership of data objects, raw
// bytes and the clipboard block.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "TestBuffers.h"

namespace {

using Str = TVQEditorDataUnicodeString;

std::u16string TextOf(const TVQEditorData& d) {
  std::u16string s;
  d.GetText(s);
  return s;
}

// Counts destructions, to see whether the buffer released a data object or handed it on.
struct TCountedString : Str {
  // The counter belongs to the test and is held by reference, so it can still be read after the
  // object is gone.
  explicit TCountedString(std::u16string s, int& destroyed) : Str(std::move(s)), destroyed_(destroyed) {}
  ~TCountedString() override { ++destroyed_; }
  int& destroyed_;
};

// A data object whose text cannot be read: every insertion of it raises.
struct TFailingText : TTestBytes {
  TFailingText() : TTestBytes("x", 10) {}
  void GetText(std::u16string&) const override { throw Exception("cannot read"); }
};

class StringBuffer : public ::testing::Test {
 protected:
  // Each letter takes two bytes: b starts at offset 2, and the end of the text is offset 8.
  Str buf{u"abcd"};
  TRecordingObserver obs;
  // The observer is attached after the buffer has its text, so that text is not among the recorded
  // calls. A test that wants data objects handed over sets WantsDeleted or WantsInserted itself.
  void SetUp() override { buf.Observer = &obs; }
};

TEST(StringBufferBasics, InvariantsAndReads) {
  Str s(u"h\u00E9\u0100");
  EXPECT_EQ(s.DataFormat, 6);
  EXPECT_EQ(s.MinCharWidth, 2);
  EXPECT_EQ(s.MaxCharWidth, 2);
  EXPECT_EQ(s.FixedCharWidth, 2);
  EXPECT_EQ(s.Size, 6);
  EXPECT_FALSE(s.Modified);
  EXPECT_FALSE(s.ReadOnly);
  PosVQEdit p;
  uint8_t b;
  EXPECT_TRUE(s.ReadNextByte(p, b));
  EXPECT_EQ(b, 'h');
  EXPECT_TRUE(s.ReadNextByte(p, b));
  EXPECT_EQ(b, 0xE9);
  // The return value says whether the code unit fits in a byte. On false the position still moves
  // on by two, and b receives the low byte, which is 0x00 for U+0100.
  EXPECT_FALSE(s.ReadNextByte(p, b));  // U+0100 is not below 256
  EXPECT_EQ(b, 0x00);
  EXPECT_EQ(p.Offset, 6);
  EXPECT_EQ(s.ReadPrevChar(p), u'\u0100');
  EXPECT_EQ(p.Offset, 4);
  EXPECT_EQ(TextOf(*s.NewFromText(u"xy")), u"xy");
}

TEST(StringBufferBasics, SkipAndAlignClampToTheText) {
  Str s(u"abc");  // 6 bytes
  struct Row {
    // Offset 3 falls inside the second code unit, so it goes to 4 or 2 by direction; offsets
    // outside 0 to 6 go to the nearer end.
    int64_t offset;
    bool forward;
    int64_t expected;
  } rows[] = {{3, true, 4}, {3, false, 2}, {-5, true, 0}, {0, false, 0}, {9, false, 6}, {6, true, 6}, {4, true, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.offset);
    PosVQEdit p = At(r.offset);
    s.AlignPos(p, r.forward);
    EXPECT_EQ(p.Offset, r.expected);
  }
  PosVQEdit p = At(2);
  // Three units from offset 2 would reach 8, so the position stops at the size, 6.
  s.SkipForward(p, 3);
  EXPECT_EQ(p.Offset, 6);
  s.SkipBackward(p, 1);
  EXPECT_EQ(p.Offset, 4);
  // Counts are in code units, and this one would overflow if it were simply doubled to bytes. The
  // clamp has to hold for it in both directions.
  s.SkipBackward(p, INT64_MAX);
  EXPECT_EQ(p.Offset, 0);
  s.SkipForward(p, INT64_MAX);
  EXPECT_EQ(p.Offset, 6);
}

TEST_F(StringBuffer, DeleteHandsTheObserverACopyOfTheDeletedText) {
  obs.WantsDeleted = true;
  PosVQEdit p = At(2);
  // The second argument is an end offset, not a length: 2 to 6 removes the four bytes of bc.
  buf.DeleteRange(p, 6);
  EXPECT_EQ(buf.Text(), u"ad");
  EXPECT_EQ(buf.Size, 4);
  EXPECT_EQ(p.Offset, 2);
  EXPECT_TRUE(buf.Modified);
  // An edit is reported under its own name, and Changed follows when the change is complete.
  ASSERT_EQ(obs.Names(), (std::vector<std::string>{"Deleted", "Changed"}));
  EXPECT_EQ(obs.Calls[0].Offset, 2);
  EXPECT_EQ(obs.Calls[0].Length, 4);
  EXPECT_EQ(obs.Calls[0].OldText, u"bc");
}

TEST_F(StringBuffer, DeleteWithoutWantedDataReportsNull) {
  buf.DeleteBetween(6, 2);  // either order
  EXPECT_EQ(buf.Text(), u"ad");
  ASSERT_EQ(obs.Calls.size(), 2u);
  // The observer did not ask for deleted text, so it gets the offset and length without a data
  // object.
  EXPECT_FALSE(obs.Calls[0].HadOld);
}

TEST_F(StringBuffer, ReplaceReportsOldAndNewText) {
  obs.WantsDeleted = obs.WantsInserted = true;
  PosVQEdit p = At(2);
  buf.ReplaceWithText(p, u"XYZ", 6);
  EXPECT_EQ(buf.Text(), u"aXYZd");
  // The position ends after the new text: 2 + 3 units of 2 bytes = 8.
  EXPECT_EQ(p.Offset, 8);
  // A replacement is one report carrying both lengths, not a deletion followed by an insertion.
  ASSERT_EQ(obs.Names(), (std::vector<std::string>{"Replaced", "Changed"}));
  const TObserverCall& c = obs.Calls[0];
  EXPECT_EQ(c.Offset, 2);
  EXPECT_EQ(c.Length, 4);
  EXPECT_EQ(c.NewLength, 6);
  EXPECT_EQ(c.OldText, u"bc");
  EXPECT_EQ(c.NewText, u"XYZ");
}

TEST_F(StringBuffer, ReplaceShorterLongerAndEqualLength) {
  struct Row {
    // The rows cover a replacement by nothing, one of equal length, an empty range that acts as an
    // insertion, and one that outgrows the old text.
    int64_t from, to;
    std::u16string with, expected;
  } rows[] = {{0, 8, u"", u""}, {2, 4, u"Q", u"aQcd"}, {0, 0, u"12", u"12abcd"}, {4, 8, u"123456", u"ab123456"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.with.begin(), r.with.end()));
    // Starts each row from the same text, since the previous row has changed the buffer.
    buf.SetText(u"abcd");
    PosVQEdit p = At(r.from);
    buf.ReplaceWithText(p, r.with, r.to);
    EXPECT_EQ(buf.Text(), r.expected);
    // The last row starts at 4 and puts in six units, so the position must end at 4 + 12 = 16.
    EXPECT_EQ(p.Offset, r.from + 2 * static_cast<int64_t>(r.with.size()));
  }
}

TEST_F(StringBuffer, InsertAtTheEndAndEmptyInsert) {
  PosVQEdit p = At(8);
  buf.InsertText(p, u"ef");
  EXPECT_EQ(buf.Text(), u"abcdef");
  EXPECT_EQ(p.Offset, 12);
  obs.Calls.clear();
  // An empty insertion still runs through the whole change and is reported with length 0, and the
  // change depth must return to 0 after it.
  buf.InsertText(p, u"");
  EXPECT_EQ(buf.CurrentChangeDepth(), 0);
  ASSERT_EQ(obs.Names(), (std::vector<std::string>{"Inserted", "Changed"}));
  EXPECT_EQ(obs.Calls[0].Length, 0);
  EXPECT_EQ(obs.Calls[0].Offset, 12);
}

TEST_F(StringBuffer, InsertDataOfAStringBufferGoesToTheObserverOnlyWhenWanted) {
  TVQEditorDataPtr data = std::make_unique<Str>(u"XY");
  const TVQEditorData* original = data.get();
  // The owning pointer is passed by reference, so the buffer can take the object out of it.
  // Callers must check it for null afterwards.
  buf.InsertDataAt(data, 2);
  EXPECT_EQ(buf.Text(), u"aXYbcd");
  EXPECT_NE(data, nullptr) << "not wanted: the caller keeps Data";
  EXPECT_FALSE(obs.Calls[0].HadNew);

  obs.WantsInserted = true;
  buf.InsertDataAt(data, 0);
  EXPECT_EQ(buf.Text(), u"XYaXYbcd");
  EXPECT_EQ(data, nullptr) << "wanted: the very object went to the observer";
  // Index 2 because the first insertion left two calls, Inserted and Changed, in the list.
  EXPECT_EQ(obs.Calls[2].NewObject, original);
  EXPECT_EQ(obs.Calls[2].NewText, u"XY");
}

TEST_F(StringBuffer, InsertDataOfAnotherClassIsDecodedAndStaysWithTheCaller) {
  obs.WantsInserted = true;
  TVQEditorDataPtr data = std::make_unique<TTestBytes>("hi", 10);
  buf.InsertDataAt(data, 4);
  EXPECT_EQ(buf.Text(), u"abhicd");
  ASSERT_NE(data, nullptr);
  // The bytes are in format 10, so the observer is handed a new object with the decoded text, and
  // the source object stays where it was.
  EXPECT_NE(obs.Calls[0].NewObject, data.get());
  EXPECT_EQ(obs.Calls[0].NewText, u"hi");
}

TEST_F(StringBuffer, InsertDataCopyReportsInsertedEvenWhileLoading) {
  obs.WantsInserted = true;
  Str data(u"Z");
  // Loading is set by hand to show that it does not turn this report into Appended, which is what
  // LoadAppendData produces.
  buf.Loading = true;
  buf.InsertDataCopyAt(data, 0);
  buf.Loading = false;
  ASSERT_EQ(obs.Names(), (std::vector<std::string>{"Inserted", "Changed"}));
  // The source is a const-style loan from the stack and cannot be given away, so the observer
  // receives a copy of it.
  EXPECT_NE(obs.Calls[0].NewObject, &data);
  EXPECT_EQ(obs.Calls[0].NewText, u"Z");
  EXPECT_EQ(buf.Text(), u"Zabcd");
}

TEST_F(StringBuffer, AndFormsReleaseTheDataUnlessTheObserverKeepsIt) {
  int destroyed = 0;
  // This form takes ownership by value, so the object must be gone when the call returns unless
  // the observer took it over.
  buf.AppendDataAndFree(std::make_unique<TCountedString>(u"1", destroyed));
  EXPECT_EQ(destroyed, 1);
  obs.WantsInserted = true;
  buf.AppendDataAndFree(std::make_unique<TCountedString>(u"2", destroyed));
  EXPECT_EQ(destroyed, 1) << "kept by the observer";
  // The observer owns the second object through Kept; emptying that list is what destroys it.
  obs.Kept.clear();
  EXPECT_EQ(destroyed, 2);
  PosVQEdit p = At(0);
  // WantsInserted is still set here, yet the object is released at once. The range 0 to 2 is the
  // letter a.
  buf.ReplaceWithDataAndFree(p, std::make_unique<TCountedString>(u"3", destroyed), 2);
  EXPECT_EQ(destroyed, 3) << "a replacement never keeps Data itself";
  EXPECT_EQ(buf.Text(), u"3bcd12");
}

TEST_F(StringBuffer, ReplaceWithDataAlwaysLeavesDataWithTheCaller) {
  obs.WantsInserted = true;
  TVQEditorDataPtr data = std::make_unique<Str>(u"XY");
  buf.ReplaceWithDataBetween(data, 0, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(buf.Text(), u"XYcd");
  // The observer does get the new text, but in a separate object, so the caller's pointer stays
  // valid.
  EXPECT_NE(obs.Calls[0].NewObject, data.get());
}

TEST_F(StringBuffer, LoadAppendReportsAppendedAndLendsTheData) {
  obs.WantsInserted = true;
  TVQEditorDataPtr data = std::make_unique<Str>(u"ef");
  buf.LoadAppendData(data);
  ASSERT_NE(data, nullptr) << "Appended only borrows the data object";
  // Loading adds content without counting as an edit by the user, so Modified stays false, and the
  // Loading flag is reset by the time the call returns.
  EXPECT_FALSE(buf.Modified);
  EXPECT_FALSE(buf.Loading);
  ASSERT_EQ(obs.Names(), (std::vector<std::string>{"Appended", "Changed"}));
  // The observer sees the caller's own object, and ownership does not move: it may use it during
  // the call but must not keep it.
  EXPECT_EQ(obs.Calls[0].NewObject, data.get());
  EXPECT_EQ(obs.Calls[0].Length, 4);
  EXPECT_EQ(buf.Text(), u"abcdef");

  Str source(u"0123");
  // The start and end are offsets in the source: 2 to 6 of 0123 is 12.
  buf.LoadAppendRange(source, At(2), 6);
  EXPECT_EQ(buf.Text(), u"abcdef12");
  EXPECT_FALSE(buf.Modified);
}

TEST_F(StringBuffer, LoadingIsClearedAndTheBracketClosedWhenAnEditRaises) {
  TVQEditorDataPtr failing = std::make_unique<TFailingText>();
  // Reading the text raises in the middle of the load, so Loading has to be reset on the exception
  // path as well.
  EXPECT_THROW(buf.LoadAppendData(failing), Exception);
  EXPECT_FALSE(buf.Loading);

  TThrowingObserver throwing;
  buf.Observer = &throwing;
  // Here the exception comes from the observer while the change is open. The depth must still
  // return to 0, or later edits would count as nested in it.
  EXPECT_THROW(buf.AppendText(u"x"), Exception);
  EXPECT_EQ(buf.CurrentChangeDepth(), 0);
  // The worker lock was released: another thread can open a bracket.
  std::thread other([&] {
    buf.BeginChange(0);
    buf.EndChange(0);
  });
  // If the lock were still held, BeginChange would block in the other thread and this join would
  // not return.
  other.join();
}

TEST_F(StringBuffer, InsertBytesTakesWholeCodeUnits) {
  PosVQEdit p = At(2);
  // Five bytes hold two whole code units, so four bytes go in and the position moves from 2 to 6.
  // A Count of 0 takes what was passed, without a limit.
  buf.InsertBytes(p, std::string("X\0Y\0Z", 5), 0);  // the odd last byte is dropped
  EXPECT_EQ(buf.Text(), u"aXYbcd");
  EXPECT_EQ(p.Offset, 6);
  EXPECT_EQ(obs.Calls[0].Length, 4);
  buf.InsertBytesAt(std::string("Q\0R\0", 4), 2, 0);  // Count 2: one code unit
  EXPECT_EQ(buf.Text(), u"QaXYbcd");
  PosVQEdit r = At(0);
  // Code units are little-endian, so 01 30 is U+3001. It replaces the first four bytes, Q and a.
  buf.ReplaceWithBytes(r, std::string("\x01\x30", 2), 4);
  EXPECT_EQ(buf.Text(), u"\u3001XYbcd");
  EXPECT_EQ(r.Offset, 2);
}

TEST_F(StringBuffer, RangesInEitherOrderGiveTheSameResult) {
  ByteString a, b;
  buf.GetRangeBytes(At(2), a, 6);
  // The position lies after the end here; the range is put in order before it is copied.
  buf.GetRangeBytes(At(6), b, 2);
  EXPECT_EQ(a, std::string("b\0c\0", 4));
  EXPECT_EQ(a, b);
  EXPECT_EQ(TextOf(*buf.CopyRange(At(6), 2)), u"bc");
  EXPECT_EQ(TextOf(*buf.CopyBetween(2, 6)), u"bc");
  std::u16string s;
  buf.GetTextBetween(s, 8, 4);
  EXPECT_EQ(s, u"cd");
  // An empty range must clear the string, which still holds cd from the call before.
  buf.GetTextBetween(s, 4, 4);
  EXPECT_EQ(s, u"");
}

TEST_F(StringBuffer, ClipboardBlockWithAndWithoutHeader) {
  Str ab(u"ab");
  // Without the header the text ends with a two-byte zero: four bytes of text become six.
  EXPECT_EQ(ab.GetClipboardHandle(false, 0, 0), std::string("a\0b\0\0\0", 6));
  // The header is four bytes, its last two being the arguments 1 and 0, and no zero is added at
  // the end. The letters are written as escapes because a plain a after \x00 would be read as
  // another hexadecimal digit.
  EXPECT_EQ(ab.GetClipboardHandle(true, 1, 0), std::string("\x03\x06\x01\x00\x61\x00\x62\x00", 8));
}

TEST_F(StringBuffer, SetTextAndClearAreResetsForTheObserver) {
  // Set by hand, so that the next step can show that assigning the same text does nothing: no
  // report, and Modified is left as it was.
  buf.Modified = true;
  buf.SetText(u"abcd");
  EXPECT_TRUE(obs.Calls.empty());
  EXPECT_TRUE(buf.Modified);
  buf.SetText(u"new");
  EXPECT_EQ(obs.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
  // Different text is a new document to the observer, so there is a reset in place of an edit
  // report, and Modified is cleared.
  EXPECT_FALSE(buf.Modified);
  EXPECT_EQ(buf.Size, 6);
  obs.Calls.clear();
  buf.Clear();
  EXPECT_EQ(obs.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
  EXPECT_EQ(buf.Size, 0);
  // Old content in the target shows that GetText replaces it even when the buffer is empty.
  std::u16string s = u"stale";
  buf.GetText(s);
  EXPECT_EQ(s, u"");
  obs.Calls.clear();
  buf.ClearData();  // silent
  EXPECT_TRUE(obs.Calls.empty());
}

TEST_F(StringBuffer, ComparisonsAndStreams) {
  // The ends are those of range A, then range B. B may be longer: bc at 2 to 6 matches the
  // beginning of bcd at 2 to 8.
  EXPECT_TRUE(buf.RangesEqual(At(2), At(2), 6, 8));
  EXPECT_FALSE(buf.RangesEqual(At(0), At(6), 4, 8)) << "range B shorter than range A";
  EXPECT_FALSE(buf.RangesEqual(At(0), At(2), 4, 8));
  Str same(u"abcd"), other(u"abce");
  EXPECT_TRUE(buf.SameContent(same));
  EXPECT_FALSE(buf.SameContent(other));
  // The bytes and the format match, but the other object is of a different class, and that alone
  // makes the contents differ.
  EXPECT_FALSE(buf.SameContent(TTestBytes(std::string("a\0b\0c\0d\0", 8), 6)));

  TMemoryStream m;
  buf.WriteToStream(m);
  EXPECT_EQ(m.Bytes(), std::string("a\0b\0c\0d\0", 8));
  TMemoryStream r;
  EXPECT_EQ(buf.WriteRangeToStream(r, At(2), 6), 4);
  EXPECT_EQ(r.Bytes(), std::string("b\0c\0", 4));
  TMemoryStream e;
  Str().WriteToStream(e);
  EXPECT_EQ(e.Size(), 0);
}

// Bytes of another format are converted as code points: the emoji arrives as one surrogate pair.
TEST_F(StringBuffer, EncodedFormsConvertBetweenFormats) {
  ByteString s;
  buf.GetEncoded(6, s);
  EXPECT_EQ(s, std::string("a\0b\0c\0d\0", 8));
  // Six UTF-8 bytes become three code units, one for U+00E9 and two for the emoji.
  buf.AppendEncoded("\xC3\xA9\xF0\x9F\x98\x80", 1);
  EXPECT_EQ(buf.Text(), u"abcd\u00E9\U0001F600");
  // In format 10 the single byte E9 is U+00E9. It replaces the range 0 to 4, which is ab.
  buf.ReplaceWithEncodedBetween("\xE9", 10, 0, 4);
  EXPECT_EQ(buf.Text(), u"\u00E9cd\u00E9\U0001F600");
  buf.GetEncoded(1, s);
  EXPECT_EQ(s,
            "\xC3\xA9"
            "cd\xC3\xA9\xF0\x9F\x98\x80");
  buf.GetEncoded(10, s);
  EXPECT_EQ(s,
            "\xE9"
            "cd\xE9?")
      << "one question mark for the one character";
}

// Random edits through every edit operation; the buffer must equal a plain string model, and replaying the
// observer's reports (with the data objects it was handed) on a second model must give the same text.
TEST(StringBufferRandom, EditsMatchAModelAndTheObserverCanReplayThem) {
  // The fixed seed makes a failing step repeat on the next run.
  std::mt19937 rng(1234);
  Str buf;
  TRecordingObserver obs;
  obs.WantsDeleted = obs.WantsInserted = true;
  buf.Observer = &obs;
  std::u16string model, replay;
  // The result runs from 0 to n inclusive, so an edit can fall at the very end of the text, and n
  // = 0 does not divide by zero.
  auto rnd = [&](int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint32_t>(n + 1)); };
  auto word = [&] {
    // A length of 0 to 4 brings in empty insertions and replacements too.
    std::u16string w(static_cast<size_t>(rnd(4)), u'a');
    for (auto& c : w) c = static_cast<char16_t>(u'a' + rnd(25));
    return w;
  };
  for (int step = 0; step < 2000; ++step) {
    const int64_t n = static_cast<int64_t>(model.size());
    int64_t a = rnd(n), b = rnd(n);
    // The model needs the smaller index first. The buffer takes either order, and two of the cases
    // below pass the larger offset first on purpose.
    if (a > b) std::swap(a, b);
    const std::u16string w = word();
    obs.Calls.clear();
    switch (rng() % 6) {
      // The model counts code units and the buffer counts bytes, hence the factor of 2 in each
      // call.
      case 0: buf.InsertTextAt(w, 2 * a), model.insert(a, w); break;
      case 1: buf.DeleteBetween(2 * b, 2 * a), model.erase(a, b - a); break;
      case 2: buf.ReplaceWithTextBetween(w, 2 * a, 2 * b), model.replace(a, b - a, w); break;
      case 3: {
        TVQEditorDataPtr d = std::make_unique<Str>(w);
        buf.InsertDataAt(d, 2 * a);
        model.insert(a, w);
        break;
      }
      case 4: {
        // Copied before the edit, because the buffer inserts a range of itself at that range's own
        // start, and the text moves while this happens.
        const std::u16string piece = model.substr(a, b - a);
        PosVQEdit p = At(2 * a);
        buf.InsertRangeBetween(p, buf, 2 * a, 2 * b);
        model.insert(a, piece);
        break;
      }
      default: {
        TVQEditorDataPtr d = std::make_unique<Str>(w);
        buf.ReplaceWithDataBetween(d, 2 * b, 2 * a);
        model.replace(a, b - a, w);
        break;
      }
    }
    ASSERT_EQ(buf.Text(), model) << "step " << step;
    ASSERT_EQ(buf.Size, 2 * static_cast<int64_t>(model.size()));
    for (const TObserverCall& c : obs.Calls) {
      if (c.Name == "Deleted") {
        // The reported old text is checked against the replay before it is erased, so a wrong
        // offset fails here and not at a later step.
        ASSERT_EQ(replay.substr(c.Offset / 2, c.Length / 2), c.OldText);
        replay.erase(c.Offset / 2, c.Length / 2);
      } else if (c.Name == "Inserted") {
        // Length is in bytes and must agree with the text of the object handed over.
        ASSERT_EQ(c.NewText.size() * 2, static_cast<size_t>(c.Length));
        replay.insert(c.Offset / 2, c.NewText);
      } else if (c.Name == "Replaced") {
        ASSERT_EQ(replay.substr(c.Offset / 2, c.Length / 2), c.OldText);
        replay.replace(c.Offset / 2, c.Length / 2, c.NewText);
      }
    }
    // Reports with other names, such as Changed, are passed over, so the edit reports alone must
    // be enough to rebuild the text.
    ASSERT_EQ(replay, model) << "step " << step;
    // Releases the objects handed over in this step, which would otherwise pile up over 2000
    // steps.
    obs.Kept.clear();
  }
}

}  // namespace
