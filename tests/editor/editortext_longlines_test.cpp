// Positions on long lines: a walk along a long line starts from walk states remembered along it, which edits cut
// back. Every answer must equal the one a walk from the line start gives: an editor that received the same edits
// answers each query with its remembered states dropped first, and a fresh editor over the final text answers
// the same. The texts mix proportional widths, tabs, combining marks and pairs beyond U+FFFF.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editortext_fixture.h"

namespace editortext_longlines_test {

using namespace edtext;

namespace {

std::unique_ptr<TVQEditorData> Text(std::string_view S) { return TVQEditorDataBuffered::CreateFromEncoded(S, dfUtf8); }

const std::string kMark = "\xCC\x81";          // U+0301, combining acute accent
const std::string kPair = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
const std::string kNeedle = "needle";

// Bytes of pieces drawn at random: words of narrow and wide letters, tabs, letters with marks, pairs, needles;
// with Breaks a CR LF after about every Breaks bytes.
std::string Mixed(size_t Bytes, uint32_t Seed, size_t Breaks = 0) {
  static const std::string kPieces[] = {
      "mim ", "iii ", "word ", "\t", "e" + kMark + " ", kPair, kNeedle + " ", "x" + kMark + kMark, "ab "};
  std::mt19937 rng(Seed);
  std::string s;
  size_t lineStart = 0;
  while (s.size() < Bytes) {
    s += kPieces[rng() % std::size(kPieces)];
    if (Breaks > 0 && s.size() - lineStart >= Breaks) {
      s += "\r\n";
      lineStart = s.size();
    }
  }
  return s;
}

// The offsets a check asks about: a spread over the text, and the places that matter around lines, breaks,
// marks and pairs (between a letter and its mark, inside a pair, between CR and LF).
std::vector<int64_t> Samples(TTextFixture& F) {
  const std::string t = F.Text();
  const auto n = static_cast<int64_t>(t.size());
  std::vector<int64_t> r;
  for (int64_t p = 0; p <= n; p += 4001) r.push_back(p);
  r.push_back(n);
  r.push_back(n - 1);
  for (const std::string& s : {kMark, kPair, std::string("\r\n"), std::string("\t")})
    for (size_t p = t.find(s), k = 0; p != std::string::npos && k < 3; p = t.find(s, p + 15000), ++k)
      for (int64_t d : {0, 1, 2}) r.push_back(static_cast<int64_t>(p) + d);
  TVQEditorText& e = *F.E;
  for (int line = 0; line + 1 < e.LineCount(avMain) && line < 12; ++line) {
    const int64_t end = e.LineTextEnd(avMain, line);
    for (int64_t p : {static_cast<int64_t>(e.LineEntry(avMain, line).Start), end - 1, end}) r.push_back(p);
  }
  for (int64_t& p : r) p = std::clamp<int64_t>(p, 0, n);
  return r;
}

// The answers of every placing query at the sample offsets: by offset (line and column), the caret's cell,
// by x, by column (beyond the end too), and column spans. Cold: the remembered states are dropped before each.
std::vector<int64_t> Answers(TTextFixture& F, const std::vector<int64_t>& Offsets, bool Cold) {
  TVQEditorText& e = *F.E;
  auto cold = [&] {
    if (Cold) e.DropAnchors();
  };
  const int left0 = e.Views[avMain]->TextRect.left() + e.LeftMargin;
  std::vector<int64_t> r;
  for (const int64_t p : Offsets) {
    cold();
    TTextCaretPos c = CaretAt(e, p);
    r.insert(r.end(), {c.Offset, c.Line, c.Column});
    cold();
    QRect cell;
    bool rtl = false;
    e.PointFromPos(c, avMain, cell, rtl);
    const int x = cell.left() - left0 + e.ScrollX[avMain];
    r.insert(r.end(), {x, cell.width()});
    for (const int dx : {3, 40}) {
      cold();
      std::unique_ptr<TTextCaretPos> at;
      e.CaretAtX(at, avMain, true, false, c.Line, x + dx);
      r.insert(r.end(), {at->Offset, at->Column, at->VirtualSpace, at->DesiredColumn});
    }
    for (const bool beforeTab : {false, true}) {
      cold();
      TTextCaretPos m = c;
      e.MoveCaretToColumn(m, c.Column + 2, false, false, avMain, beforeTab, true, true);
      r.insert(r.end(), {m.Offset, m.Column, m.VirtualSpace});
    }
    cold();
    int before = 0, count = 0;
    int64_t from = 0, to = 0;
    e.ColumnRangeToOffsets(c.Line, std::max(0, c.Column - 3), c.Column + 5, before, count, to, from, avMain);
    r.insert(r.end(), {before, count, from, to});
  }
  return r;
}

// Two editors over the same text and settings: Warm keeps what its walks remember, Cold answers from the line
// starts. Edits go to both.
struct TPair {
  TPair(const std::string& Bytes, const std::function<void(TVQEditorText&)>& Setup)
      : Warm(Bytes, Widths), Cold(Bytes, Widths) {
    for (TTextFixture* f : {&Warm, &Cold}) {
      Setup(*f->E);
      f->E->LayoutChanged();
      f->E->LockLinesTo(INT_MAX, avMain);
      f->E->Unlock();
    }
  }
  static void Widths(TFixedWidthView& V) {
    V.Width = [](char16_t c) { return c == u'i' ? 4 : c == u'm' ? 16 : 10; };
  }
  // Both answer alike at the samples (or only at Near and the text's end); the warm editor's own kept positions
  // are where the cold one places their offsets.
  void Check(const char* Stage, const std::vector<int64_t>& Near = {}) {
    SCOPED_TRACE(Stage);
    ASSERT_EQ(Warm.Text(), Cold.Text());
    const TTextCaretPos& caret = Warm.E->Caret(avMain);
    const TTextSelectionRange& search = *Warm.E->SearchRange;
    std::vector<int64_t> offsets = Near.empty() ? Samples(Warm) : Near;
    offsets.insert(offsets.end(), {caret.Offset, search.Start.Offset, search.End.Offset, Warm.E->DataSize()});
    const std::vector<int64_t> warm = Answers(Warm, offsets, false), cold = Answers(Cold, offsets, true);
    ASSERT_EQ(warm.size(), cold.size());
    for (size_t i = 0; i < warm.size(); ++i) ASSERT_EQ(warm[i], cold[i]) << "answer " << i;
    Cold.E->DropAnchors();
    const TTextCaretPos placed = CaretAt(*Cold.E, caret.Offset);
    EXPECT_EQ(caret.Line, placed.Line);
    EXPECT_EQ(caret.Column, placed.Column);
  }
  // Replace-all in both editors: Find by Replacement from From on, at most Limit times, in one bracket (with a
  // search range each replacement updates the tables and places the kept positions at once).
  void ReplaceAll(const std::string& Find, const std::string& Replacement, size_t From = 0, int Limit = INT_MAX) {
    const std::string t = Warm.Text();
    auto text = Text(Replacement);
    for (TTextFixture* f : {&Warm, &Cold}) {
      f->E->BeginReplaceAll(false, false);
      int64_t delta = 0;
      int n = 0;
      for (size_t p = t.find(Find, From); p != std::string::npos && n < Limit; p = t.find(Find, p + Find.size()), ++n) {
        int64_t a = static_cast<int64_t>(p) + delta, b = a + static_cast<int64_t>(Find.size());
        f->E->ReplaceRange(a, b, -1, nullptr, true, text.get());
        delta += static_cast<int64_t>(Replacement.size()) - static_cast<int64_t>(Find.size());
      }
      f->E->EndReplaceAll();
    }
  }
  // One replacement outside a bracket, in both editors.
  void Replace(int64_t From, int64_t To, const std::string& By) {
    auto text = Text(By);
    for (TTextFixture* f : {&Warm, &Cold}) {
      int64_t a = From, b = To;
      f->E->ReplaceRange(a, b, -1, nullptr, true, By.empty() ? nullptr : text.get());
    }
  }

  TTextFixture Warm, Cold;
};

TEST(EditorTextLongLines, PlacingAfterManyReplacementsMatchesWalksFromTheLineStarts) {
  struct Case {
    const char* Name;
    size_t Breaks;
    std::function<void(TVQEditorText&)> Setup;
  };
  const Case cases[] = {
      {"one line, proportional", 0, [](TVQEditorText&) {}},
      {"wrapped at 20,000 columns with an indent", 0,
       [](TVQEditorText& E) {
         E.WordWrap = 20000;
         E.WordWrapIndent = 2;
       }},
      {"CR LF lines of 20,000 bytes, tab stops", 20000,
       [](TVQEditorText& E) {
         E.TabStops = {3, 7, 20};
         E.LastTabStop = 20;
         E.TabSize = 4;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPair p(Mixed(45000, 7, c.Breaks), c.Setup);
    for (TTextFixture* f : {&p.Warm, &p.Cold}) f->E->SetCaretOffset(40000);
    p.Check("before any edit");
    p.ReplaceAll(kNeedle, "pin");
    p.Check("after replace-all in place");
    // With a search range around the middle each replacement places the kept positions at once; the answers
    // between them use what the walks remembered before the edit.
    for (TTextFixture* f : {&p.Warm, &p.Cold}) {
      f->E->SelectOffsets(false, 15000, 30000);
      f->E->SelectionToSearchRange();
      f->E->SetCaretOffset(40000);
    }
    for (int64_t at : {31000, 22000, 2500, 42000}) {
      p.Replace(at, at + 3, "\t" + kMark + "wide" + kPair);
      p.Check("after a single replacement", {at - 1, at, at + 1, at + 11, at + 2000});
      // One of the same length that moves the columns and pixels after it.
      const auto word = static_cast<int64_t>(p.Warm.Text().find("word ", static_cast<size_t>(at)));
      if (word < 0) continue;
      p.Replace(word, word + 4, "\tm\ti");
      p.Check("after a replacement of the same length", {word - 1, word, word + 2, word + 4, word + 5000});
    }
    p.ReplaceAll("pin", "needle", 15000, 60);
    p.Check("after replace-all in the search range");
    for (TTextFixture* f : {&p.Warm, &p.Cold}) {
      f->Undo.Undo();
      f->Undo.Undo();
    }
    p.Check("after undoing");
    // A fresh editor over the final text answers alike: the tables followed the edits.
    TPair fresh(p.Warm.Text(), c.Setup);
    const std::vector<int64_t> offsets = Samples(p.Warm);
    EXPECT_EQ(Answers(p.Warm, offsets, false), Answers(fresh.Cold, offsets, true));
  }
}

TEST(EditorTextLongLines, EditsRightAtRememberedStatesCutThemBack) {
  // States are remembered about every 2048 bytes, before a character that starts a cluster. Marks inserted right
  // at such a place join the character before it; a pair split by the walk would not be a place to start from.
  TPair p(Mixed(40000, 11), [](TVQEditorText&) {});
  p.Check("remembered along the line");
  for (int64_t k = 1; k * 2048 < 36000; k += 2) {
    const std::string t = p.Warm.Text();
    int64_t at = k * 2048;
    while (at < static_cast<int64_t>(t.size()) && (static_cast<uint8_t>(t[static_cast<size_t>(at)]) & 0xC0) == 0x80)
      ++at;  // a character's first byte
    p.Replace(at, at, k % 4 == 1 ? kMark : kPair + kMark);
    const std::vector<int64_t> near{at - 1, at, at + 1, at + 2, at + 5, static_cast<int64_t>(t.size())};
    ASSERT_EQ(Answers(p.Warm, near, false), Answers(p.Cold, near, true)) << "edit at " << at;
  }
  p.Check("after the edits");
}

TEST(EditorTextLongLines, ChangedMetricsAndTabsForgetTheRememberedStates) {
  TPair p(Mixed(30000, 3), [](TVQEditorText&) {});
  p.Check("remembered");
  // Another tab size and explicit stops, set directly: the walks see the change at once.
  for (TTextFixture* f : {&p.Warm, &p.Cold}) {
    f->E->TabSize = 3;
    f->E->TabStops = {5};
    f->E->LastTabStop = 5;
  }
  p.Check("new tab stops");
  // New widths come with a layout change.
  for (TTextFixture* f : {&p.Warm, &p.Cold}) {
    f->View.Width = [](char16_t c) { return c == u'a' ? 7 : c == u'i' ? 5 : 11; };
    f->E->LayoutChanged();
  }
  p.Check("new widths");
}

TEST(EditorTextLongLines, ColumnsOfALongLineCountUnitsTabsAndMarks) {
  // Fixed pitch (every character 10 pixels), tabs every 4 columns: a column is one per UTF-16 unit, a mark takes
  // none, a tab goes to the next multiple of 4. Counted here independently at the ends of lines, right before
  // and after a CR LF, around marks and pairs.
  const std::string text = Mixed(60000, 5, 25000);
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  e.TabSize = 4;
  e.LayoutChanged();
  ASSERT_TRUE(e.FixedPitch);
  // The column at each byte offset that starts a character or a break, counted along the text.
  std::vector<int> columnAt(text.size() + 1, -1);
  int column = 0;
  for (size_t i = 0; i < text.size();) {
    columnAt[i] = column;
    const auto b = static_cast<uint8_t>(text[i]);
    if (text.compare(i, 2, "\r\n") == 0) {
      columnAt[i + 1] = column;
      column = 0;
      i += 2;
    } else if (text.compare(i, kMark.size(), kMark) == 0) {
      i += kMark.size();
    } else if (b == '\t') {
      column = (column / 4 + 1) * 4;
      ++i;
    } else {
      column += b >= 0xF0 ? 2 : 1;
      i += b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    }
  }
  columnAt[text.size()] = column;
  std::vector<int64_t> offsets;
  for (int line = 0; line + 1 < e.LineCount(avMain); ++line) {
    const int64_t end = e.LineTextEnd(avMain, line);
    offsets.insert(offsets.end(), {end, end - 1, end + 1, e.LineEntry(avMain, line).Start + 1});
  }
  for (const std::string& s : {kMark, kPair, std::string("\t")})
    for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 9973)) {
      offsets.push_back(static_cast<int64_t>(p));
      offsets.push_back(static_cast<int64_t>(p + s.size()));
    }
  // Far offsets first, so that nearer ones start from what those walks remembered.
  std::sort(offsets.rbegin(), offsets.rend());
  int checked = 0;
  for (const int64_t p : offsets) {
    if (p < 0 || p > static_cast<int64_t>(text.size()) || columnAt[static_cast<size_t>(p)] < 0) continue;
    // Between a letter and its mark the caret counts the letter.
    const TTextCaretPos c = f.At(p);
    EXPECT_EQ(c.Column, columnAt[static_cast<size_t>(p)]) << "offset " << p;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace

}  // namespace editortext_longlines_test
