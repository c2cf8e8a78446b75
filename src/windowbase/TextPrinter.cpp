/*
 * Lays text lines out into pages and paints them on a printer. Print measures the sheet and the
 * font, and PlanTextPrint turns these and the settings into geometry, broken lines and a page
 * count, calling ExpandTabs and WrapPrintLine for the lines. OnConfirm then sees the page count
 * before painting begins. The painting loop follows the plan as it stands, so header, text and
 * footer positions must use the same line counts as the plan.
 */
#include "windowbase/TextPrinter.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <memory>

namespace wb {

namespace {

int Pixels(double Inches, int Dpi) { return static_cast<int>(std::lround(Inches * Dpi)); }

// Lines a header or a footer takes off a page: its own and a blank one.
constexpr int kHeaderLines = 2;

int AlignFlags(TTextAlignment A) {
  switch (A) {
    case txaCenter: return Qt::AlignHCenter;
    case txaRightJustify: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

// Draws Text at line Y anchored for the alignment: from Left, centred on the middle, or ending at the right.
void DrawAligned(QPainter& P, const TPrintPlan& Plan, int Y, TTextAlignment A, const QString& Text) {
  const int far = 1 << 20;  // room for a line that runs past the margin
  QRect box;
  switch (A) {
    case txaCenter: box = QRect(Plan.Left + Plan.Width / 2 - far, Y, 2 * far, Plan.LineHeight); break;
    case txaRightJustify: box = QRect(Plan.Left + Plan.Width - far, Y, far, Plan.LineHeight); break;
    default: box = QRect(Plan.Left, Y, far, Plan.LineHeight); break;
  }
  P.drawText(box, AlignFlags(A) | Qt::AlignTop | Qt::TextSingleLine, Text);
}

}  // namespace

QString ExpandTabs(const QString& Line, int TabSize) {
  if (!Line.contains('\t')) return Line;
  // At least 1, since the size divides below.
  const int size = std::max(1, TabSize);
  QString out;
  for (QChar c : Line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // The column is the length of the text expanded so far. With a size of 8, a tab after "ab"
    // adds 6 blanks, and a tab at column 8 adds a full 8.
    out += QString(size - static_cast<int>(out.size() % size), ' ');
  }
  return out;
}

QStringList WrapPrintLine(const QString& Line, int Width, const std::function<int(const QString&)>& TextWidth) {
  QStringList pieces;
  QString rest = Line;
  while (TextWidth(rest) > Width) {
    // The longest start that ends before a blank or after a hyphen and fits; else the first such start.
    qsizetype best = -1, first = -1;
    // Starting at 1 makes every cut at least one character long, so each round shortens the rest
    // and the loop ends.
    for (qsizetype i = 1; i < rest.size(); ++i) {
      // A break before a blank leaves the blank to the rest; a break after a hyphen keeps the
      // hyphen on the piece.
      if (rest[i] != ' ' && rest[i - 1] != '-') continue;
      if (first < 0) first = i;
      if (TextWidth(rest.left(i)) <= Width)
        best = i;
      else
        break;  // longer starts are wider still
    }
    // With characters 1 wide and a Width of 5, "aa bb cc" has starts of 2 and 5 characters; both
    // fit, so the cut is at 5 and the pieces are "aa bb" and "cc".
    const qsizetype cut = best > 0 ? best : first;
    if (cut <= 0) break;  // one word: it stands alone
    pieces << rest.left(cut);
    rest = rest.mid(cut);
    // One blank is dropped for the break; further blanks stay at the start of the next piece.
    if (rest.startsWith(' ')) rest.remove(0, 1);
  }
  // The remainder is added even when empty, so an empty line still takes up its line on the page.
  pieces << rest;
  return pieces;
}

TPrintPlan PlanTextPrint(const QStringList& Lines, const TPrintSettings& S, const TPrintPage& Page, int FontLineHeight,
                         const std::function<int(const QString&)>& TextWidth) {
  TPrintPlan plan;
  // Margins count from the sheet's edge, but painting starts at the printable area's corner, so
  // the unprintable border is taken off: 1 inch at 600 dpi with a border of 100 gives 500. A
  // margin smaller than the border becomes 0.
  plan.Top = std::max(0, Pixels(S.MarginTop, Page.DpiY) - Page.OffsetY);
  plan.Left = std::max(0, Pixels(S.MarginLeft, Page.DpiX) - Page.OffsetX);
  plan.Width = Page.Width - plan.Left - Pixels(S.MarginRight, Page.DpiX);
  plan.LineHeight = FontLineHeight;
  if (S.LineSpacing == lsSingleAndAHalf) plan.LineHeight = FontLineHeight * 3 / 2;
  if (S.LineSpacing == lsDoubleSpace) plan.LineHeight = FontLineHeight * 2;
  // Keeps the division below from dividing by zero.
  plan.LineHeight = std::max(1, plan.LineHeight);
  // With no border, a sheet 7016 high, margins of 600 and lines of 100 leave 5816, so 58 lines; a
  // header and a footer bring that to 54.
  plan.LinesPerPage = (Page.Height - plan.Top - Pixels(S.MarginBottom, Page.DpiY)) / plan.LineHeight;
  if (S.HasHeader) plan.LinesPerPage -= kHeaderLines;
  if (S.HasFooter) plan.LinesPerPage -= kHeaderLines;
  // Margins that leave no room still print one line a page rather than none at all.
  plan.LinesPerPage = std::max(1, plan.LinesPerPage);
  for (const QString& line : Lines) {
    const QString expanded = ExpandTabs(line, S.TabSize);
    if (S.WordWrap)
      plan.Lines << WrapPrintLine(expanded, plan.Width, TextWidth);
    else
      plan.Lines << expanded;
  }
  // Rounds up: 55 lines at 54 a page make 2 pages. No lines make 0 pages.
  plan.PageCount = static_cast<int>((plan.Lines.size() + plan.LinesPerPage - 1) / plan.LinesPerPage);
  return plan;
}

QString ExpandPrintPlaceholders(const QString& Text, const QString& Title, int Page, int Pages, const QDateTime& Now,
                                const QDateTime& FileDate) {
  const QLocale locale;
  QString out;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    // A percent sign at the very end has no letter to go with it and is copied.
    if (Text[i] != '%' || i + 1 >= Text.size()) {
      out += Text[i];
      continue;
    }
    const QChar c = Text[i + 1].toUpper();
    // Null when the text ends after the first letter, so a final "%F" matches no file placeholder.
    const QChar d = i + 2 < Text.size() ? Text[i + 2].toUpper() : QChar();
    if (c == 'D') {
      out += locale.toString(Now.date(), QLocale::ShortFormat);
    } else if (c == 'T') {
      out += locale.toString(Now.time(), QLocale::LongFormat);
    } else if (c == 'N') {
      out += QString::number(Pages);
    } else if (c == 'P') {
      out += QString::number(Page);
    } else if (c == '%') {
      out += '%';
    } else if (c == 'F' && (d == 'D' || d == 'T' || d == 'N')) {
      if (d == 'D') out += locale.toString(FileDate.date(), QLocale::ShortFormat);
      if (d == 'T') out += locale.toString(FileDate.time(), QLocale::LongFormat);
      if (d == 'N') out += Title;
      // The file placeholders have two letters: this step, the one below and the loop's own pass
      // all three characters.
      ++i;
    } else {
      out += Text[i];  // a percent sign before anything else is printed as typed
      // Skips the extra step below, so the character after the percent sign is read in its own
      // turn.
      continue;
    }
    ++i;
  }
  return out;
}

TTextPrinter::TTextPrinter() : FileDate(QDateTime::currentDateTime()) {}

bool TTextPrinter::Print(const QStringList& Lines, const QString& Title) {
  // Stays empty when the caller supplied a printer. Declared before the painter, so a printer made
  // here is destroyed after the painter that uses it.
  std::unique_ptr<QPrinter> own;
  QPrinter* printer = Printer;
  if (!printer) {
    if (QPrinterInfo::availablePrinters().isEmpty()) throw EPrinter("No printer found");
    own = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer = own.get();
  }
  if (Lines.isEmpty()) throw std::invalid_argument("Cannot print empty text");
  printer->setDocName(QCoreApplication::applicationName() + QStringLiteral(" - ") + Title);
  // Puts the painter's origin at the printable area's corner, which the plan's Top and Left rely
  // on.
  printer->setFullPage(false);
  const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
  const QRect printable = printer->pageRect(QPrinter::DevicePixel).toRect();
  TPrintPage page;
  page.DpiX = printer->logicalDpiX();
  page.DpiY = printer->logicalDpiY();
  page.Width = paper.width();
  page.Height = paper.height();
  page.OffsetX = printable.left() - paper.left();
  page.OffsetY = printable.top() - paper.top();
  // Metrics made for the printer give widths in its pixels, the unit of the plan; screen metrics
  // would wrap lines at the wrong places.
  const QFontMetrics fm(Font, printer);
  TPrintSettings s;
  s.MarginLeft = MarginLeft;
  s.MarginTop = MarginTop;
  s.MarginRight = MarginRight;
  s.MarginBottom = MarginBottom;
  s.LineSpacing = LineSpacing;
  s.TabSize = TabSize;
  s.WordWrap = WordWrap;
  s.HasHeader = !Header.isEmpty();
  s.HasFooter = !Footer.isEmpty();
  const TPrintPlan plan = PlanTextPrint(Lines, s, page, fm.height() + fm.leading(),
                                        [&fm](const QString& T) { return fm.horizontalAdvance(T); });
  bool abort = false;
  if (OnConfirm) OnConfirm(*this, abort, plan.PageCount);
  if (abort) return false;
  // Taken once, so that every page shows the same date and time.
  const QDateTime now = QDateTime::currentDateTime();
  QPainter p;
  if (!p.begin(printer)) throw EPrinter("The printer cannot print");
  try {
    p.setFont(Font);
    p.setPen(Qt::black);
    for (int n = 0; n < plan.PageCount; ++n) {
      // begin has already opened the first page, so a new one is needed from the second on.
      if (n > 0 && !printer->newPage()) throw EPrinter("The printer cannot start a new page");
      int y = plan.Top;
      if (s.HasHeader) {
        DrawAligned(p, plan, y, HeaderAlign,
                    ExpandPrintPlaceholders(Header, Title, n + 1, plan.PageCount, now, FileDate));
        y += kHeaderLines * plan.LineHeight;
      }
      // y is at the first text line here. The footer goes below a full page of lines and one blank
      // line, so it keeps its place on a last page that is not full.
      if (s.HasFooter)
        DrawAligned(p, plan, y + (plan.LinesPerPage + 1) * plan.LineHeight, FooterAlign,
                    ExpandPrintPlaceholders(Footer, Title, n + 1, plan.PageCount, now, FileDate));
      const qsizetype from = static_cast<qsizetype>(n) * plan.LinesPerPage;
      for (qsizetype i = from; i < std::min<qsizetype>(from + plan.LinesPerPage, plan.Lines.size()); ++i) {
        // Full justification is printed as left-justified.
        DrawAligned(p, plan, y, Alignment == txaFull ? txaLeftJustify : Alignment, plan.Lines[i]);
        y += plan.LineHeight;
      }
    }
  } catch (...) {
    // The job is aborted while the painter is still active, then the painter is ended and the
    // error passed on to the caller.
    printer->abort();
    p.end();
    throw;
  }
  p.end();
  return true;
}

}  // namespace wb
