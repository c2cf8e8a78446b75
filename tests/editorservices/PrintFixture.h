// A text to print: a panel window with a text editor over a buffer, a PDF printer at 300 dots per inch on Letter
// paper with a chosen unprintable border, and a printer view showing a copy of the panel's editor, as the print
// preview's callers set it up. The PDF's pages are read back with pdftotext.
#pragma once

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "editor/UndoBase.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "editor/editortext_fixture.h"
#include "editorservices/VQEditPrinter.h"
#include "support/ProgramOutput.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace printtest {

// The panel's window: a plain text editor window.
using TPanelView = edtext::TTextEditorView;

// Lines "L001" to "L<Count>", one per paragraph.
inline std::string NumberedLines(int Count) {
  std::string s;
  char buf[16];
  for (int i = 1; i <= Count; ++i) {
    std::snprintf(buf, sizeof buf, "L%03d\n", i);
    s += buf;
  }
  return s;
}

// A PDF printer of 300 dots per inch: Letter is 2550 x 3300 page pixels.
inline std::unique_ptr<QPrinter> MakePdfPrinter(const QString& File, double BorderInches) {
  auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
  p->setOutputFormat(QPrinter::PdfFormat);
  p->setResolution(300);
  p->setPageSize(QPageSize(QPageSize::Letter));
  p->setPageOrientation(QPageLayout::Portrait);
  p->setFullPage(false);
  p->setPageMargins(QMarginsF(BorderInches, BorderInches, BorderInches, BorderInches), QPageLayout::Inch);
  p->setOutputFileName(File);
  return p;
}

struct TPrintFixture {
  explicit TPrintFixture(const std::string& Text, double BorderInches = 0.25, QWidget* ViewParent = nullptr,
                         edsvc::TVQEditorPrinter* UseView = nullptr) {
    Pdf = Dir.filePath("out.pdf");
    Printer = MakePdfPrinter(Pdf, BorderInches);
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8);
    Panel.resize(400, 300);
    (void)Panel.winId();
    Panel.InitEditor();
    Panel.Ed().UndoManager = &Undo;
    Panel.Ed().SetData(Buffer.get());
    Panel.Ed().LayoutChanged();
    if (UseView == nullptr) {
      Owned = std::make_unique<edsvc::TVQEditorPrinter>(ViewParent);
      UseView = Owned.get();
    }
    View = UseView;
    View->setFont(QFont("DejaVu Sans Mono", 10));
    View->SetPrinter(Printer.get());
    (void)View->winId();
  }
  // Attaches a copy of the panel's editor (with the panel's selection, when it has one).
  void Attach() {
    Copy = Panel.Ed().CloneForView(View);
    if (Panel.Ed().HasSelection()) Copy->SetSelection(Panel.Ed().GetSelection());
    View->SetEditor(Copy.get());
  }
  ~TPrintFixture() {
    if (View != nullptr) View->SetEditor(nullptr);
    Copy.reset();
    Panel.Ed().SetData(nullptr);
    Panel.Ed().UndoManager = nullptr;
  }
  TPrintFixture(const TPrintFixture&) = delete;
  TPrintFixture& operator=(const TPrintFixture&) = delete;

  // The first line of page N of the view's pagination (pages from 1).
  std::string FirstLineOf(int N) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "L%03d", static_cast<int>(View->PageStarts()[static_cast<size_t>(N - 1)]) + 1);
    return buf;
  }

  QTemporaryDir Dir;
  QString Pdf;
  std::unique_ptr<QPrinter> Printer;
  std::unique_ptr<TVQEditorData> Buffer;
  TUndoBase Undo;
  TPanelView Panel;
  std::unique_ptr<edsvc::TVQEditorPrinter> Owned;
  edsvc::TVQEditorPrinter* View = nullptr;
  std::unique_ptr<TVQViewableEditor> Copy;
};

// pdftotext's path; empty when it is not installed.
inline QString PdfToText() { return QStandardPaths::findExecutable("pdftotext"); }

// The text of each page of a PDF file (pdftotext ends every page with a form feed).
inline std::vector<std::string> PdfPages(const QString& File) {
  const std::string all = testsupport::RunProgram({PdfToText().toStdU16String(), File.toStdU16String(), u"-"}).Stdout;
  std::vector<std::string> pages;
  size_t from = 0;
  for (size_t ff = all.find('\f'); ff != std::string::npos; ff = all.find('\f', from)) {
    pages.push_back(all.substr(from, ff - from));
    from = ff + 1;
  }
  return pages;
}

// The first word of a page's text.
inline std::string FirstWord(const std::string& Page) {
  const size_t a = Page.find_first_not_of(" \n");
  if (a == std::string::npos) return {};
  return Page.substr(a, Page.find_first_of(" \n", a) - a);
}

}  // namespace printtest

#define SKIP_WITHOUT_PDFTOTEXT()                                                  \
  do {                                                                            \
    if (printtest::PdfToText().isEmpty()) GTEST_SKIP() << "pdftotext is missing"; \
  } while (0)
