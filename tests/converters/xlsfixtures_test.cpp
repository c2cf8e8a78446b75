// Workbooks saved by an office suite and by xlwt (tools/fixtures/make_xls_fixtures.py): every cell value our
// reader finds equals what xlrd, an independent reader, found (the ".values" file beside each workbook), also
// under RC4 with the format's default password and with a user's password; and the Tarvex4XLS program behind
// the conversion client, through tvconvert. The same for XLSX packages written by openpyxl and by the office
// suite (tools/fixtures/make_xlsx_fixtures.py), whose ".values" openpyxl read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DecimalCommaSettings.h"
#include "convert/FileBytes.h"
#include "converters/CellText4.h"
#include "converters/XLSConvert.h"
#include "converters/XLSReadWriteII4.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"

using testsupport::TTempFolder;

namespace {

const std::string kData = std::string(TARVEX_TEST_DATA) + "/xls/";
const std::string kXlsxData = std::string(TARVEX_TEST_DATA) + "/xlsx/";

struct TExpected {
  int Sheet, Row, Col;
  char Kind;
  std::string Value;
};

std::vector<TExpected> ReadValues(const std::string& path) {
  std::ifstream in(path);
  std::vector<TExpected> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream f(line);
    TExpected e{};
    std::string kind;
    f >> e.Sheet >> e.Row >> e.Col >> kind;
    f.get();
    std::getline(f, e.Value);
    e.Kind = kind[0];
    std::string unescaped;
    for (size_t i = 0; i < e.Value.size(); ++i) {
      if (e.Value[i] == '\\' && i + 1 < e.Value.size()) {
        const char n = e.Value[++i];
        unescaped += n == 't' ? '\t' : n == 'n' ? '\n' : n;
      } else {
        unescaped += e.Value[i];
      }
    }
    e.Value = unescaped;
    out.push_back(e);
  }
  return out;
}

// Every cell of the book equals the line of Values for it; a formula cell without a cached value (its text
// empty) has no line.
void ExpectSameValues(TXLSReadWriteII4& book, const std::string& Values) {
  const std::vector<TExpected> want = ReadValues(Values);
  ASSERT_FALSE(want.empty());
  int64_t valueCells = 0;
  for (int i = 0; i < book.Sheets().Count(); ++i) {
    TSheet& sh = *book.Sheets()[i];
    TCellValues& cells = sh.Cells();
    cells.BeginIterate();
    while (TCell* c = cells.GetNext())
      valueCells += c->CellType() != ctBlank && !(c->IsFormula() && sh.GetAsString(c->Col(), c->Row()).empty());
  }
  EXPECT_EQ(valueCells, static_cast<int64_t>(want.size()));
  for (const TExpected& e : want) {
    ASSERT_LT(e.Sheet, book.Sheets().Count());
    TSheet& sh = *book.Sheets()[e.Sheet];
    const std::string where = std::to_string(e.Sheet) + ":" + std::to_string(e.Row) + ":" + std::to_string(e.Col);
    switch (e.Kind) {
      case 'n': EXPECT_EQ(sh.GetAsFloat(e.Col, e.Row), std::strtod(e.Value.c_str(), nullptr)) << where; break;
      case 's': EXPECT_EQ(plat::Utf16ToUtf8(sh.GetAsString(e.Col, e.Row)), e.Value) << where; break;
      case 'b': EXPECT_EQ(sh.GetAsString(e.Col, e.Row), e.Value == "1" ? u"TRUE" : u"FALSE") << where; break;
      case 'e':
        if (e.Value.starts_with("#"))  // the error's text (openpyxl), else its code (xlrd)
          EXPECT_EQ(plat::Utf16ToUtf8(sh.GetAsString(e.Col, e.Row)), e.Value) << where;
        else
          EXPECT_EQ(sh.GetAsString(e.Col, e.Row), CellErrorText(ErrorCodeToCellError(std::atoi(e.Value.c_str()))))
              << where;
        break;
      default: ADD_FAILURE() << "kind " << e.Kind;
    }
  }
}

void ExpectSameValues(const std::string& name, const std::u16string& password = u"") {
  SCOPED_TRACE(name);
  TXLSConvert book;
  book.Password = password;
  TMemoryStream s(filebytes::ReadFile(kData + name + ".xls"));
  book.LoadFromStream(&s);
  ExpectSameValues(book, kData + name + ".values");
}

TEST(XLSFixtures, ValuesMatchAnIndependentReader) {
  ExpectSameValues("calc97");
  ExpectSameValues("xlwt_rk");
  ExpectSameValues("protected97");  // encrypted under the format's default password
  ExpectSameValues("password97", u"tarvex");
}

TEST(XLSFixtures, ReadByName) {
  TXLSReadWriteII4 book;
  book.Filename = plat::FileNameToUnicode(kData + "calc97.xls");
  book.Read();
  EXPECT_EQ(book.OrigVersion(), xvExcel97);
  ASSERT_EQ(book.Sheets().Count(), 3);
  EXPECT_EQ(book.Sheets()[1]->Name(), u"Empty");
  EXPECT_TRUE(book.Sheets()[1]->IsEmpty());
  EXPECT_EQ(book.Sheets()[2]->GetAsString(2, 29), u"row 30");
}

int RunTool(const std::string& command, std::string& out, const TTempFolder& t) {
  const int status = std::system((command + " >'" + t.Bytes("out") + "' 2>'" + t.Bytes("err") + "'").c_str());
  out = filebytes::ReadFile(t.Bytes("out"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(XLSFixtures, Tarvex4XLSThroughTvconvert) {
  TTempFolder t;
  const std::string tool = std::string(TARVEX_BIN_DIR) + "/tvconvert";
  std::string out;
  ASSERT_EQ(RunTool("'" + tool + "' --as xls '" + kData + "calc97.xls'", out, t), 0);
  EXPECT_EQ(out.rfind("Values\r\n\tA\tB\tC\tD\tE\tF\r\n 1\tLatin text\tΕλληνικά\tКириллица\t漢字かな\tעברית\t\r\n", 0),
            0u)
      << out.substr(0, 200);
  // The empty sheet stands by its name alone.
  EXPECT_NE(out.find("\r\n21\t\t\t\t\t\tfar cell\fEmpty\fFormulas\r\n"), std::string::npos);
  EXPECT_NE(out.find("\r\n30\t30\t60\trow 30\t"), std::string::npos);
  EXPECT_NE(out.find("\trow 1\t465\r\n 2\t2\t4\trow 2\tMIXED CASE\r\n"), std::string::npos);
  ASSERT_EQ(RunTool("'" + tool + "' --as xls --headers '" + kData + "calc97.xls'", out, t), 0);
  EXPECT_EQ(out.rfind("0\t\n3\tA\n", 0), 0u) << out;
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + kData + "password97.xls'", out, t), 3);
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + kData + "protected97.xls'", out, t), 0);
  // A workbook whose load raises: the client names the damage the reader found (the converter did not crash).
  std::string damaged = filebytes::ReadFile(kData + "calc97.xls");
  damaged.resize(damaged.size() / 2);
  filebytes::WriteFile(t.Bytes("damaged.xls"), damaged);
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + t.Bytes("damaged.xls") + "'", out, t), 2);
  EXPECT_EQ(filebytes::ReadFile(t.Bytes("err")),
            "The workbook cannot be read: The compound file is damaged: a sector number of the directory lies outside "
            "the file\n");
  filebytes::WriteFile(t.Bytes("tiny.xls"), "abc");
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + t.Bytes("tiny.xls") + "'", out, t), 1);
}

// --- XLSX packages -------------------------------------------------------------------------------------------

TEST(XLSXFixtures, ValuesMatchWhatOpenpyxlReads) {
  for (const std::string name : {"openpyxl", "calc"}) {
    SCOPED_TRACE(name);
    TXLSReadWriteII4 book;
    TMemoryStream s(filebytes::ReadFile(kXlsxData + name + ".xlsx"));
    book.LoadFromStreamXML(&s);
    ExpectSameValues(book, kXlsxData + name + ".values");
  }
}

TEST(XLSXFixtures, SheetsFormatsAndDecimalComma) {
  TXLSReadWriteII4 book;
  TMemoryStream s(filebytes::ReadFile(kXlsxData + "openpyxl.xlsx"));
  book.LoadFromStreamXML(&s);
  ASSERT_EQ(book.Sheets().Count(), 5);
  EXPECT_EQ(book.Sheets()[2]->Name(), u"Empty");
  EXPECT_TRUE(book.Sheets()[2]->IsEmpty());
  EXPECT_EQ(book.Sheets()[3]->Name(), u"Hidden");
  TSheet& data = *book.Sheets()[0];
  EXPECT_EQ(data.GetAsFmtString(0, 2), u"2024-01-02");
  EXPECT_EQ(data.GetAsFmtString(1, 2), u"1,234.50");
  EXPECT_EQ(data.GetAsFmtString(2, 2), u"25%");
  // A formula written without a cached value: an empty result, the load goes on (the row after it is read).
  EXPECT_TRUE(data.GetCell(0, 4)->IsFormula());
  EXPECT_EQ(data.GetAsFmtString(0, 4), u"");
  TSheet& dim = *book.Sheets()[4];
  EXPECT_EQ(dim.FirstCol(), 1u);
  EXPECT_EQ(dim.FirstRow(), 2u);
  // Numbers are read without the locale and shown with the settings' separators.
  book.Formats().SetFormatSettings(&DecimalComma());
  EXPECT_EQ(data.GetAsFmtString(1, 1), u"-3,25");
  EXPECT_EQ(data.GetAsFmtString(2, 1), u"1500");
  EXPECT_EQ(data.GetAsFmtString(1, 2), u"1.234,50");
}

TEST(XLSXFixtures, Tarvex4XLSThroughTvconvert) {
  TTempFolder t;
  const std::string tool = std::string(TARVEX_BIN_DIR) + "/tvconvert";
  std::string out;
  ASSERT_EQ(RunTool("'" + tool + "' --as xls '" + kXlsxData + "calc.xlsx'", out, t), 0);
  EXPECT_EQ(out.rfind("Values\r\n\tA\tB\tC\r\n 1\tLatin text\tКириллица\tbold plain\r\n", 0), 0u) << out.substr(0, 200);
  EXPECT_NE(out.find("\fFormulas\r\n"), std::string::npos);  // the empty sheet left out
  EXPECT_NE(out.find("\r\n20\t20\t40\trow 20"), std::string::npos);
  ASSERT_EQ(RunTool("'" + tool + "' --as xls '" + kXlsxData + "openpyxl.xlsx'", out, t), 0);
  EXPECT_NE(out.find("\tafter the formula"), std::string::npos) << out;
  EXPECT_NE(out.find("hidden text"), std::string::npos);
  EXPECT_NE(out.find("only B3"), std::string::npos);
  ASSERT_EQ(RunTool("'" + tool + "' --as xls --headers '" + kXlsxData + "openpyxl.xlsx'", out, t), 0);
  EXPECT_FALSE(out.empty());
}

}  // namespace
