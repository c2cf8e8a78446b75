// Prints a list of text lines as plain text: one font, margins in inches, a header and a footer with
// placeholders (%P page, %N pages, %D and %T now, %FD and %FT the file date, %FN the title, %% a percent sign),
// tabs expanded, long lines wrapped at blanks and hyphens, single, one-and-a-half or double line spacing. The
// information dialogs print their letters with it. The page plan (geometry, wrapping, pagination, placeholders)
// is worked out without a printer, so that it is checked on its own; Print paints the plan on a QPrinter.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class QPrinter;

namespace wb {

class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TTextAlignment { txaLeftJustify, txaCenter, txaRightJustify, txaFull };
enum TLineSpacing { lsSingleSpace, lsSingleAndAHalf, lsDoubleSpace };

// What the plan needs of the printer, in device pixels.
struct TPrintPage {
  int DpiX = 600, DpiY = 600;
  int Width = 4960, Height = 7016;  // the whole sheet
  int OffsetX = 0, OffsetY = 0;     // the unprintable border at the left and the top
};

struct TPrintSettings {
  double MarginLeft = 1, MarginTop = 1, MarginRight = 1, MarginBottom = 1;  // inches
  TLineSpacing LineSpacing = lsSingleSpace;
  int TabSize = 8;
  bool WordWrap = true;
  bool HasHeader = false, HasFooter = false;
};

struct TPrintPlan {
  int Top = 0, Left = 0, Width = 0;  // from the printable area's corner
  int LineHeight = 0, LinesPerPage = 0, PageCount = 0;
  QStringList Lines;  // as printed: tabs expanded and long lines broken
};

// Every tab becomes blanks up to the next multiple of TabSize columns (a size of 0 counts as 1).
QString ExpandTabs(const QString& Line, int TabSize);
// A line broken greedily before blanks and after hyphens into pieces no wider than Width; a first word wider
// than that stands alone and runs past it.
QStringList WrapPrintLine(const QString& Line, int Width, const std::function<int(const QString&)>& TextWidth);
// The lines, geometry and pages. FontLineHeight is the font's height with its external leading.
TPrintPlan PlanTextPrint(const QStringList& Lines, const TPrintSettings& S, const TPrintPage& Page, int FontLineHeight,
                         const std::function<int(const QString&)>& TextWidth);
// A header or footer for page Page of Pages. Letters match in either case; "%" before any other character stays.
QString ExpandPrintPlaceholders(const QString& Text, const QString& Title, int Page, int Pages, const QDateTime& Now,
                                const QDateTime& FileDate);

class TTextPrinter {
 public:
  TTextPrinter();

  TTextAlignment Alignment = txaLeftJustify;
  QFont Font;
  QString Header, Footer;
  TTextAlignment HeaderAlign = txaCenter, FooterAlign = txaCenter;
  TLineSpacing LineSpacing = lsSingleSpace;
  double MarginLeft = 1, MarginTop = 1, MarginRight = 1, MarginBottom = 1;
  int TabSize = 8;
  bool WordWrap = true;
  QDateTime FileDate;  // the time the printer was made, unless set
  // Called with the page count before anything is printed; setting Abort prints nothing.
  std::function<void(TTextPrinter& Sender, bool& Abort, int PageCount)> OnConfirm;
  // The printer to print on; null: the system's default printer (EPrinter "No printer found" when there is
  // none).
  QPrinter* Printer = nullptr;

  // Prints the lines as a job named "<application> - Title". Throws EPrinter without a printer and
  // std::invalid_argument for no lines. False when OnConfirm stopped it.
  bool Print(const QStringList& Lines, const QString& Title);
};

}  // namespace wb
