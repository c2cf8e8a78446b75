// What the printer view prints: the pages of a range with the odd or even filter and in reverse order, the
// pagination through the editor's page starts, selection-only printing and the job's failure. Each PDF is read
// back with pdftotext: its page count and the text of each page.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <cctype>

#include "PrintFixture.h"
#include "platform/exceptions.h"

namespace {

using printtest::FirstWord;
using printtest::PdfPages;
using printtest::TPrintFixture;

TEST(PrinterOutput, RangesWithFiltersAndReverseOrder) {
  SKIP_WITHOUT_PDFTOTEXT();
  TPrintFixture f(printtest::NumberedLines(800));
  f.Attach();
  ASSERT_GE(f.View->PageCount(), 9);
  struct TCase {
    int From, To;
    uint8_t Filter;
    std::vector<int> Pages;
  };
  const TCase cases[] = {
      {3, 3, 1, {3}},       {4, 4, 1, {}},        {4, 9, 1, {5, 7, 9}},
      {9, 4, 2, {8, 6, 4}}, {3, 1, 0, {3, 2, 1}}, {2, 3, 0, {2, 3}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << "-" << c.To << " filter " << int(c.Filter));
    QFile::remove(f.Pdf);
    f.View->PageFilter = c.Filter;
    std::vector<int> fired;
    f.View->OnPrintPage = [&](edsvc::TVQEditorPrinter&) { fired.push_back(static_cast<int>(fired.size())); };
    f.View->PrintPages(c.From, c.To);
    EXPECT_FALSE(f.View->Printing());
    EXPECT_EQ(fired.size(), c.Pages.size());
    if (c.Pages.empty()) {
      EXPECT_FALSE(QFileInfo::exists(f.Pdf));
      continue;
    }
    EXPECT_EQ(f.View->Page(), c.To);
    const std::vector<std::string> pages = PdfPages(f.Pdf);
    ASSERT_EQ(pages.size(), c.Pages.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(FirstWord(pages[i]), f.FirstLineOf(c.Pages[i]));
  }
}

TEST(PrinterOutput, EveryLineOnItsPageAndNoneLost) {
  SKIP_WITHOUT_PDFTOTEXT();
  TPrintFixture f(printtest::NumberedLines(250));
  f.Attach();
  const int count = f.View->PageCount();
  ASSERT_GE(count, 3);
  EXPECT_EQ(f.View->PageStarts().front(), 0);
  EXPECT_EQ(f.View->PageStarts().back(), 251);  // the empty line after the last line break counts
  f.View->PrintPages(1, count);
  const std::vector<std::string> pages = PdfPages(f.Pdf);
  ASSERT_EQ(static_cast<int>(pages.size()), count);
  int next = 1;
  for (int p = 0; p < count; ++p) {
    // Page p holds exactly the lines of its page starts, in order.
    const int64_t first = f.View->PageStarts()[static_cast<size_t>(p)] + 1;
    const int64_t last = f.View->PageStarts()[static_cast<size_t>(p) + 1];
    EXPECT_EQ(first, next);
    for (int64_t l = first; l <= std::min<int64_t>(last, 250); ++l) {
      char word[16];
      std::snprintf(word, sizeof word, "L%03d", static_cast<int>(l));
      EXPECT_NE(pages[static_cast<size_t>(p)].find(word), std::string::npos) << "page " << p + 1 << " " << word;
    }
    char after[16];
    std::snprintf(after, sizeof after, "L%03d", static_cast<int>(last + 1));
    EXPECT_EQ(pages[static_cast<size_t>(p)].find(after), std::string::npos);
    next = static_cast<int>(last) + 1;
  }
}

TEST(PrinterOutput, LongLinesWrapAtTheTextWidth) {
  SKIP_WITHOUT_PDFTOTEXT();
  // The panel does not wrap; on paper the line is cut at the margins instead of running off the sheet.
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " ";
  TPrintFixture f(text + "\nend\n");
  f.Attach();
  f.View->PrintPages(1, 1);
  const std::vector<std::string> pages = PdfPages(f.Pdf);
  ASSERT_EQ(pages.size(), 1U);
  for (int i = 0; i < 60; ++i) {
    const std::string w = "word" + std::to_string(i);
    const size_t at = pages[0].find(w);
    ASSERT_NE(at, std::string::npos) << w;
    EXPECT_TRUE(at + w.size() == pages[0].size() || !std::isdigit(static_cast<unsigned char>(pages[0][at + w.size()])))
        << w;
  }
  EXPECT_GE(std::count(pages[0].begin(), pages[0].end(), '\n'), 3);
}

TEST(PrinterOutput, SelectionOnlyPaginatesTheSelection) {
  SKIP_WITHOUT_PDFTOTEXT();
  TPrintFixture f(printtest::NumberedLines(300));
  // Lines 101 to 160 selected in the panel (5 bytes a line).
  TVQEditorText& panel = f.Panel.Ed();
  TTextCaretPos a, b;
  panel.BeginNoUndo();
  panel.MoveCaretToOffset(a, avMain, false, false, 100 * 5);
  panel.MoveCaretToOffset(b, avMain, false, false, 160 * 5);
  panel.SetSelection(TTextSelectionRange(a, b));
  panel.EndNoUndo();
  f.Attach();
  ASSERT_NE(f.View->Selection(), nullptr);
  EXPECT_FALSE(f.Copy->HasSelection());  // not painted as a selection
  const int whole = f.View->PageCount();
  f.View->SetSelectionOnly(true);
  EXPECT_LT(f.View->PageCount(), whole);
  EXPECT_EQ(f.View->PageStarts().front(), 100);
  EXPECT_EQ(f.View->PageStarts().back(), 160);
  f.View->PrintPages(1, f.View->PageCount());
  std::string all;
  for (const std::string& p : PdfPages(f.Pdf)) all += p;
  EXPECT_NE(all.find("L101"), std::string::npos);
  EXPECT_NE(all.find("L160"), std::string::npos);
  EXPECT_EQ(all.find("L100"), std::string::npos);
  EXPECT_EQ(all.find("L161"), std::string::npos);
  // Taking the selection away switches selection-only printing off.
  f.View->SetSelection(nullptr);
  EXPECT_FALSE(f.View->SelectionOnly());
  EXPECT_EQ(f.View->PageCount(), whole);
}

TEST(PrinterOutput, AFailedJobEndsThePrintingState) {
  TPrintFixture f(printtest::NumberedLines(10));
  f.Attach();
  f.Printer->setOutputFileName(f.Dir.filePath("no/such/folder/out.pdf"));
  EXPECT_THROW(f.View->PrintPages(1, 1), Exception);
  EXPECT_FALSE(f.View->Printing());
  // Out-of-range pages are limited to the document.
  f.Printer->setOutputFileName(f.Pdf);
  f.View->PrintPages(0, 99);
  EXPECT_TRUE(QFileInfo::exists(f.Pdf));
}

}  // namespace
