// Workbooks saved by an office suite and by xlwt (tools/fixtures/make_xls_fixtures.py): every cell value our
// reader finds equals what xlrd, an independent reader, found (the ".values" file beside each workbook), also
// under RC4 with the format's default password and with a user's password; and the Tarvex4XLS program behind
// the conversion client, through tvconvert.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/FileBytes.h"
#include "converters/CellText4.h"
#include "converters/XLSConvert.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

using testsupport::TTempFolder;

namespace {

const std::string kData = std::string(TARVEX_TEST_DATA) + "/xls/";

struct TExpected {
  int Sheet, Row, Col;
  char Kind;
  std::string Value;
};

std::vector<TExpected> ReadValues(const std::string& name) {
  std::ifstream in(kData + name + ".values");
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

void ExpectSameValues(const std::string& name, const std::u16string& password = u"") {
  SCOPED_TRACE(name);
  TXLSConvert book;
  book.Password = password;
  TMemoryStream s(filebytes::ReadFile(kData + name + ".xls"));
  book.LoadFromStream(&s);
  const std::vector<TExpected> want = ReadValues(name);
  ASSERT_FALSE(want.empty());
  int64_t valueCells = 0;
  for (int i = 0; i < book.Sheets().Count(); ++i) {
    TCellValues& cells = book.Sheets()[i]->Cells();
    cells.BeginIterate();
    while (TCell* c = cells.GetNext()) valueCells += c->CellType() != ctBlank;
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
        EXPECT_EQ(sh.GetAsString(e.Col, e.Row), CellErrorText(ErrorCodeToCellError(std::atoi(e.Value.c_str()))))
            << where;
        break;
      default: ADD_FAILURE() << "kind " << e.Kind;
    }
  }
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
  EXPECT_NE(out.find("\r\n21\t\t\t\t\t\tfar cell\fFormulas\r\n"), std::string::npos);  // the empty sheet left out
  EXPECT_NE(out.find("\r\n30\t30\t60\trow 30\t"), std::string::npos);
  EXPECT_NE(out.find("\trow 1\t465\r\n 2\t2\t4\trow 2\tMIXED CASE\r\n"), std::string::npos);
  ASSERT_EQ(RunTool("'" + tool + "' --as xls --headers '" + kData + "calc97.xls'", out, t), 0);
  EXPECT_EQ(out.rfind("0\t\n3\tA\n", 0), 0u) << out;
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + kData + "password97.xls'", out, t), 3);
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + kData + "protected97.xls'", out, t), 0);
  // A workbook whose load raises: the converter crashes and the client says so.
  std::string damaged = filebytes::ReadFile(kData + "calc97.xls");
  damaged.resize(damaged.size() / 2);
  filebytes::WriteFile(t.Bytes("damaged.xls"), damaged);
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + t.Bytes("damaged.xls") + "'", out, t), 2);
  EXPECT_EQ(filebytes::ReadFile(t.Bytes("err")), "Converter process crashed.\n");
  filebytes::WriteFile(t.Bytes("tiny.xls"), "abc");
  EXPECT_EQ(RunTool("'" + tool + "' --as xls '" + t.Bytes("tiny.xls") + "'", out, t), 1);
}

}  // namespace
