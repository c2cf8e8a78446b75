// The paragraph table a text's writer records: appended in parts of any size, or taking over stretches of
// another recorded text, it equals a scan of the whole finished text; an editor given it shows a large text with
// complete tables and no worker, and its tables equal a scan of the same text.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/VQEditorLineBreaks.h"
#include "editor/editortext_fixture.h"

namespace {

using TTable = std::vector<std::pair<int64_t, int>>;

// A plain scan of UTF-16 units, written out case by case: the table an editor would find (entries after every
// break, a CR LF as one break, the end entry).
TTable ReferenceTable(const std::u16string& T) {
  TTable r{{0, 0}};
  for (size_t i = 0; i < T.size(); ++i) {
    const auto end = static_cast<int64_t>(2 * (i + 1));
    switch (T[i]) {
      case u'\r':
        if (i + 1 < T.size() && T[i + 1] == u'\n') {
          r.emplace_back(end + 2, 1);
          ++i;
        } else {
          r.emplace_back(end, 3);
        }
        break;
      case u'\n': r.emplace_back(end, 2); break;
      case u'\f': r.emplace_back(end, 4); break;
      case u'\u0085': r.emplace_back(end, 5); break;
      case u'\u2028': r.emplace_back(end, 6); break;
      case u'\u2029': r.emplace_back(end, 7); break;
      default: break;
    }
  }
  r.emplace_back(static_cast<int64_t>(2 * T.size()), 0);
  return r;
}

TTable Recorded(const TVQEditorLineStarts& S) {
  TVQEditorLineBreakArray t(S.TableSize());
  S.TableInto(t.data());
  TTable r;
  for (const TVQEditorLineBreak& e : t) r.emplace_back(e.Start, static_cast<int>(e.Kind));
  return r;
}

std::array<int64_t, 4> ReferenceCounts(const TTable& T) {
  std::array<int64_t, 4> c{};
  for (const auto& e : T)
    if (e.second >= 1 && e.second <= 3) ++c[static_cast<size_t>(e.second)];
  return c;
}

const uint8_t* Bytes(const std::u16string& T, size_t From = 0) {
  return reinterpret_cast<const uint8_t*>(T.data() + From);
}

// Text rich in CRs and LFs next to each other, with every other break kind and a VT (not a break).
std::u16string RandomText(std::mt19937& Rng, size_t N) {
  static const char16_t kUnits[] = {u'a',  u'b',      u'\r',     u'\r',     u'\n',     u'\n',    u'\f',
                                    u'\v', u'\u0085', u'\u2028', u'\u2029', u'\u2027', u'\u00e9'};
  std::u16string t;
  for (size_t i = 0; i < N; ++i) t += kUnits[Rng() % std::size(kUnits)];
  return t;
}

TEST(EditorLineStarts, AppendedInPartsOfAnySizeEqualsAScanOfTheWholeText) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const std::u16string t = RandomText(rng, rng() % 300);
    TVQEditorLineStarts s;
    for (size_t at = 0; at < t.size();) {
      const size_t n = std::min<size_t>(t.size() - at, rng() % 7);
      s.Append(Bytes(t, at), 2 * n);
      at += n;
    }
    const TTable want = ReferenceTable(t);
    ASSERT_EQ(Recorded(s), want) << round;
    EXPECT_EQ(s.Counts(), ReferenceCounts(want)) << round;
  }
}

TEST(EditorLineStarts, StretchesTakenOverFromAnotherTextEqualAScanOfTheWholeText) {
  // A text made as a rebuild makes it: stretches of a recorded source (cut anywhere, so also between a CR and
  // its LF) alternating with new bits of text, which may end in a CR that the stretch after them begins with an LF for.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const std::u16string source = RandomText(rng, 1 + rng() % 400);
    TVQEditorLineStarts src;
    src.Append(Bytes(source), 2 * source.size());
    std::u16string made;
    TVQEditorLineStarts s;
    while (made.size() < 600) {
      if (rng() % 3 == 0) {
        const std::u16string bit = RandomText(rng, rng() % 4);
        s.Append(Bytes(bit), 2 * bit.size());
        made += bit;
        continue;
      }
      const size_t from = rng() % source.size(), n = rng() % (source.size() - from + 1);
      s.AppendFrom(src, static_cast<int64_t>(2 * from), Bytes(source, from), 2 * n);
      made += source.substr(from, n);
    }
    const TTable want = ReferenceTable(made);
    ASSERT_EQ(Recorded(s), want) << round;
    EXPECT_EQ(s.Counts(), ReferenceCounts(want)) << round;
  }
}

// A UTF-16 LE buffer of Paras lines of LF or CR LF breaks, and its recorded table.
struct TRecordedText {
  std::u16string Units;
  std::shared_ptr<TVQEditorLineStarts> Starts = std::make_shared<TVQEditorLineStarts>();
  std::unique_ptr<TVQEditorData> Buffer;
  explicit TRecordedText(int Paras) {
    for (int p = 0; p < Paras; ++p) {
      Units += u"line " + std::u16string(static_cast<size_t>(p % 37), u'x');
      Units += p % 4 == 0 ? u"\r\n" : u"\n";
    }
    Starts->Append(Bytes(Units), 2 * Units.size());
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(
        std::string_view(reinterpret_cast<const char*>(Units.data()), 2 * Units.size()), dfUtf16LE);
  }
};

TEST(EditorLineStarts, AnEditorGivenTheTableShowsABigTextAtOnceWithTheTablesOfAScan) {
  TRecordedText text(20000);
  ASSERT_GT(text.Buffer->Size, TVQEditorText::kBackgroundScanAbove);
  // The editor copies the recorded entries, or takes the table made in its own form whole.
  for (const auto& [wrap, made] : {std::pair{0, false}, {30, false}, {0, true}, {30, true}}) {
    SCOPED_TRACE(testing::Message() << "wrap " << wrap << (made ? ", made" : ""));
    edtext::TTextFixture f;
    f.E->SetWordWrap(wrap, 0);
    f.E->KnownParasFor = text.Buffer.get();
    f.E->KnownParas = text.Starts;
    if (made) text.Starts->MakeTable(5);
    const int scans = f.E->FullScans;
    f.E->SetData(text.Buffer.get());
    EXPECT_EQ(f.E->FullScans, scans);
    EXPECT_EQ(text.Starts->TakeTable(), nullptr);  // taken, or never made
    EXPECT_TRUE(f.E->ParaScanComplete);
    if (wrap == 0) {
      // Nothing is left for a worker: the last line is known at once.
      EXPECT_EQ(f.E->LayoutThread, nullptr);
      EXPECT_EQ(f.E->ParaCount(), 20001);
      EXPECT_EQ(f.E->LineCounts[avMain], f.E->ParaTableCount);
    }
    f.E->SetCaretOffset(text.Buffer->Size / 2);
    const int caretLine = f.E->ActiveCaret().Line;
    f.E->LockScannedTo(f.E->DataSize());
    f.E->Unlock();
    f.E->LockParasTo(INT_MAX);
    f.E->Unlock();
    ASSERT_TRUE(f.E->TablesComplete());
    const auto paras = f.Paras();
    std::vector<int64_t> lines;
    for (int i = 0; i < f.E->LineCounts[avMain]; ++i) lines.push_back(f.E->LineEntry(avMain, i).Start);
    const uint8_t style = f.E->LineBreakStyle;
    const bool uniform = f.E->LineBreaksUniform;
    // The same text scanned.
    f.E->KnownParas.reset();
    f.E->StopLayoutThread(false);
    f.E->RescanLineBreaks(false);
    if (f.E->WordWrapActive()) f.E->RebuildDisplayLines(false, true, true);
    EXPECT_EQ(paras, f.Paras());
    std::vector<int64_t> scanned;
    for (int i = 0; i < f.E->LineCounts[avMain]; ++i) scanned.push_back(f.E->LineEntry(avMain, i).Start);
    EXPECT_EQ(lines, scanned);
    EXPECT_EQ(style, f.E->LineBreakStyle);
    EXPECT_EQ(uniform, f.E->LineBreaksUniform);
    EXPECT_EQ(f.E->LineOfOffset(avMain, text.Buffer->Size / 2), caretLine);
    f.E->SetData(nullptr);
  }
}

TEST(EditorLineStarts, AMadeTableGoesToItsFirstTakerAndAnAppendDropsIt) {
  TRecordedText text(3000);
  edtext::TTextFixture f;
  // Shows Buffer with the recorded table; the number of scans of the text that took.
  const auto show = [&](TVQEditorData* Buffer) {
    f.E->SetData(nullptr);
    f.E->KnownParasFor = Buffer;
    f.E->KnownParas = text.Starts;
    const int scans = f.E->FullScans;
    f.E->SetData(Buffer);
    return f.E->FullScans - scans;
  };
  // Shown again (a change of layout), the text's entries are copied into the table the editor took: the entries
  // the writer keeps are not that table, which the editor writes into as it lets the text go.
  text.Starts->MakeTable(3);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(show(text.Buffer.get()), 0) << round;
    EXPECT_EQ(text.Starts->TakeTable(), nullptr) << round;
    EXPECT_EQ(f.Paras(), ReferenceTable(text.Units)) << round;
  }
  // A table made before the writer appended more would lack the new lines (it has room enough for them).
  const std::u16string more = u"one\ntwo\r";
  text.Starts->MakeTable(8);
  text.Starts->Append(Bytes(more), 2 * more.size());
  text.Units += more;
  const auto longer = TVQEditorDataBuffered::CreateFromEncoded(
      std::string_view(reinterpret_cast<const char*>(text.Units.data()), 2 * text.Units.size()), dfUtf16LE);
  EXPECT_EQ(show(longer.get()), 0);
  EXPECT_EQ(f.Paras(), ReferenceTable(text.Units));
  f.E->SetData(nullptr);
}

TEST(EditorLineStarts, ATableOfAnotherTextOrSizeIsNotTaken) {
  TRecordedText text(20000), other(100);
  const struct {
    const char* What;
    const TVQEditorData* For;
    std::shared_ptr<TVQEditorLineStarts> Starts;
  } cases[] = {{"another text", other.Buffer.get(), text.Starts}, {"another size", text.Buffer.get(), other.Starts}};
  edtext::TTextFixture f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    f.E->KnownParasFor = c.For;
    f.E->KnownParas = c.Starts;
    const int scans = f.E->FullScans;
    f.E->SetData(text.Buffer.get());
    EXPECT_EQ(f.E->FullScans, scans + 1);
    EXPECT_EQ(f.E->ParaCount(), 20001);
    f.E->SetData(nullptr);
  }
}

}  // namespace
