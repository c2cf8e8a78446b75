// The text printer: the page plan without a printer (geometry, spacing, tabs, wrapping, pagination, placeholders)
// and real prints to PDF read back with pdftotext.
#include "windowbase/TextPrinter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/ProgramOutput.h"

namespace {

using namespace wb;

// Measures a line as its number of characters, so the planner can be tested without a font: a
// width of 9 then means nine characters, and the expected wrap points can be counted by hand.
int Chars(const QString& T) { return static_cast<int>(T.size()); }

TEST(TextPrintPlan, LinesPerPage) {
  struct Case {
    const char* Name;
    TLineSpacing Spacing;
    bool Header, Footer;
    int OffsetY;
    int LinesPerPage;
  } cases[] = {
      {"plain", lsSingleSpace, false, false, 0, 116},  // (7016 - 600 - 600) / 50
      {"header and footer", lsSingleSpace, true, true, 0, 112},
      {"header only", lsSingleSpace, true, false, 0, 114},
      {"one and a half", lsSingleAndAHalf, false, false, 0, 77},  // 5816 / 75
      {"double", lsDoubleSpace, false, false, 0, 58},
      {"an unprintable border above", lsSingleSpace, false, false, 100, 118},  // top 500
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPrintSettings s;
    s.LineSpacing = c.Spacing;
    s.HasHeader = c.Header;
    s.HasFooter = c.Footer;
    TPrintPage page;
    page.OffsetY = c.OffsetY;
    // Each of the 300 lines is one character wide, so none wraps and the line count stays 300. The
    // 50 is the line height, which the spacing multiplies to 75 or 100. A header and a footer each
    // cost two lines: 116 becomes 114 with one and 112 with both. The border above shortens the
    // top margin but not the page, so 7016 - 500 - 600 = 5916 leaves room for 118 lines.
    const TPrintPlan plan = PlanTextPrint(QStringList(300, "x"), s, page, 50, Chars);
    EXPECT_EQ(plan.LinesPerPage, c.LinesPerPage);
    // Rounds up, so a partly filled last page counts: with 116 lines a page, (300 + 115) / 116
    // gives 3.
    EXPECT_EQ(plan.PageCount, (300 + c.LinesPerPage - 1) / c.LinesPerPage);
    EXPECT_EQ(plan.Left, 600);
    EXPECT_EQ(plan.Width, 4960 - 1200);
  }
  // Margins inside the unprintable border start at the border; margins that leave no room print a line a page.
  TPrintSettings narrow;
  // The left margin is smaller than the 100 units of border, so Left must stop at 0 and not turn
  // negative. The top margin uses up the whole page, yet one line still has to fit, which makes
  // two pages for two lines.
  narrow.MarginLeft = 0.1;
  narrow.MarginTop = 20;
  TPrintPage page;
  page.OffsetX = 100;
  const TPrintPlan plan = PlanTextPrint({"a", "b"}, narrow, page, 50, Chars);
  EXPECT_EQ(plan.Left, 0);
  EXPECT_EQ(plan.LinesPerPage, 1);
  EXPECT_EQ(plan.PageCount, 2);
}

TEST(TextPrintPlan, TabsAndWrapping) {
  const std::tuple<const char*, int, const char*> tabs[] = {
      {"abc\tx", 8, "abc     x"},  {"\tx", 8, "        x"}, {"abcdefgh\tx", 8, "abcdefgh        x"},
      {"a\tb\tc", 4, "a   b   c"}, {"a\tb", 0, "a b"},
  };
  // A tab fills up to the next multiple of the size: after "abc" with size 8 that is five blanks,
  // while "abcdefgh" already ends on a stop and gets a full eight. A size of 0 has no stops, and
  // the tab becomes one blank.
  for (const auto& [line, size, expanded] : tabs) EXPECT_EQ(ExpandTabs(line, size), expanded) << line;
  struct Wrap {
    const char* Line;
    int Width;
    QStringList Pieces;
  } wraps[] = {
      {"short", 10, {"short"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"well-known words", 6, {"well-", "known", "words"}},
      {"supercalifragilistic is long", 8, {"supercalifragilistic", "is long"}},
      {"nobreakatallhere", 4, {"nobreakatallhere"}},
      {"a  b", 1, {"a", " b"}},  // only one leading blank goes
  };
  // Lines break at blanks, which are dropped, or after a hyphen, which stays. With width 9, "one
  // two" fits with 7 characters, while "three four" needs 10 and is split. A word longer than the
  // width is kept whole on its own line, so a piece may be wider than asked.
  for (const Wrap& w : wraps) EXPECT_EQ(WrapPrintLine(w.Line, w.Width, Chars), w.Pieces) << w.Line;
  TPrintSettings s;
  s.TabSize = 4;
  s.MarginLeft = s.MarginRight = 0;
  TPrintPage page;
  // One dot per inch and no side margins make the usable width exactly 6 characters. The tab
  // expands to three blanks, so "a   bc" just fits and "de" moves to the next line. This first
  // expectation relies on word wrap being on by default.
  page.DpiX = page.DpiY = 1;
  page.Width = 6;
  page.Height = 100;
  EXPECT_EQ(PlanTextPrint({"a\tbc de"}, s, page, 1, Chars).Lines, QStringList({"a   bc", "de"}));
  s.WordWrap = false;
  EXPECT_EQ(PlanTextPrint({"a\tbc de"}, s, page, 1, Chars).Lines, QStringList({"a   bc de"}));
}

TEST(TextPrintPlan, Placeholders) {
  // The two moments differ in both date and time, so a mix-up of the print time and the file time
  // shows. The expected texts come from the default locale, which keeps the test independent of
  // the machine's language.
  const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
  const QDateTime file(QDate(2020, 1, 2), QTime(3, 4, 5));
  const QLocale l;
  struct Case {
    const char* Text;
    QString Out;
  } cases[] = {
      {"Page %P of %N", "Page 2 of 3"},
      {"100%%", "100%"},
      {"100%%P", "100%P"},  // the doubled sign is not read again
      {"%p/%n", "2/3"},
      {"%fn", "Letter"},
      {"%D", l.toString(now.date(), QLocale::ShortFormat)},
      {"%t", l.toString(now.time(), QLocale::LongFormat)},
      {"%FD %FT", l.toString(file.date(), QLocale::ShortFormat) + " " + l.toString(file.time(), QLocale::LongFormat)},
      {"50% off", "50% off"},
      {"%F!", "%F!"},
      {"end %", "end %"},
  };
  // Page 2 of 3 gives the two numbers different values, so swapping them fails. Codes work in
  // either case, and a percent sign that starts no known code stays as it is, also at the end of
  // the text.
  for (const Case& c : cases) EXPECT_EQ(ExpandPrintPlaceholders(c.Text, "Letter", 2, 3, now, file), c.Out) << c.Text;
}

// Empty when the tool is not on the search path; the printing test checks this first and skips
// itself.
QString PdfToText() { return QStandardPaths::findExecutable("pdftotext"); }

// The text of each page (pdftotext ends every page with a form feed).
QStringList PdfPages(const QString& File) {
  // The -layout option keeps the text placed as on the page, and the final "-" sends it to
  // standard output instead of a file.
  const testsupport::TProgramOutput out =
      testsupport::RunProgram({PdfToText().toStdU16String(), u"-layout", File.toStdU16String(), u"-"});
  QStringList pages = QString::fromStdString(out.Stdout).split('\f');
  // Splitting after the closing form feed leaves an empty piece at the end. Without dropping it,
  // the list would be one longer than the number of pages.
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// The order of the members matters: they are destroyed in reverse, so the text printer goes before
// the printer it points to, and the temporary directory goes last, taking the PDF with it.
struct PdfPrint {
  PdfPrint() : printer(QPrinter::HighResolution) {
    pdf = dir.filePath("letter.pdf");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(pdf);
    tp.Printer = &printer;
    tp.Font = QFont("DejaVu Sans Mono", 10);
  }
  QTemporaryDir dir;
  QString pdf;
  QPrinter printer;
  TTextPrinter tp;
};

TEST(TextPrinter, PrintsPagesWithHeaderAndFooter) {
  if (PdfToText().isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  PdfPrint f;
  f.tp.Header = "Page %P of %N";
  f.tp.Footer = "100%%";
  int confirmed = 0;
  // The handler leaves the abort flag alone, so printing goes on, and it keeps the announced page
  // count to compare with the real one.
  f.tp.OnConfirm = [&](TTextPrinter&, bool&, int Pages) { confirmed = Pages; };
  QStringList lines;
  for (int i = 1; i <= 150; ++i) lines << QString("Line %1\tend").arg(i, 3, 10, QChar('0'));
  ASSERT_TRUE(f.tp.Print(lines, "Letter"));
  const QStringList pages = PdfPages(f.pdf);
  ASSERT_EQ(pages.size(), confirmed);
  // With two pages or more, the first and the last are different pages, and indexing them below is
  // valid.
  ASSERT_GE(confirmed, 2);
  EXPECT_TRUE(pages[0].contains(QString("Page 1 of %1").arg(confirmed))) << pages[0].toStdString();
  EXPECT_TRUE(pages.back().contains(QString("Page %1 of %1").arg(confirmed)));
  EXPECT_TRUE(pages[0].contains("100%"));
  EXPECT_FALSE(pages[0].contains("100%%"));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Line 001 +end")));
  EXPECT_TRUE(pages.back().contains("Line 150"));
  // A long line is wrapped inside the margins: its words all arrive, on more than one line.
  PdfPrint g;
  QString words;
  for (int i = 0; i < 60; ++i) words += QString("word%1 ").arg(i);
  ASSERT_TRUE(g.tp.Print({words.trimmed()}, "Long"));
  const QString text = PdfPages(g.pdf).join("");
  // The blank after "word0" can be asked for because another word follows; "word59" is the last
  // and has none.
  EXPECT_TRUE(text.contains("word0 ") && text.contains("word59"));
  EXPECT_GT(text.trimmed().count('\n'), 2);
}

TEST(TextPrinter, ConfirmationAndEmptyText) {
  PdfPrint f;
  f.tp.OnConfirm = [](TTextPrinter&, bool& Abort, int) { Abort = true; };
  EXPECT_FALSE(f.tp.Print({"a"}, "x"));
  EXPECT_FALSE(QFile::exists(f.pdf));  // nothing was printed
  // The handler that aborts is still set, yet the call must throw and not return false: empty text
  // is an error, not a cancelled print.
  EXPECT_THROW(f.tp.Print({}, "x"), std::invalid_argument);
}

}  // namespace
