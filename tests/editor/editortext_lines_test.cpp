// The text editor's line tables: the paragraph scan (entry kinds, line-break style and uniformity), the tables'
// sharing between the views, the lookups, the incremental updates after every kind of edit (checked against a
// fresh scan of the same text), the change bracket's single rescan and the printed page starts.
#include <gtest/gtest.h>

#include <random>

#include "editor/editortext_fixture.h"

namespace {

using edtext::TTextFixture;
using Entries = std::vector<std::pair<int64_t, int>>;

TEST(EditorTextScan, EntriesKindsStyleAndUniformity) {
  struct {
    const char* Text;
    Entries Expected;
    int Style;
    bool Uniform;
  } cases[] = {
      {"", {{0, 0}, {0, 0}}, 1, true},
      {"abc", {{0, 0}, {3, 0}}, 1, true},
      // One break of each style: ties go to CR LF first.
      {"a\r\nb\rc\nd", {{0, 0}, {3, 1}, {5, 3}, {7, 2}, {8, 0}}, 1, false},
      {"a\r", {{0, 0}, {2, 3}, {2, 0}}, 3, true},
      {"a\n", {{0, 0}, {2, 2}, {2, 0}}, 2, true},
      {"a\nb\n\r\n", {{0, 0}, {2, 2}, {4, 2}, {6, 1}, {6, 0}}, 2, false},
      {"\r\r\n", {{0, 0}, {1, 3}, {3, 1}, {3, 0}}, 1, false},
      // Page break, NEL, LS and PS (UTF-8: 2, 3 and 3 bytes) end paragraphs but say nothing about the style.
      {"a\fb\xC2\x85"
       "c\xE2\x80\xA8"
       "d\xE2\x80\xA9",
       {{0, 0}, {2, 4}, {5, 5}, {9, 6}, {13, 7}, {13, 0}},
       1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    TTextFixture f(c.Text);
    EXPECT_EQ(f.Paras(), c.Expected);
    EXPECT_EQ(f.E->LineBreakStyle, c.Style);
    EXPECT_EQ(f.E->LineBreaksUniform, c.Uniform);
    EXPECT_EQ(f.E->LineCounts[avMain], f.E->ParaTableCount);
    EXPECT_EQ(f.E->ParaCount(), f.E->ParaTableCount - 1);
  }
}

TEST(EditorTextScan, CapacityOfTheFirstScanAndOfAnEmptyBuffer) {
  TTextFixture empty;
  EXPECT_EQ(empty.E->ParaCapacity, 1024);
  std::string big(200000, 'x');  // 200,000 / 64 entries, rounded up to 4096
  big[1000] = '\n';
  TTextFixture f(big);
  EXPECT_EQ(f.E->ParaCapacity, 4096);
  EXPECT_EQ(f.E->ParaCount(), 2);  // a text above the background size is counted whole
  f.Buffer->DeleteBetween(0, f.Buffer->Size);
  EXPECT_EQ(f.Paras(), (Entries{{0, 0}, {0, 0}}));
  EXPECT_EQ(f.E->ParaCapacity, 4096);  // an empty text keeps the old capacity
}

TEST(EditorTextTables, EmptyBufferShowsOneEmptyLineInBothViews) {
  edtext::TSplitFixture f("");
  EXPECT_EQ(f.Paras(), (Entries{{0, 0}, {0, 0}}));
  EXPECT_EQ(f.E->LineCounts[avMain], 2);
  EXPECT_EQ(f.E->LineCounts[avAlternate], 2);
  EXPECT_EQ(f.E->DisplayLines[avMain], f.E->ParaTable);
  EXPECT_EQ(f.E->DisplayLines[avAlternate], f.E->ParaTable);
}

TEST(EditorTextTables, WithoutWrapBothViewsShareTheParagraphTableWithWrapAtTheWidthEachHasItsOwn) {
  edtext::TSplitFixture f("one\ntwo\nthree");
  EXPECT_EQ(f.E->DisplayLines[avMain], f.E->ParaTable);
  EXPECT_EQ(f.E->DisplayLines[avAlternate], f.E->ParaTable);
  f.E->WordWrap = -1;
  f.E->RebuildDisplayLines(false, true, true);
  ASSERT_NE(f.E->DisplayLines[avMain], nullptr);
  EXPECT_NE(f.E->DisplayLines[avMain], f.E->ParaTable);
  EXPECT_NE(f.E->DisplayLines[avAlternate], f.E->DisplayLines[avMain]);
  EXPECT_EQ(f.E->LineCounts[avMain], 4);
  EXPECT_EQ(f.E->LineCounts[avAlternate], 4);
  // Wrapping at a column: the alternate view shares the main view's lines.
  f.E->WordWrap = 20;
  f.E->RebuildDisplayLines(false, true, true);
  EXPECT_EQ(f.E->DisplayLines[avAlternate], f.E->DisplayLines[avMain]);
  EXPECT_NE(f.E->DisplayLines[avMain], f.E->ParaTable);
  // Back to no wrap: shared again.
  f.E->WordWrap = 0;
  f.E->RebuildDisplayLines(false, true, true);
  EXPECT_EQ(f.E->DisplayLines[avMain], f.E->ParaTable);
  EXPECT_EQ(f.E->DisplayLines[avAlternate], f.E->ParaTable);
}

TEST(EditorTextTables, AnAlternateViewWrappingAtItsWidthLaysItsLinesOutWhenAttached) {
  TTextFixture f("one\ntwo");
  f.E->WordWrap = -1;
  f.E->RebuildDisplayLines(false, true, true);
  f.E->SetCaretOffset(5);
  edtext::TFixedWidthView alt;
  (void)alt.winId();
  alt.Editor = f.E;
  alt.ViewIndex = avAlternate;
  f.E->SetAlternateView(&alt, false);
  ASSERT_NE(f.E->DisplayLines[avAlternate], nullptr);
  EXPECT_NE(f.E->DisplayLines[avAlternate], f.E->DisplayLines[avMain]);
  EXPECT_EQ(f.E->LineCounts[avAlternate], 3);
  EXPECT_FALSE(f.E->Carets[avAlternate]->Stale);
  EXPECT_EQ(f.E->Carets[avAlternate]->Line, 1);
  EXPECT_EQ(f.E->Carets[avAlternate]->Column, 1);
  f.E->SetAlternateView(nullptr, false);
  EXPECT_EQ(f.E->DisplayLines[avAlternate], nullptr);
  alt.Editor = nullptr;
}

TEST(EditorTextLookups, OffsetsParagraphsAndLines) {
  // Paragraphs start at 0, 4, 5, 9 (end entry 9).
  TTextFixture f("abc\n\nxyz");
  struct {
    int64_t Offset;
    int Para, EndingAt;
  } cases[] = {{0, 0, 0}, {3, 0, 0}, {4, 1, 0}, {5, 2, 1}, {8, 2, 2}, {9, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Offset);
    EXPECT_EQ(f.E->ParaOfOffset(c.Offset), c.Para);
    EXPECT_EQ(f.E->LineOfOffset(avMain, c.Offset), c.Para);
    EXPECT_EQ(f.E->ParaEndingAt(c.Offset), c.EndingAt);
  }
  int64_t start, next, end;
  EXPECT_EQ(f.E->ParaBoundsOfOffset(6, start, next), 2);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(next, 8);
  std::u16string text;
  f.E->GetParaText(0, start, text, false, end);
  EXPECT_EQ(text, u"abc");
  EXPECT_EQ(end, 3);
  f.E->GetParaText(0, start, text, true, end);
  EXPECT_EQ(text, u"abc\n");
  EXPECT_EQ(end, 4);
  // The last paragraph has no break of its own; asked with its break it gets CR LF.
  f.E->GetParaTextAt(7, start, text, true, end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(text, u"xyz\r\n");
  f.E->GetParaText(1, start, text, true, end);
  EXPECT_EQ(text, u"\n");
}

TEST(EditorTextLookups, StepLinesAndLineAtY) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line\n";  // 31 display lines
  TTextFixture f(text);
  struct {
    int Line, Delta, Clamp, Expected;
  } steps[] = {{5, -10, -1, 0}, {5, 3, -1, 8}, {29, 5, -1, 30}, {29, 5, 7, 7}, {0, 30, -1, 30}, {0, 31, -1, 30}};
  for (const auto& s : steps) EXPECT_EQ(f.E->StepLines(s.Line, s.Delta, s.Clamp, avMain), s.Expected);
  EXPECT_EQ(f.E->VisibleLines[avMain], 12);  // text height 195 / line height 16
  f.E->TopLines[avMain] = 3;
  struct {
    int Y, Line;
  } ys[] = {{-50, 3}, {2, 3}, {17, 3}, {18, 4}, {2 + 16 * 5 + 3, 8}, {5000, 15}};
  for (const auto& y : ys) {
    SCOPED_TRACE(y.Y);
    EXPECT_EQ(f.E->LineAtY(y.Y, avMain), y.Line);
  }
}

// Every incremental update leaves the same table as a fresh scan of the text after the edit.
TEST(EditorTextIncremental, EditsMatchAFreshScan) {
  struct {
    const char* Before;
    int64_t From, To;  // replaced range
    const char* Insert;
    Entries After;
  } cases[] = {
      // LF, x inserted right after a CR that ends a paragraph: the CR and the LF become one CR LF entry.
      {"a\rb", 2, 2, "\nx", {{0, 0}, {3, 1}, {5, 0}}},
      // A CR inserted right before an LF.
      {"a\nb\nc", 1, 1, "\r", {{0, 0}, {3, 1}, {5, 2}, {6, 0}}},
      // Deleting the LF of a CR LF pair, and then its CR.
      {"a\r\nb", 2, 3, "", {{0, 0}, {2, 3}, {3, 0}}},
      {"a\r\nb", 1, 2, "", {{0, 0}, {2, 2}, {3, 0}}},
      // Deleting what stood between a CR and an LF joins them.
      {"a\rX\nb", 2, 3, "", {{0, 0}, {3, 1}, {4, 0}}},
      {"ab\ncd\nef", 0, 8, "", {{0, 0}, {0, 0}}},
      {"ab\ncd\nef", 1, 7, "", {{0, 0}, {2, 0}}},
      {"ab\ncd", 2, 2, "\n\n\n", {{0, 0}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {8, 0}}},
      {"ab\ncd\nef", 3, 5, "X\r\nY\rZ", {{0, 0}, {3, 2}, {6, 1}, {8, 3}, {10, 2}, {12, 0}}},
      {"ab", 2, 2, "\r", {{0, 0}, {3, 3}, {3, 0}}},
      {"ab\n", 3, 3, "c", {{0, 0}, {3, 2}, {4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Before)) + " [" + std::to_string(c.From) + "," +
                 std::to_string(c.To) + ") <- " + testing::PrintToString(std::string(c.Insert)));
    TTextFixture f(c.Before);
    const std::string ins = c.Insert;
    if (c.From == c.To)
      f.Buffer->InsertBytesAt(ins, static_cast<int64_t>(ins.size()), c.From);
    else if (ins.empty())
      f.Buffer->DeleteBetween(c.From, c.To);
    else
      f.Buffer->ReplaceWithBytesBetween(ins, c.From, c.To);
    EXPECT_EQ(f.Paras(), c.After);
    TTextFixture fresh(f.Text());
    EXPECT_EQ(f.Paras(), fresh.Paras());
    EXPECT_EQ(f.E->LineCounts[avMain], f.E->ParaTableCount);
  }
}

TEST(EditorTextIncremental, RandomEditsMatchAFreshScan) {
  std::mt19937 rng(53);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\f', ' '};
  TTextFixture f("first\r\nsecond\nthird\rfourth");
  for (int step = 0; step < 300; ++step) {
    const int64_t size = f.Buffer->Size;
    const int64_t from = static_cast<int64_t>(rng() % (size + 1));
    const int64_t to = std::min<int64_t>(size, from + static_cast<int64_t>(rng() % 4));
    std::string ins;
    for (unsigned n = rng() % 4; n > 0; --n) ins += alphabet[rng() % sizeof alphabet];
    if (from == to && ins.empty()) continue;
    if (from == to)
      f.Buffer->InsertBytesAt(ins, static_cast<int64_t>(ins.size()), from);
    else if (ins.empty())
      f.Buffer->DeleteBetween(from, to);
    else
      f.Buffer->ReplaceWithBytesBetween(ins, from, to);
    TTextFixture fresh(f.Text());
    ASSERT_EQ(f.Paras(), fresh.Paras()) << "step " << step << " text " << testing::PrintToString(f.Text());
  }
}

TEST(EditorTextIncremental, AnEditInALongLineReadsTheEditNotTheLine) {
  // Two lines of 30,000 characters (two-byte ones among them), ended by CR LF and by a lone CR. Each edit reads
  // only around itself, and the table equals a fresh scan, also when the edit makes or splits a CR LF pair.
  std::string line;
  for (int i = 0; i < 30000; ++i) line += i % 5 == 0 ? "\xC3\xA9" : "x";
  const std::string text = "a\r\n" + line + "\r\n" + line + "\rz";
  const auto second = static_cast<int64_t>(3 + line.size() + 2);
  const auto lineEnd = static_cast<int64_t>(3 + line.size());
  struct {
    const char* Name;
    int64_t From, To;
    const char* Insert;
  } cases[] = {
      {"typing in the middle", 3 + 6000, 3 + 6000, "y"},
      {"a break in the middle", 3 + 6000, 3 + 6000, "\n"},
      {"a CR before the CR LF", lineEnd, lineEnd, "\r"},
      {"an LF after the lone CR", second + static_cast<int64_t>(line.size()) + 1,
       second + static_cast<int64_t>(line.size()) + 1, "\n"},
      {"replacing a two-byte character by a CR", 3 + 5, 3 + 7, "\r"},
      {"deleting the CR of the CR LF", lineEnd, lineEnd + 1, ""},
      {"deleting the last character before the CR LF", lineEnd - 1, lineEnd, ""},
      {"joining the lines", lineEnd - 3, second + 3, "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextFixture f(text);
    const int64_t read = f.E->BytesRescanned;
    const std::string ins = c.Insert;
    if (c.From == c.To)
      f.Buffer->InsertBytesAt(ins, static_cast<int64_t>(ins.size()), c.From);
    else if (ins.empty())
      f.Buffer->DeleteBetween(c.From, c.To);
    else
      f.Buffer->ReplaceWithBytesBetween(ins, c.From, c.To);
    EXPECT_LE(f.E->BytesRescanned - read, 16);
    TTextFixture fresh(f.Text());
    EXPECT_EQ(f.Paras(), fresh.Paras());
  }
  // Random small edits in long lines, two-byte characters and all three breaks among them.
  std::mt19937 rng(61);
  const std::string pieces[] = {"a", "\r", "\n", "\xC3\xA9", " ", "\r\n"};
  TTextFixture f(text);
  for (int step = 0; step < 150; ++step) {
    // Offsets on character starts: never inside a two-byte character.
    int64_t from = static_cast<int64_t>(rng() % static_cast<unsigned>(f.Buffer->Size + 1));
    const std::string now = f.Text();
    auto align = [&](int64_t& At) {
      while (At > 0 && At < static_cast<int64_t>(now.size()) && (static_cast<unsigned char>(now[At]) & 0xC0) == 0x80)
        --At;
    };
    align(from);
    int64_t to = std::min<int64_t>(f.Buffer->Size, from + static_cast<int64_t>(rng() % 3));
    align(to);
    const std::string ins = rng() % 3 == 0 ? "" : pieces[rng() % std::size(pieces)];
    if (from == to && ins.empty()) continue;
    if (from == to)
      f.Buffer->InsertBytesAt(ins, static_cast<int64_t>(ins.size()), from);
    else if (ins.empty())
      f.Buffer->DeleteBetween(from, to);
    else
      f.Buffer->ReplaceWithBytesBetween(ins, from, to);
    if (step % 10 != 9) continue;
    TTextFixture fresh(f.Text());
    ASSERT_EQ(f.Paras(), fresh.Paras()) << "step " << step;
  }
  TTextFixture fresh(f.Text());
  EXPECT_EQ(f.Paras(), fresh.Paras());
}

TEST(EditorTextIncremental, AMixedBreakMakesTheTextNotUniformAndTellsTheView) {
  int modeChanges = 0;
  TTextFixture f("a\r\nb\r\n",
                 [&](edtext::TFixedWidthView& V) { V.OnModeChanged = [&](TVQEditorView&) { ++modeChanges; }; });
  ASSERT_TRUE(f.E->LineBreaksUniform);
  const int before = modeChanges;
  f.Buffer->InsertBytesAt("x\r\n", 3, 1);
  EXPECT_TRUE(f.E->LineBreaksUniform);
  f.Buffer->InsertBytesAt("\n", 1, 0);
  EXPECT_FALSE(f.E->LineBreaksUniform);
  EXPECT_EQ(modeChanges, before + 1);
}

TEST(EditorTextChangeBracket, ManyReplacementsRescanOnlyTheParagraphsBetweenTheFirstAndTheLast) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "word word\n";  // 10 bytes a paragraph
  TTextFixture f(text);
  const int64_t rescanned = f.E->ParasRescanned;
  const int scans = f.E->FullScans;
  // 1,000 replacements in paragraphs 2000..2999, each making "word" one byte longer.
  f.E->BeginChange();
  for (int i = 0; i < 1000; ++i) {
    const int64_t at = (2000 + i) * 10 + i;
    f.Buffer->ReplaceWithBytesBetween("words", at, at + 4);
  }
  f.E->EndChange(false, 0);
  EXPECT_EQ(f.E->FullScans, scans);
  EXPECT_LE(f.E->ParasRescanned - rescanned, 1002);
  EXPECT_GE(f.E->ParasRescanned - rescanned, 1000);
  TTextFixture fresh(f.Text());
  EXPECT_EQ(f.Paras(), fresh.Paras());
  EXPECT_EQ(f.E->ChangeFirst, -1);
}

TEST(EditorTextChangeBracket, ALineBreakChangedInsideTheBracketIsJoinedAtItsEnd) {
  TTextFixture f("ab\rcd\nef");
  f.E->BeginChange();
  f.Buffer->InsertBytesAt("\n", 1, 3);  // after the CR: one CR LF break
  f.Buffer->DeleteBetween(6, 7);        // "cd\n" loses its LF
  f.E->EndChange(false, 0);
  EXPECT_EQ(f.Text(), "ab\r\ncdef");
  EXPECT_EQ(f.Paras(), (Entries{{0, 0}, {4, 1}, {8, 0}}));
}

TEST(EditorTextChangeBracket, DeletingEverythingInsideTheBracketResets) {
  TTextFixture f("ab\ncd\nef");
  f.E->BeginChange();
  f.Buffer->DeleteBetween(0, 3);
  f.Buffer->DeleteBetween(0, f.Buffer->Size);
  f.E->EndChange(false, 0);
  EXPECT_EQ(f.Paras(), (Entries{{0, 0}, {0, 0}}));
  EXPECT_EQ(f.E->ActiveCaret().Offset, 0);
}

TEST(EditorTextPages, PageStartsWithAndWithoutWrap) {
  std::string text;
  for (int i = 0; i < 24; ++i) text += "x\n";  // 25 display lines
  TTextFixture f(text);
  std::vector<int64_t> pages;
  f.E->GetPageStarts(pages, nullptr, false);
  EXPECT_EQ(pages, (std::vector<int64_t>{0}));
  f.E->WordWrap = 40;
  f.E->RebuildDisplayLines(false, true, false);
  f.E->VisibleLines[avMain] = 10;
  f.E->GetPageStarts(pages, nullptr, false);
  EXPECT_EQ(pages, (std::vector<int64_t>{0, 10, 20, 25}));
  f.E->GetPageStarts(pages, nullptr, true);
  EXPECT_EQ(pages, (std::vector<int64_t>{0, 10, 20, 25}));
  // A page break starts a new page before the page is full.
  f.Buffer->ReplaceWithBytesBetween("\f", 7, 8);  // line 4 now follows a page break
  f.E->GetPageStarts(pages, nullptr, false);
  EXPECT_EQ(pages, (std::vector<int64_t>{0, 4, 14, 24, 25}));
  // Over a selection from line 12 to inside line 15: lines 12 .. 15.
  TTextSelectionRange sel(f.At(24), f.At(31));
  f.E->GetPageStarts(pages, &sel, false);
  EXPECT_EQ(pages, (std::vector<int64_t>{12, 16}));
}

TEST(EditorTextLoading, AppendedBlocksExtendTheTable) {
  TTextFixture f;
  auto block = [&](std::string_view Bytes) {
    TVQEditorDataPtr d = TVQEditorDataBuffered::CreateFromEncoded(Bytes, dfUtf8);
    f.Buffer->LoadAppendData(d);
  };
  block("ab\r");  // the first block: scanned whole
  EXPECT_EQ(f.Paras(), (Entries{{0, 0}, {3, 3}, {3, 0}}));
  block("\ncd\nef");  // its LF joins the CR at the end of the block before
  EXPECT_EQ(f.Paras(), (Entries{{0, 0}, {4, 1}, {7, 2}, {9, 0}}));
  EXPECT_EQ(f.E->LineCounts[avMain], 4);
}

TEST(EditorTextLayoutChange, ARectangularSelectionThatIsNoLongerAllowedCollapses) {
  TTextFixture f("abcdef\nabcdef");
  TVQEditorText& e = *f.E;
  e.SetSelection(TTextSelectionRange(f.At(1), f.At(11), true));
  ASSERT_TRUE(e.GetSelection().Rectangular);
  f.View.Width = [](char16_t c) { return c == u'i' ? 3 : 10; };  // no longer fixed pitch
  e.BeginLayoutChange();
  e.LayoutChanged();
  e.EndLayoutChange();
  EXPECT_FALSE(e.FixedPitch);
  EXPECT_FALSE(e.GetSelection().Rectangular);
  EXPECT_EQ(e.Selection(avMain).End.Offset, e.Selection(avMain).Start.Offset);
  EXPECT_EQ(e.UpdateLock(), 0);
}

}  // namespace
