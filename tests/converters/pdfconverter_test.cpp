// The PDF converter: poppler's text of PDF files the test writes (several pages; Latin, Greek, Cyrillic, CJK and
// a character beyond the BMP), compared with pdftotext after white space is normalised; damaged, foreign and
// encrypted files; the real Tarvex4PDF behind the client; and tvconvert's exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PdfFixture.h"
#include "convert/FileBytes.h"
#include "convert/TarvexConvertPipeCommon.h"
#include "convert/TarvexConvertPrefs.h"
#include "convert/TarvexConverterPipe.h"
#include "converters/ConvertPDF.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"

namespace pdfconverter_test {

using testsupport::TTempFolder;

using filebytes::ReadFile;
using filebytes::WriteFile;

namespace {

// Runs of white space (form feeds included) become one blank; none at either end.
std::string Normalise(const std::string& text) {
  // A white-space character only marks a blank as pending; it is written when the next visible
  // character arrives. Trailing blanks are therefore never written, and the test on an empty
  // result drops leading ones. "\n a \f b " gives "a b".
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The shell's own lookup decides: "command -v" exits with 0 only when it finds the name. The
// redirections keep the path it prints out of the test log.
bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line (test-made names only); its exit code, standard output and standard error.
int RunShell(const std::string& command, std::string& out, std::string& err, const TTempFolder& temp) {
  // Every call writes to the same two files, so out and err hold the output of the latest command
  // only. Single quotes keep blanks in the folder's path from splitting the command line.
  const std::string o = temp.Bytes("stdout"), e = temp.Bytes("stderr");
  const int status = std::system((command + " >'" + o + "' 2>'" + e + "'").c_str());
  out = ReadFile(o);
  err = ReadFile(e);
  // A shell that did not exit normally gives -1, which matches none of the exit codes the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Three pages of two lines each, which is why the tests expect two form feeds. The emoji takes two
// UTF-16 units, so it also checks that surrogate pairs become one UTF-8 character.
const std::vector<pdffixture::TPage> kPages = {
    {u"Hello world, plain Latin text.", u"Second line: 12345."},
    {u"Ελληνικά: γειά σου κόσμε", u"Русский: привет, мир"},
    {u"日本語のテキスト", u"中文文本 and 😀 beyond the BMP"},
};

// Each line is followed by a blank, and Normalise removes the last one. Line ends, page ends and
// plain blanks thus compare alike, and only the characters and their order count.
std::string ExpectedNormalised() {
  std::string all;
  for (const auto& page : kPages)
    for (const auto& line : page) all += plat::Utf16ToUtf8(line) + " ";
  return Normalise(all);
}

class PdfConverter : public ::testing::Test {
 protected:
  // googletest makes a new fixture object for each test, so doc.pdf is written afresh before each
  // body runs.
  void SetUp() override { WriteFile(temp_.Path() / "doc.pdf", pdffixture::MakePdf(kPages)); }
  std::u16string Name(const std::string& leaf) { return temp_.Name(leaf); }
  TTempFolder temp_;
};

TEST_F(PdfConverter, PagesInEveryScriptSeparatedByFormFeeds) {
  ASSERT_EQ(convertPDF(Name("doc.pdf"), Name("doc.txt")), TPDFResult::Converted);
  const std::string text = ReadFile(temp_.Path() / "doc.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << "one form feed between pages, none after the last";
  EXPECT_NE(text.back(), '\f');
  EXPECT_EQ(Normalise(text), ExpectedNormalised());
  // Each page's text lies between its form feeds.
  const size_t ff = text.find('\f');
  // "Second line" belongs to page one and "Ελληνικά" opens page two. Looking for both before the
  // first form feed shows that page one is complete and that page two has not leaked into it.
  EXPECT_NE(text.substr(0, ff).find("Second line"), std::string::npos);
  EXPECT_EQ(text.substr(0, ff).find("Ελληνικά"), std::string::npos);
}

TEST_F(PdfConverter, SameTextAsPdftotext) {
  if (!HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  ASSERT_EQ(convertPDF(Name("doc.pdf"), Name("doc.txt")), TPDFResult::Converted);
  std::string out, err;
  // The "-" sends pdftotext's result to standard output, where RunShell picks it up. The two
  // programs may lay out white space differently, hence the normalised comparison.
  ASSERT_EQ(RunShell("pdftotext -enc UTF-8 '" + temp_.Bytes("doc.pdf") + "' -", out, err, temp_), 0) << err;
  EXPECT_EQ(Normalise(ReadFile(temp_.Path() / "doc.txt")), Normalise(out));
}

TEST_F(PdfConverter, DamagedForeignAndLockedFiles) {
  const std::string whole = ReadFile(temp_.Path() / "doc.pdf");
  // Forty bytes keep the start of the file but lose its end, where a PDF has its cross-reference
  // table and trailer.
  WriteFile(temp_.Path() / "cut.pdf", whole.substr(0, 40));
  WriteFile(temp_.Path() / "text.pdf", "This is plain text, not a PDF.\n");
  WriteFile(temp_.Path() / "empty.pdf", "");
  EXPECT_EQ(convertPDF(Name("cut.pdf"), Name("o.txt")), TPDFResult::Failed);
  EXPECT_EQ(convertPDF(Name("text.pdf"), Name("o.txt")), TPDFResult::Failed);
  EXPECT_EQ(convertPDF(Name("empty.pdf"), Name("o.txt")), TPDFResult::Failed);
  EXPECT_EQ(convertPDF(Name("missing.pdf"), Name("o.txt")), TPDFResult::Failed);
  // Here the source is good and the target's folder does not exist: output that cannot be written
  // is reported as Failed too.
  EXPECT_EQ(convertPDF(Name("doc.pdf"), Name("no folder/o.txt")), TPDFResult::Failed);
  // Cut anywhere, the file gives text or fails, and never brings the converter down.
  for (size_t cut = 100; cut < whole.size(); cut += whole.size() / 7) {
    // The step is a seventh of the size, so a file of 700 bytes would be cut at 100, 200 and so on
    // up to 600. Either result is accepted, because what can be recovered depends on where the cut
    // falls.
    WriteFile(temp_.Path() / "cut.pdf", whole.substr(0, cut));
    const TPDFResult r = convertPDF(Name("cut.pdf"), Name("o.txt"));
    EXPECT_TRUE(r == TPDFResult::Converted || r == TPDFResult::Failed) << cut;
  }
  // GTEST_SKIP returns from the test, so the checks that need no qpdf must stand above it.
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  std::string out, err;
  // The arguments are the user password, the owner password and the key length. With a user
  // password set, the file cannot be opened without one, which must give Locked and not Failed.
  ASSERT_EQ(
      RunShell("qpdf --encrypt user owner 256 -- '" + temp_.Bytes("doc.pdf") + "' '" + temp_.Bytes("locked.pdf") + "'",
               out, err, temp_),
      0)
      << err;
  EXPECT_EQ(convertPDF(Name("locked.pdf"), Name("o.txt")), TPDFResult::Locked);
  // Encrypted with an owner password only: anyone may read it.
  ASSERT_EQ(
      RunShell("qpdf --encrypt '' owner 256 -- '" + temp_.Bytes("doc.pdf") + "' '" + temp_.Bytes("open.pdf") + "'", out,
               err, temp_),
      0)
      << err;
  ASSERT_EQ(convertPDF(Name("open.pdf"), Name("o.txt")), TPDFResult::Converted);
  EXPECT_EQ(Normalise(ReadFile(temp_.Path() / "o.txt")), ExpectedNormalised());
}

TEST_F(PdfConverter, RealProgramBehindTheClient) {
  WriteFile(temp_.Path() / "bad1.pdf", "not a pdf");
  WriteFile(temp_.Path() / "bad2.pdf", ReadFile(temp_.Path() / "doc.pdf").substr(0, 40));
  TTarvexConverterPipe pipe(kConverterKindPDF);
  pipe.ProgramFolder = plat::FileNameToUnicode(TARVEX_BIN_DIR);
  ASSERT_TRUE(pipe.Convert(Name("doc.pdf"), Name("doc.txt"), u""));
  EXPECT_EQ(Normalise(ReadFile(temp_.Path() / "doc.txt")), ExpectedNormalised());
  // Read after a successful conversion, when the program is running. The later comparisons with
  // this value show that an error reply does not make the client start another process.
  const pid_t pid = pipe.ProcessId();
  // Two failing files in a row: two replies from the same process.
  for (const char* bad : {"bad1.pdf", "bad2.pdf"}) {
    SCOPED_TRACE(bad);
    try {
      pipe.Convert(Name(bad), Name("o.txt"), u"");
      // Reached only when Convert returns without throwing. ADD_FAILURE does not end the test, so
      // the second file is tried as well.
      ADD_FAILURE() << "converted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"PDF conversion error");
    }
  }
  EXPECT_EQ(pipe.ProcessId(), pid);
  EXPECT_TRUE(pipe.Convert(Name("doc.pdf"), Name("doc2.txt"), u""));
  EXPECT_EQ(pipe.ProcessId(), pid);
}

TEST_F(PdfConverter, TvconvertExitCodes) {
  const std::string tool = std::string(TARVEX_BIN_DIR) + "/tvconvert";
  // Two pages without any lines: a valid PDF with no text, which tvconvert tells apart from a
  // damaged one by exit code 1 and empty output.
  WriteFile(temp_.Path() / "blank.pdf", pdffixture::MakePdf({{}, {}}));
  WriteFile(temp_.Path() / "bad.pdf", "not a pdf");
  std::string out, err;
  // The codes checked in this test are 0 for text, 1 for a file without text, 2 for a failed
  // conversion or an unknown kind, and 3 for a file that needs a password.
  EXPECT_EQ(RunShell("'" + tool + "' --as pdf '" + temp_.Bytes("doc.pdf") + "'", out, err, temp_), 0) << err;
  EXPECT_EQ(Normalise(out), ExpectedNormalised());
  EXPECT_EQ(RunShell("'" + tool + "' --as pdf '" + temp_.Bytes("blank.pdf") + "'", out, err, temp_), 1) << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(RunShell("'" + tool + "' --as pdf '" + temp_.Bytes("bad.pdf") + "'", out, err, temp_), 2);
  EXPECT_EQ(err, "PDF conversion error\n");
  EXPECT_EQ(RunShell("'" + tool + "' --as nothing '" + temp_.Bytes("doc.pdf") + "'", out, err, temp_), 2);
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  ASSERT_EQ(
      RunShell("qpdf --encrypt user owner 256 -- '" + temp_.Bytes("doc.pdf") + "' '" + temp_.Bytes("locked.pdf") + "'",
               out, err, temp_),
      0);
  EXPECT_EQ(RunShell("'" + tool + "' --as pdf '" + temp_.Bytes("locked.pdf") + "'", out, err, temp_), 3);
  EXPECT_EQ(err, "This file is password-protected.  Tarvex cannot read password-protected documents\n");
}

// Files written by LibreOffice (tools/fixtures/make_pdf_fixtures.sh): real fonts, real layout.
TEST_F(PdfConverter, FixturesFromAWordProcessor) {
  // The trailing slash is needed because the file names are appended directly, inside the quotes
  // opened before this path.
  const std::string data = std::string(TARVEX_TEST_DATA) + "/pdf/";
  const std::string tool = std::string(TARVEX_BIN_DIR) + "/tvconvert";
  std::string out, err;
  ASSERT_EQ(RunShell("'" + tool + "' --as pdf '" + data + "multiscript.pdf'", out, err, temp_), 0) << err;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 2);
  EXPECT_EQ(Normalise(out),
            "Plain Latin text on the first page. The quick brown fox jumps over the lazy dog. "
            "Ελληνικά: καλημέρα κόσμε. Русский: съешь же ещё этих мягких французских булок. "
            "中文：你好，世界。 日本語：こんにちは世界。");
  // A condition is used here instead of GTEST_SKIP, so the encrypted and truncated fixtures below
  // are still checked when pdftotext is absent.
  if (HaveProgram("pdftotext")) {
    std::string reference;
    ASSERT_EQ(RunShell("pdftotext -enc UTF-8 '" + data + "multiscript.pdf' -", reference, err, temp_), 0);
    EXPECT_EQ(Normalise(out), Normalise(reference));
  }
  EXPECT_EQ(RunShell("'" + tool + "' --as pdf '" + data + "encrypted.pdf'", out, err, temp_), 3);
  EXPECT_EQ(err, "This file is password-protected.  Tarvex cannot read password-protected documents\n");
  EXPECT_EQ(RunShell("'" + tool + "' --as pdf '" + data + "truncated.pdf'", out, err, temp_), 2);
  EXPECT_EQ(err, "PDF conversion error\n");
}

}  // namespace

}  // namespace pdfconverter_test
