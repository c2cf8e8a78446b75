// Sheets and the cell store: the reader entry points, format inheritance on replacement, the lookup cache,
// iteration order across blocks, dimension scans, cells beyond the store's range, names, the value accessors
// and formula results, and the shared string table seen through cells.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "converters/XLSSheet4.h"
#include "model/TarvexWords.h"

namespace sheet_test {

namespace {

// The parts of a workbook the sheets use, destroyed in the right order (sheets first).
struct Book {
  // Members are built in this order and destroyed in reverse. The sheets are given the string
  // table, the formats and the limits, so these three must be declared above them.
  TSST2 sst;
  TCellFormats formats;
  TXLSLimits limits = TXLSLimits::ForVersion(xvExcel97);
  TSheets sheets{sst, formats, limits};
  // One sheet is added at once because S() takes element 0 without checking that it exists.
  Book() { sheets.Add(); }
  TSheet& S() { return *sheets[0]; }
};

// Only EXLSError is turned into text; any other exception passes through and fails the test. The
// fixed text for "nothing thrown" makes a missing error show up as a plain mismatch.
std::u16string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EXLSError& e) {
    return e.Message();
  }
  return u"(no error)";
}

// Restarts the store's single cursor and runs it to the end, so a GetNext after this call returns
// null until BeginIterate is called again.
std::vector<std::pair<int, int>> Visit(TCellStorage& store) {
  std::vector<std::pair<int, int>> out;
  store.BeginIterate();
  while (TCell* c = store.GetNext()) out.emplace_back(c->Row(), c->Col());
  return out;
}

TEST(CellStore, IterationRunsByRowThenColumnAcrossBlocks) {
  Book b;
  // The pairs are {row, column} while the write calls take the column first. They are written out
  // of order on purpose: (2, 128) goes in before (2, 127) but must come out after it.
  const std::pair<int, int> cells[] = {{1048575, 0}, {1, 0}, {0, 5}, {2, 128}, {2, 127}, {0, 16383}, {1024, 3}};
  for (auto [row, col] : cells) b.S().IntWriteNumber(col, row, 0, 1);
  std::vector<std::pair<int, int>> want = {{0, 5}, {0, 16383}, {1, 0}, {2, 127}, {2, 128}, {1024, 3}, {1048575, 0}};
  EXPECT_EQ(Visit(b.S().Cells()), want);
  EXPECT_EQ(b.S().Cells().GetNext(), nullptr);  // the cursor stays at the end
  EXPECT_EQ(b.S().Cells().CellCount(), 7);
}

TEST(CellStore, SecondWriteKeepsTheFirstCellsFormat) {
  Book b;
  b.S().IntWriteNumber(0, 0, 16, 40000);  // format 16 names number format 42
  b.S().IntWriteNumber(0, 0, 0, 2);
  TCell* c = b.S().GetCell(0, 0);
  // The second write passed format 0, yet the cell keeps 16 from the first one; only the value
  // changes, from 40000 to 2.
  EXPECT_EQ(c->FormatIndex(), 16);
  EXPECT_EQ(b.S().GetAsFloat(0, 0), 2);
  // Any kind replaces any kind, still with the first format.
  b.S().IntWriteSSTString(0, 0, 3, u"text");
  EXPECT_EQ(b.S().GetCellType(0, 0), ctString);
  EXPECT_EQ(b.S().GetCell(0, 0)->FormatIndex(), 16);
  // A format index past the list is format 15.
  b.S().IntWriteBlank(1, 0, 500);
  EXPECT_EQ(b.S().GetCell(1, 0)->FormatIndex(), 15);
}

TEST(CellStore, LookupCacheNeverHoldsARemovedCell) {
  Book b;
  TCellValues& store = b.S().Cells();
  b.S().IntWriteNumber(3, 4, 0, 7);
  TCell* c = store.GetCell(3, 4);
  // Asking twice must give the same object. These lookups also give the cache a chance to hold the
  // cell just before it is removed.
  EXPECT_EQ(store.GetCell(3, 4), c);
  store.Delete(3, 4);
  EXPECT_EQ(store.GetCell(3, 4), nullptr);
  b.S().IntWriteNumber(3, 4, 0, 8);
  // SetNil hands the cell to the caller instead of destroying it. The cell is still alive during
  // the next lookup, so a null answer means that the store has really forgotten it.
  std::unique_ptr<TCell> taken = store.SetNil(3, 4);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(store.GetCell(3, 4), nullptr);
  EXPECT_EQ(store.SetNil(3, 4), nullptr);
  store.Delete(9, 9);            // nothing there: nothing happens
  store.Delete(70000, 2000000);  // nor outside the store
  EXPECT_EQ(store.GetCell(-1, 0), nullptr);
  store.Clear();
  EXPECT_EQ(store.GetCell(3, 4), nullptr);
  // A cell made for (0, 0) but stored at (5, 5) is found there only.
  store.SetCell(5, 5, std::make_unique<TBlankCell>(0, 0, &b.formats, 0));
  // The order of these three lookups matters. The cell carries row 0 and column 0 itself, so once
  // (5, 5) has been found, a cache that compared the cell's own position would wrongly return it
  // for (0, 0).
  EXPECT_EQ(store.GetCell(0, 0), nullptr);
  EXPECT_NE(store.GetCell(5, 5), nullptr);
  EXPECT_EQ(store.GetCell(0, 0), nullptr);
}

TEST(CellStore, BlankCellsMakeASheetNonEmpty) {
  Book b;
  EXPECT_TRUE(b.S().IsEmpty());
  b.S().IntWriteBlank(2, 2, 0);
  EXPECT_FALSE(b.S().IsEmpty());
  b.S().Cells().Delete(2, 2);
  EXPECT_TRUE(b.S().IsEmpty());  // the blocks stay, the cells are gone
}

TEST(CellStore, RunsOfBlankCells) {
  Book b;
  // Blanks at columns 126, 127 and 128, followed by a number at 129 in the same row and another
  // blank at the start of row 1.
  for (int col = 0; col < 3; ++col) b.S().IntWriteBlank(126 + col, 0, 0);  // across a block seam
  b.S().IntWriteNumber(129, 0, 0, 1);
  b.S().IntWriteBlank(0, 1, 0);
  TCellValues& store = b.S().Cells();
  store.BeginIterate();
  // GetNext takes the first blank, and GetNextMULBLANK then moves on only while the next cell is a
  // blank in the same row. When it returns null it has consumed nothing: the number at 129 is
  // still delivered by the following GetNext.
  EXPECT_EQ(store.GetNext()->Col(), 126);
  EXPECT_EQ(store.GetNextMULBLANK()->Col(), 127);
  EXPECT_EQ(store.GetNextMULBLANK()->Col(), 128);
  EXPECT_EQ(store.GetNextMULBLANK(), nullptr);  // a number ends the run
  EXPECT_EQ(store.GetNext()->Col(), 129);
  // The next cell is blank, but it lies in row 1, so the run is over all the same.
  EXPECT_EQ(store.GetNextMULBLANK(), nullptr);  // the end of the row
  EXPECT_EQ(store.GetNext()->Row(), 1);
}

TEST(CellStore, DimensionScans) {
  Book b;
  TCellValues& store = b.S().Cells();
  store.CalcDimensions();
  // An empty store gives four zeros, the same answer as a store with one cell at (0, 0). The
  // dimensions alone cannot tell the two apart.
  EXPECT_EQ(std::vector<int>({store.FirstCol(), store.FirstRow(), store.LastCol(), store.LastRow()}),
            std::vector<int>({0, 0, 0, 0}));
  b.S().IntWriteNumber(2, 3, 0, 1);
  b.S().IntWriteNumber(5, 7, 0, 1);
  b.S().IntWriteBlank(10, 20, 0);
  b.S().IntWriteBlank(1, 1, 0);
  store.CalcDimensions();
  // Blanks count here, so the blank at column 1, row 1 and the one at column 10, row 20 set the
  // corners. Without them only the numbers at (2, 3) and (5, 7) remain, which is the result of
  // CalcDimensionsEx below.
  EXPECT_EQ(std::vector<int>({store.FirstCol(), store.FirstRow(), store.LastCol(), store.LastRow()}),
            std::vector<int>({1, 1, 10, 20}));
  store.CalcDimensionsEx();  // blank cells do not count
  EXPECT_EQ(std::vector<int>({store.FirstCol(), store.FirstRow(), store.LastCol(), store.LastRow()}),
            std::vector<int>({2, 3, 5, 7}));
  b.S().CalcDimensionsEx();
  EXPECT_EQ(b.S().LastRow(), 7u);
  // The record holds the last row plus one: row 7 is stored as 8.
  EXPECT_EQ(b.S().FDimensionsRecord.LastRowPlus1, 8u);
}

TEST(CellStore, CellsBeyondTheStoreAreDroppedAndCountedAtEveryEntryPoint) {
  Book b;
  TSheet& s = b.S();
  const uint8_t tokens[] = {0x1E, 0x01, 0x00};
  // Each way of writing a cell is wrapped to take only a column and a row, so one loop can try
  // them all. A new entry point of TSheet has to be added here to be covered.
  const std::vector<std::function<void(int, int)>> entries = {
      [&](int c, int r) { s.IntWriteBlank(c, r, 0); },
      [&](int c, int r) { s.IntWriteBoolean(c, r, 0, true); },
      [&](int c, int r) { s.IntWriteError(c, r, 0, errNA); },
      [&](int c, int r) { s.IntWriteNumber(c, r, 0, 1); },
      [&](int c, int r) { s.IntWriteSSTStringIndex(c, r, 0, 0); },
      [&](int c, int r) { s.IntWriteSSTString(c, r, 0, u"x"); },
      [&](int c, int r) {
        s.IntWriteSSTRichString(c, r, 0, u"x", {{0, 1}});
      },
      [&](int c, int r) { s.WriteRawNumFormula(c, r, 0, tokens, 3, 3, 1); },
      [&](int c, int r) { s.WriteRawStrFormula(c, r, 0, tokens, 3, 3, u"x"); },
      [&](int c, int r) { s.WriteRawBoolFormula(c, r, 0, tokens, 3, 3, true); },
      [&](int c, int r) { s.WriteRawErrFormula(c, r, 0, tokens, 3, 3, 0x07); },
      [&](int c, int r) { s.WriteRawNumArrayFormula(c, r, 0, tokens, 3, 3, 1, tokens, 3, false); },
      [&](int c, int r) { s.WriteRawStrArrayFormula(c, r, 0, tokens, 3, 3, u"x", tokens, 3, true); },
      [&](int c, int r) { s.WriteRawEx7NumFormula(c, r, 0, u"A1", 1, 0, -1); },
      [&](int c, int r) { s.WriteRawEx7StrFormula(c, r, 0, u"A1", u"x", 0, -1); },
      [&](int c, int r) { s.WriteRawEx7BoolFormula(c, r, 0, u"A1", true, 0, -1); },
      [&](int c, int r) { s.WriteRawEx7ErrFormula(c, r, 0, u"A1", errRef, 0, -1); },
      [&](int c, int r) { s.SetAsBlank(c, r); },
      [&](int c, int r) { s.SetAsBoolean(c, r, true); },
      [&](int c, int r) { s.SetAsFloat(c, r, 1); },
      [&](int c, int r) { s.SetAsString(c, r, u"x"); },
  };
  // A99999999 of an XLSX file, one column past XFD, and negative positions.
  const std::pair<int, int> outside[] = {{0, 99999998}, {16384, 0}, {-1, 0}, {0, -1}, {65535, 1048576}};
  // The 21 entry points meet five positions each, so the count ends at 105. It is compared after
  // every single call, which means that one call may neither miss a cell nor count it twice.
  int64_t dropped = 0;
  for (const auto& entry : entries) {
    for (auto [col, row] : outside) {
      entry(col, row);
      EXPECT_EQ(s.DroppedCells(), ++dropped);
    }
  }
  EXPECT_TRUE(s.IsEmpty());
  // The string writers must check the position before they touch the table; otherwise a dropped
  // cell would leave an entry behind that nothing releases.
  EXPECT_EQ(b.sst.Count(), 0);  // no string was kept for a dropped cell
  EXPECT_EQ(b.sheets.DroppedCells(), dropped);
  // The edges themselves are stored.
  s.IntWriteNumber(16383, 1048575, 0, 1);
  EXPECT_EQ(s.GetAsFloat(16383, 1048575), 1);
}

TEST(CellStore, SharedFormulasGoToTheirHandler) {
  // The bare store cannot let a shared formula go.
  struct Store : TCellStorage {};
  // Declared before the store because the cell made below is given a pointer to it, and locals are
  // destroyed in reverse order.
  TCellFormats formats;
  Store bare;
  auto shared = std::make_unique<TNumberFormulaCell>(0, 0, &formats, 0);
  // Any index other than kNotShared marks the formula as shared.
  shared->FSharedIndex = 3;
  bare.SetCell(0, 0, std::move(shared));
  EXPECT_EQ(MessageOf([&] { bare.Delete(0, 0); }), u"Can not delete shared formula");
  // The refused deletion leaves the cell where it was.
  EXPECT_NE(bare.GetCell(0, 0), nullptr);
  // SetNil does not refuse a shared formula. The returned pointer is dropped at once, which
  // destroys the cell and leaves the store empty before it goes out of scope.
  bare.SetNil(0, 0);

  Book b;
  std::vector<int> told;
  // The handler belongs to the workbook's list of cell stores, not to one sheet. It is told both
  // when a shared formula is overwritten (column 4) and when it is deleted (column 5), and it can
  // still read the cell at that moment.
  b.sheets.CellValuesList().FDeleteSharedFormulaEvent = [&](TCellValues&, TCell* c) { told.push_back(c->Col()); };
  b.S().WriteRawEx7NumFormula(4, 0, 0, u"B1*2", 2, 0, 7);
  b.S().IntWriteNumber(4, 0, 0, 5);  // replaces the shared formula
  b.S().WriteRawEx7NumFormula(5, 0, 0, u"C1*2", 2, 0, 7);
  b.S().Cells().Delete(5, 0);
  EXPECT_EQ(told, std::vector<int>({4, 5}));
}

TEST(Sheet, EntryPointsAndAccessors) {
  Book b;
  TSheet& s = b.S();
  s.IntWriteBoolean(0, 0, 0, true);
  s.IntWriteError(1, 0, 0, errDiv0);
  EXPECT_EQ(MessageOf([&] { s.IntWriteError(2, 0, 0, errError); }), u"Invalid cell error value");
  // The value is checked before anything is stored, so the refused write leaves no cell behind.
  EXPECT_EQ(s.GetCell(2, 0), nullptr);
  EXPECT_TRUE(s.GetAsBoolean(0, 0));
  EXPECT_EQ(s.GetAsError(1, 0), errDiv0);
  // The typed getters throw the same message for a cell of another kind and for no cell at all.
  // GetCellType and GetAsFloat below do not throw: they answer ctNoCell and 0.
  EXPECT_EQ(MessageOf([&] { s.GetAsBoolean(1, 0); }), u"Cell is missing/is of wrong type");
  EXPECT_EQ(MessageOf([&] { s.GetAsError(9, 9); }), u"Cell is missing/is of wrong type");
  EXPECT_EQ(s.GetCellType(9, 9), ctNoCell);
  // The cell kinds and an action's context kinds share the "ct" prefix and both start at 0: one file sees both.
  static_assert(ctNoCell == 0 && ctNone == 0);
  EXPECT_EQ(s.GetAsFloat(0, 0), 0);

  const uint8_t tokens[] = {0x1E, 0x2A, 0x00, 0x99};
  // The file's error code is translated: 0x2A becomes errNA, while 0x2B has no match and becomes
  // errError. A formula result may hold errError, although IntWriteError refuses it for a plain
  // cell.
  s.WriteRawErrFormula(0, 1, 0, tokens, 4, 3, 0x2A);
  s.WriteRawErrFormula(1, 1, 0, tokens, 4, 3, 0x2B);
  EXPECT_EQ(static_cast<TErrorFormulaCell*>(s.GetCell(0, 1))->FErrorValue, errNA);
  EXPECT_EQ(static_cast<TErrorFormulaCell*>(s.GetCell(1, 1))->FErrorValue, errError);
  auto* f = static_cast<TErrorFormulaCell*>(s.GetCell(0, 1));
  // Four bytes are passed with a formula size of 3. All four are kept, and the size is stored
  // separately, so FPTGS can be longer than FFmlaSize.
  EXPECT_EQ(f->FPTGS, std::vector<uint8_t>(tokens, tokens + 4));
  EXPECT_EQ(f->FFmlaSize, 3);
  EXPECT_FALSE(f->FIsEx12);
  EXPECT_EQ(f->FSharedIndex, TFormulaCell::kNotShared);

  s.WriteRawEx7StrFormula(2, 1, 0, u"A1&\"\u00E9\"", u"r\u00E9sultat", 1 << foCA, 0x12345);
  auto* x = static_cast<TStringFormulaCell*>(s.GetCell(2, 1));
  EXPECT_TRUE(x->FIsEx12);
  EXPECT_EQ(x->FormulaText(), u"A1&\"\u00E9\"");
  // Only the low 16 bits of the shared index are kept: 0x12345 becomes 0x2345.
  EXPECT_EQ(x->FSharedIndex, 0x2345);
  EXPECT_EQ(x->FStringValue, u"r\u00E9sultat");

  s.WriteRawNumArrayFormula(3, 1, 0, tokens, 4, 3, 6.5, tokens, 4, true);
  auto* a = static_cast<TNumberArrayFormulaCell*>(s.GetCell(3, 1));
  EXPECT_EQ(s.GetAsFloat(3, 1), 6.5);
  EXPECT_EQ(a->FArraySize(), 4);
  EXPECT_TRUE(a->FIsChild);

  // A copy is the same kind, position, value and format.
  std::unique_ptr<TCell> copy = a->MakeCopy();
  EXPECT_EQ(copy->CellType(), ctNumberArrayFormula);
  EXPECT_EQ(static_cast<TNumberArrayFormulaCell&>(*copy).FNumberValue, 6.5);
  EXPECT_EQ(copy->FormatIndex(), a->FormatIndex());

  // One call on the store marks the formula cells it holds; the two checked here are of different
  // kinds.
  b.S().Cells().Calculated(true);
  EXPECT_TRUE(a->FCalculated);
  EXPECT_TRUE(x->FCalculated);
}

TEST(Sheet, SettersUseThePositionsFormatAndTellTheListener) {
  Book b;
  TSheet& s = b.S();
  std::vector<std::pair<int, int>> told;
  s.FInvalidCellEvent = [&](int c, int r) { told.emplace_back(c, r); };
  // A column's format goes before the row's, unless it is 15. So (2, 5) gets 17 although row 5 has
  // 18, (3, 6) falls through to 19, (4, 5) has no column format and gets 18, and (0, 0) has
  // neither and gets 15.
  s.SetColumnFormat(2, 17);
  s.SetRowFormat(5, 18);
  s.SetColumnFormat(3, 15);  // format 15 on the column: the row decides
  s.SetRowFormat(6, 19);
  s.SetAsFloat(2, 5, 1);
  s.SetAsBoolean(3, 6, true);
  s.SetAsBlank(0, 0);
  s.SetAsString(4, 5, u"x");
  EXPECT_EQ(s.GetCell(2, 5)->FormatIndex(), 17);
  EXPECT_EQ(s.GetCell(3, 6)->FormatIndex(), 19);
  EXPECT_EQ(s.GetCell(0, 0)->FormatIndex(), 15);
  EXPECT_EQ(s.GetCell(4, 5)->FormatIndex(), 18);
  // Four setters ran but only three positions were reported: SetAsString does not tell the
  // listener.
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{2, 5}, {3, 6}, {0, 0}}));
}

TEST(Sheet, FormulaResults) {
  Book b;
  TSheet& s = b.S();
  const uint8_t tokens[] = {1, 2, 3};
  s.WriteRawStrFormula(0, 0, 18, tokens, 3, 3, u"old");
  s.SetFormulaNumValue(0, 0, 4.5);  // another kind: replaced, same tokens and format
  // A result of another kind replaces the cell object, so pointers from before the call must be
  // fetched again. The tokens and format 18 move to the new cell.
  auto* n = static_cast<TNumberFormulaCell*>(s.GetCell(0, 0));
  EXPECT_EQ(n->CellType(), ctNumberFormula);
  EXPECT_EQ(n->FNumberValue, 4.5);
  EXPECT_EQ(n->FPTGS, std::vector<uint8_t>(tokens, tokens + 3));
  EXPECT_EQ(n->FormatIndex(), 18);
  s.SetFormulaNumValue(0, 0, 5);  // the matching kind just takes the value
  EXPECT_EQ(s.GetCell(0, 0), n);
  // The kind changes from number to string here, so n must not be used from this line on.
  s.SetFormulaStrValue(0, 0, u"s");
  EXPECT_EQ(static_cast<TStringFormulaCell*>(s.GetCell(0, 0))->FStringValue, u"s");
  s.SetFormulaBoolValue(0, 0, true);
  s.SetFormulaErrValue(0, 0, errRef);
  EXPECT_EQ(static_cast<TErrorFormulaCell*>(s.GetCell(0, 0))->FErrorValue, errRef);

  s.IntWriteNumber(1, 0, 0, 1);
  // The cell at (1, 0) is a plain number, not a formula. The boolean and numeric setters name the
  // kind they expected, while the string and error setters call the formula missing.
  EXPECT_EQ(MessageOf([&] { s.SetFormulaBoolValue(1, 0, true); }), u"Formula cell is not boolean");
  EXPECT_EQ(MessageOf([&] { s.SetFormulaNumValue(1, 0, 1); }), u"Formula cell is not numeric");
  EXPECT_EQ(MessageOf([&] { s.SetFormulaStrValue(1, 0, u""); }), u"Formula cell is missing");
  EXPECT_EQ(MessageOf([&] { s.SetFormulaErrValue(1, 0, errNA); }), u"Formula cell is missing");
  EXPECT_EQ(MessageOf([&] { s.SetFormulaNumValue(7, 7, 1); }), u"Formula cell is missing");
}

TEST(Sheet, AfterFileReadTakesTheDimensionsOfBiffFiles) {
  struct Case {
    const char* name;
    TDimensionsRecord record;
    TExcelVersion version;
    uint32_t lastRow, lastCol, firstRow, firstCol;
  };
  // The record lists first row, last row + 1, first column, last column + 1. So {2, 10, 1, 4}
  // gives last row 9, last column 3, first row 2 and first column 1. A last row with the top bit
  // set counts as negative and gives 0.
  const Case cases[] = {
      // Without a DIMENSIONS record the dimensions stay 0 (the converter takes its extent from the cells).
      {"no record", {}, xvExcel97, 0, 0, 0, 0},
      {"record", {2, 10, 1, 4, 0}, xvExcel97, 9, 3, 2, 1},
      {"last row + 1 negative", {0, 0x80000000u, 0, 4, 0}, xvExcel97, 0, 3, 0, 0},
      {"BIFF5", {0, 300, 0, 256, 0}, xvExcel50, 299, 255, 0, 0},
      {"XLSX keeps its own", {0, 10, 0, 4, 0}, xvExcel2007, 55, 66, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    // A cell far outside the recorded ranges: none of the expected values comes from it, so the
    // dimensions are not computed from the cells.
    b.S().IntWriteNumber(40, 40, 0, 1);
    b.S().FDimensionsRecord = c.record;
    b.S().SetLastRow(55);
    b.S().SetLastCol(66);
    // Assigned once more so that AfterFileRead sees exactly this case's record, whatever the two
    // setters above did to it.
    b.S().FDimensionsRecord = c.record;
    b.S().AfterFileRead(c.version);
    EXPECT_EQ(b.S().LastRow(), c.lastRow);
    EXPECT_EQ(b.S().LastCol(), c.lastCol);
    EXPECT_EQ(b.S().FirstRow(), c.firstRow);
    EXPECT_EQ(b.S().FirstCol(), c.firstCol);
  }
}

TEST(Sheet, StringCellsThroughALoad) {
  Book b;
  std::string body;
  // Builds one string as the table stores it: a 16-bit length with the low byte first, a zero
  // option byte for 8-bit characters, then the text. It fits only short texts, since the high
  // length byte is fixed at zero.
  auto narrow = [](const std::string& s) { return std::string{static_cast<char>(s.size()), '\0', '\0'} + s; };
  // The explicit length of 8 is needed: from the bare literal, std::string would stop at the first
  // zero byte. The header gives 3 uses and 2 distinct strings, and two strings follow.
  body = std::string("\3\0\0\0\2\0\0\0", 8) + narrow("same") + narrow("other");
  TXLSMemoryRecordSource src(body);
  b.sheets.ReadSST(src, static_cast<uint32_t>(body.size()));
  b.S().IntWriteSSTStringIndex(0, 0, 0, 0);
  b.S().IntWriteSSTStringIndex(1, 0, 0, 0);
  b.S().IntWriteSSTStringIndex(2, 0, 0, 1);
  b.S().IntWriteSSTStringIndex(3, 0, 0, 99);   // outside the table: an empty text
  b.S().IntWriteSSTString(4, 0, 0, u"other");  // by value: shares the table's entry
  b.S().IntWriteNumber(2, 0, 0, 1);            // replaces a text cell during the load
  b.S().IntWriteSSTStringIndex(5, 0, 0, 1);    // the entry is still there
  b.S().AfterFileRead(xvExcel97);
  // The index list lives only for the load. After AfterFileRead the cells reach their texts
  // through their own pointers.
  EXPECT_EQ(b.sst.IndexCount(), 0);
  auto text = [&](int col) { return static_cast<TStringCell*>(b.S().GetCell(col, 0))->Text(); };
  EXPECT_EQ(text(0), u"same");
  EXPECT_EQ(text(1), u"same");
  EXPECT_EQ(text(3), u"");
  EXPECT_EQ(text(4), u"other");
  EXPECT_EQ(text(5), u"other");
  EXPECT_EQ(static_cast<TStringCell*>(b.S().GetCell(0, 0))->Value(),
            static_cast<TStringCell*>(b.S().GetCell(1, 0))->Value());
  // Clearing the cells gives every reference back: entries without a cell are freed.
  TXLSString* other = static_cast<TStringCell*>(b.S().GetCell(4, 0))->Value();
  // The cells in columns 4 and 5 hold it. The one in column 2 gave its reference back when a
  // number replaced it. The two deletions below bring the count to zero, and the pointer must not
  // be used after them.
  EXPECT_EQ(other->RefCount, 2);
  b.S().Cells().Delete(4, 0);
  b.S().Cells().Delete(5, 0);
  EXPECT_EQ(b.sst.Count(), 2);  // "other" went; "same" and "" stay
}

TEST(Sheets, NamesAndTheSheetList) {
  Book b;
  TSheets& sheets = b.sheets;
  EXPECT_EQ(sheets[0]->Name(), u"Sheet1");
  sheets[0]->SetName(u"Data");
  TSheet* second = sheets.Add();
  EXPECT_EQ(second->Name(), u"Sheet2");
  sheets[0]->SetName(u"DATA");  // the same name in upper case: accepted, nothing changes
  EXPECT_EQ(sheets[0]->Name(), u"Data");
  // Names are compared without regard to case, and a refused name leaves the sheet's old one in
  // place.
  EXPECT_EQ(MessageOf([&] { second->SetName(u"data"); }), u"Sheet name \"data\" allready exists");
  EXPECT_EQ(second->Name(), u"Sheet2");
  second->SetName(u"\u00DCbersicht");
  EXPECT_EQ(sheets.SheetByName(u"\u00FCBERSICHT"), second);
  EXPECT_EQ(sheets.SheetByName(u"data"), sheets[0]);
  EXPECT_EQ(sheets.SheetByName(u"none"), nullptr);
  EXPECT_EQ(sheets.SheetNames().Get(0), u"Data");
  EXPECT_EQ(sheets.SheetNames().Get(1), u"\u00DCbersicht");

  int index, c1, r1, c2, r2;
  // Columns and rows count from 0, so B3 is column 1, row 2, and a single cell fills both corners
  // alike. Without a sheet name, as in A1:C4 below, the index is -1.
  EXPECT_TRUE(sheets.SplitSheetCellRef(u"\u00FCbersicht!B3", index, c1, r1, c2, r2));
  EXPECT_EQ(std::vector<int>({index, c1, r1, c2, r2}), std::vector<int>({1, 1, 2, 1, 2}));
  EXPECT_TRUE(sheets.SplitSheetCellRef(u"A1:C4", index, c1, r1, c2, r2));
  EXPECT_EQ(std::vector<int>({index, c1, r1, c2, r2}), std::vector<int>({-1, 0, 0, 2, 3}));
  EXPECT_FALSE(sheets.SplitSheetCellRef(u"Nope!A1", index, c1, r1, c2, r2));
  // IW is the 257th column (9 * 26 + 23), index 256, one past the last column of the Excel 97
  // limits that Book passes in. The cell store itself accepts far higher columns.
  EXPECT_FALSE(sheets.SplitSheetCellRef(u"Data!IW1", index, c1, r1, c2, r2));  // beyond the BIFF limits

  // Inserting at the front moves the others up, and both their Index and the list of names must
  // follow.
  TSheet* first = sheets.Insert(0);
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(sheets[1]->Index(), 1);
  EXPECT_EQ(sheets.SheetNames().Get(1), u"Data");
  sheets.Delete(0);
  sheets.Delete(0);
  sheets.Delete(0);  // the only sheet: a new empty worksheet takes its place
  ASSERT_EQ(sheets.Count(), 1);
  EXPECT_EQ(sheets[0]->FWorksheetType, wtSheet);
  EXPECT_TRUE(sheets[0]->IsEmpty());
  // Sheet1, Sheet2 and the inserted sheet were created before it, so this is the fourth. Deleting
  // sheets does not free their numbers.
  EXPECT_EQ(sheets[0]->Name(), u"Sheet4");  // numbered by the sheets created before it
  EXPECT_EQ(sheets.CellValuesList().Count(), 1);
}

TEST(Sheets, ClearEmptiesCellsStringsAndSheets) {
  Book b;
  b.S().IntWriteSSTString(0, 0, 0, u"a");
  b.sheets.Add(wtExcel4Macro)->IntWriteSSTString(0, 0, 0, u"b");
  b.sheets.Clear();
  // Clear leaves one sheet behind, so S() still has an element 0 to return.
  EXPECT_EQ(b.sheets.Count(), 1);
  // Both sheets, the macro sheet included, put their text in the same table, and both references
  // are given back.
  EXPECT_EQ(b.sst.Count(), 0);
  EXPECT_TRUE(b.S().IsEmpty());
  EXPECT_EQ(b.sheets.SheetNames().Count(), 1);
}

TEST(Sheet, OptionsAndClearData) {
  Book b;
  TSheet& s = b.S();
  EXPECT_EQ(s.FWindow2Flags, 0x04B6);
  s.SetOptions(soGridlines | soShowZeros);
  // Leaving one option out clears just its bit: 0x04B6 without 0x0004 is 0x04B2. The other bits of
  // the word stay as they were.
  EXPECT_EQ(s.FWindow2Flags, 0x04B2);
  EXPECT_EQ(s.Options(), soGridlines | soShowZeros);
  s.FTabColor = 3;
  s.IntWriteNumber(0, 0, 0, 1);
  s.SetLastRow(9);
  s.ClearData();
  // ClearData puts back the default tab colour and window flags as well as removing the cells and
  // resetting the last row.
  EXPECT_EQ(s.FTabColor, 64);
  EXPECT_EQ(s.FWindow2Flags, 0x04B6);
  EXPECT_EQ(s.LastRow(), 0u);
  EXPECT_TRUE(s.IsEmpty());
}

}  // namespace

}  // namespace sheet_test
