// The print preview dialog (see VQEditPrintPreview.h).
#include "editorservices/VQEditPrintPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

#include "editorservices/TextLayoutApply.h"
#include "editorservices/TextLayoutForm.h"
#include "platform/exceptions.h"
#include "text/MemIniFile.h"

namespace edsvc {

// Shows paginated text in a scrollable printer view and prints a chosen range of its pages. The
// view holds the current page, zoom, page filter and selection mode; buttons, keys and the wheel
// change them there, and the UpdatePageControls and UpdateZoomControls calls that follow copy the
// result back into the dialog. Margin and page changes inside the view come back through its
// callbacks. The controls have to be built before the view, and the view before the connections,
// because each step uses the one before. Each time the dialog is opened, showEvent resets the
// range and the printed flag.
TVQEditorPrintPreview::TVQEditorPrintPreview(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Print Preview"));
  BuildControls();
  // Created without a parent: the scroll area takes ownership in setWidget.
  printer_ = new TVQEditorPrinter;
  ScrollBox->setWidget(printer_);
  // The view keeps its own size, so a page larger than the viewport can be scrolled instead of
  // being squeezed to fit.
  ScrollBox->setWidgetResizable(false);
  printer_->SetDraggableMargins(true);
  printer_->SetZoom(50);
  printer_->OnMarginChanged = [this](TVQEditorPrinter&) { UpdatePageControls(); };
  printer_->OnPagesChanged = [this](TVQEditorPrinter&) { UpdatePageControls(); };
  // MiddleScroll expects positions relative to the scroll box, hence the mapping from the view's
  // coordinates.
  printer_->OnMouseMoved = [this](TVQEditorPrinter& V, QMouseEvent& E) {
    MiddleScroll(V.mapTo(ScrollBox, E.position().toPoint()));
  };
  printer_->setFocus();
  ConnectControls();
  // Keys reach the dialog before the focused control (Home and End go on to it), and the wheel zooms or scrolls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  ScrollBox->viewport()->installEventFilter(this);
  resize(800, 700);
  UpdateControls();
}

void TVQEditorPrintPreview::BuildControls() {
  auto* top = new QVBoxLayout(this);
  // The tool row: pages, zoom, print, setup, text layout, close.
  auto* tools = new QHBoxLayout;
  auto button = [&](QPushButton*& B, const QString& Text) {
    B = new QPushButton(Text, this);
    // Push buttons in a dialog are auto-default, so without this Enter in a page field would also
    // press one of them.
    B->setAutoDefault(false);
    tools->addWidget(B);
  };
  button(BtnPageFirst, tr("|<"));
  button(BtnPageUp, tr("<"));
  LabelPage = new QLabel(this);
  tools->addWidget(LabelPage);
  button(BtnPageDown, tr(">"));
  button(BtnPageLast, tr(">|"));
  tools->addSpacing(12);
  button(BtnZoomOut, tr("-"));
  LabelZoom = new QLabel(this);
  tools->addWidget(LabelZoom);
  button(BtnZoomIn, tr("+"));
  tools->addStretch(1);
  button(BtnPrint, tr("&Print"));
  button(BtnPrintSetup, tr("Printer &Setup..."));
  button(BtnTextLayout, tr("Text &Layout..."));
  button(BtnClose, tr("Close"));
  top->addLayout(tools);
  // The settings row: range, odd or even pages, reverse order, selection only.
  auto* settings = new QHBoxLayout;
  auto* labelFrom = new QLabel(tr("&From:"), this);
  settings->addWidget(labelFrom);
  EditFrom = new QSpinBox(this);
  labelFrom->setBuddy(EditFrom);
  settings->addWidget(EditFrom);
  auto* labelTo = new QLabel(tr("&To:"), this);
  settings->addWidget(labelTo);
  EditTo = new QSpinBox(this);
  labelTo->setBuddy(EditTo);
  settings->addWidget(EditTo);
  // Both fields start at 1 of 1. EditTo thus counts as standing at its maximum, and the first page
  // count carries it to the last page.
  for (QSpinBox* s : {EditFrom, EditTo}) s->setRange(1, 1);
  RadioPagesAll = new QRadioButton(tr("&All pages"), this);
  RadioPagesOdd = new QRadioButton(tr("&Odd pages"), this);
  RadioPagesEven = new QRadioButton(tr("&Even pages"), this);
  RadioPagesAll->setChecked(true);
  // Radio buttons with the same parent exclude each other, so no button group is needed.
  for (QRadioButton* r : {RadioPagesAll, RadioPagesOdd, RadioPagesEven}) settings->addWidget(r);
  CheckReversed = new QCheckBox(tr("&Reversed"), this);
  CheckSelectionOnly = new QCheckBox(tr("Selection o&nly"), this);
  settings->addWidget(CheckReversed);
  settings->addWidget(CheckSelectionOnly);
  settings->addStretch(1);
  top->addLayout(settings);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setAlignment(Qt::AlignCenter);
  top->addWidget(ScrollBox, 1);
}

void TVQEditorPrintPreview::ConnectControls() {
  connect(BtnPageFirst, &QPushButton::clicked, this, [this] { ShowPage(1); });
  connect(BtnPageUp, &QPushButton::clicked, this, [this] { ShowPage(printer_->Page() - 1); });
  connect(BtnPageDown, &QPushButton::clicked, this, [this] { ShowPage(printer_->Page() + 1); });
  connect(BtnPageLast, &QPushButton::clicked, this, [this] { ShowPage(printer_->PageCount()); });
  connect(BtnZoomIn, &QPushButton::clicked, this, [this] {
    printer_->ZoomIn();
    UpdateZoomControls();
  });
  connect(BtnZoomOut, &QPushButton::clicked, this, [this] {
    printer_->ZoomOut();
    UpdateZoomControls();
  });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
  connect(BtnPrintSetup, &QPushButton::clicked, this, [this] { PrintSetupClick(); });
  connect(BtnTextLayout, &QPushButton::clicked, this, [this] { TextLayoutClick(); });
  // Close rejects the dialog even after part of the pages was printed; printed_ is what records
  // that.
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  // A switch fires toggled on two buttons, the one going off and the one going on. Only the latter
  // writes the filter, so the order of the signals does not matter.
  connect(RadioPagesAll, &QRadioButton::toggled, this, [this](bool On) {
    if (On) printer_->PageFilter = 0;
  });
  connect(RadioPagesOdd, &QRadioButton::toggled, this, [this](bool On) {
    if (On) printer_->PageFilter = 1;
  });
  connect(RadioPagesEven, &QRadioButton::toggled, this, [this](bool On) {
    if (On) printer_->PageFilter = 2;
  });
  connect(CheckSelectionOnly, &QCheckBox::toggled, this, [this](bool On) { printer_->SetSelectionOnly(On); });
  // The bounds are matched when editing ends, not on each change: typing 12 into To passes through
  // 1, which would pull From down to 1.
  connect(EditFrom, &QSpinBox::editingFinished, this, [this] { FromExit(); });
  connect(EditTo, &QSpinBox::editingFinished, this, [this] { ToExit(); });
}

TVQEditorPrintPreview::~TVQEditorPrintPreview() = default;

// ---- Settings ----

void TVQEditorPrintPreview::LoadSettings(const TMemIniFile& Ini, const std::u16string& Section, bool RestorePlacement,
                                         bool WithLayouts) {
  printer_->LoadSettings(Ini, Section);
  // Without WithLayouts the present list and its selected indexes stay as they are.
  if (WithLayouts) {
    Layouts = std::make_unique<TTextLayoutConfigList>();
    Layouts->LoadFromIni(Ini, Section, Section);
    SelectedLayout = 0;
    OtherLayout = -1;
    // The defaults are used only when the section yields no layout at all.
    if (Layouts->Count() == 0) Layouts->LoadDefaults(SelectedLayout, OtherLayout);
  }
  if (RestorePlacement) {
    const QRect old = geometry();
    // A missing key falls back to the current geometry, so an empty section leaves the window
    // where it is.
    QRect r(Ini.ReadInteger(Section, u"Left", old.left()), Ini.ReadInteger(Section, u"Top", old.top()),
            Ini.ReadInteger(Section, u"Width", old.width()), Ini.ReadInteger(Section, u"Height", old.height()));
    if (QScreen* s = screen()) {
      const QRect desk = s->availableGeometry();
      // The size is settled before the position because the limits below depend on it. The minimum
      // is applied last and wins over a smaller screen.
      r.setSize(r.size().boundedTo(desk.size()).expandedTo(minimumSizeHint()));
      // QRect::right() is the last column inside, hence the + 1: on a screen from 0 to 1919, a
      // window 800 wide with left 1500 moves to 1120. The inner max keeps the upper limit from
      // falling below the lower one, which std::clamp requires, when the window is wider than the
      // screen.
      r.moveLeft(std::clamp(r.left(), desk.left(), std::max(desk.left(), desk.right() + 1 - r.width())));
      r.moveTop(std::clamp(r.top(), desk.top(), std::max(desk.top(), desk.bottom() + 1 - r.height())));
    }
    if (r != old) setGeometry(r);
    // Maximized after the geometry is set, so that leaving the maximized state returns to the
    // stored rectangle.
    if (Ini.ReadBool(Section, u"Max", false)) setWindowState(windowState() | Qt::WindowMaximized);
  }
  UpdateControls();
}

void TVQEditorPrintPreview::SaveSettings(TMemIniFile& Ini, const std::u16string& Section, bool WithLayouts) const {
  printer_->SaveSettings(Ini, Section);
  if (WithLayouts && Layouts) Layouts->SaveToIni(Ini, Section, Section);
  const bool max = isMaximized();
  // A maximized window saves the geometry it would return to; LoadSettings restores that and the
  // Max flag separately.
  const QRect r = max ? normalGeometry() : geometry();
  Ini.WriteBool(Section, u"Max", max);
  Ini.WriteInteger(Section, u"Left", r.left());
  Ini.WriteInteger(Section, u"Top", r.top());
  Ini.WriteInteger(Section, u"Width", r.width());
  Ini.WriteInteger(Section, u"Height", r.height());
}

// ---- Controls ----

void TVQEditorPrintPreview::UpdateControls() {
  UpdatePageControls();
  UpdateZoomControls();
}

void TVQEditorPrintPreview::UpdatePageControls() {
  const int page = printer_->Page(), count = printer_->PageCount();
  BtnPageFirst->setEnabled(page > 1);
  BtnPageUp->setEnabled(page > 1);
  BtnPageDown->setEnabled(page < count);
  BtnPageLast->setEnabled(page < count);
  LabelPage->setText(tr("Page %1 of %2").arg(page).arg(count));
  // The range follows the page count; a range that ended at the last page still does.
  const int newMax = std::max(1, count);
  // Must be found before the maximum changes. When 5 pages become 8, a To of 5 moves to 8 and a To
  // of 3 stays; when they become 4, a To of 5 is cut to 4.
  bool toAtMax = false;
  if (EditTo->value() > newMax)
    EditTo->setValue(newMax);
  else
    toAtMax = EditTo->value() == EditTo->maximum();
  if (EditFrom->value() > newMax) EditFrom->setValue(newMax);
  EditFrom->setMaximum(newMax);
  EditTo->setMaximum(newMax);
  // Only after setMaximum, since the spin box would cap the value at the old maximum.
  if (toAtMax) EditTo->setValue(newMax);
}

void TVQEditorPrintPreview::UpdateZoomControls() {
  const int zoom = printer_->Zoom();
  BtnZoomIn->setEnabled(zoom < TVQEditorPrinter::kMaxZoom);
  BtnZoomOut->setEnabled(zoom > TVQEditorPrinter::kMinZoom);
  LabelZoom->setText(QStringLiteral("%1%").arg(zoom));
}

// Page buttons and page keys all come through here, so the label and the enabled buttons follow
// each jump.
void TVQEditorPrintPreview::ShowPage(int N) {
  printer_->SetPage(N);
  UpdatePageControls();
}

// The field edited last wins: From 7 with To 4 raises To to 7.
void TVQEditorPrintPreview::FromExit() {
  if (EditTo->value() < EditFrom->value()) EditTo->setValue(EditFrom->value());
}

// The counterpart of FromExit: To 2 with From 5 lowers From to 2.
void TVQEditorPrintPreview::ToExit() {
  if (EditTo->value() < EditFrom->value()) EditFrom->setValue(EditTo->value());
}

// ---- Printing ----

void TVQEditorPrintPreview::PrintClick() {
  // Print can be triggered while a page field still has the focus, for example by its mnemonic,
  // and then editingFinished has not run yet. The bounds are matched here so that from <= to holds
  // below.
  if (EditFrom->hasFocus()) FromExit();
  if (EditTo->hasFocus()) ToExit();
  const int from = EditFrom->value(), to = EditTo->value();
  // Only a single page can miss the filter entirely; a range of two or more pages contains both an
  // odd and an even one.
  if (from == to && RadioPagesOdd->isChecked() && from % 2 == 0) {
    ShowMessage(tr("You chose to print only odd-numbered pages, and print only page %1.").arg(from) + "\r\n" +
                tr("Since page %1 is even-numbered, nothing will be printed.").arg(from));
    return;
  }
  if (from == to && RadioPagesEven->isChecked() && from % 2 == 1) {
    ShowMessage(tr("You chose to print only even-numbered pages, and print only page %1.").arg(from) + "\r\n" +
                tr("Since page %1 is odd-numbered, nothing will be printed.").arg(from));
    return;
  }
  // A failed print job is told here: the dialog runs in its own event loop, which an exception must not cross.
  try {
    // Reverse order is asked for by swapping the bounds: pages 2 to 5 become PrintPages(5, 2).
    if (CheckReversed->isChecked())
      printer_->PrintPages(to, from);
    else
      printer_->PrintPages(from, to);
  } catch (const Exception& E) {
    ShowMessage(QString::fromStdU16String(E.Message()));
    return;
  } catch (const std::exception& E) {
    ShowMessage(QString::fromUtf8(E.what()));
    return;
  }
  // Reached only when PrintPages returned without an exception.
  printed_ = true;
  // Printing all pages from first to last completes the dialog. After a part, such as pages 1 to 3
  // of 10, it stays open for further ranges.
  if (from == 1 && to == printer_->PageCount() && RadioPagesAll->isChecked()) {
    accept();
    return;
  }
  printer_->update();
  UpdatePageControls();
}

void TVQEditorPrintPreview::PrintSetupClick() {
  if (!RunPrinterSetup()) return;
  // The setup dialog changes the application's printer object in place. A view that already uses
  // it sees the same pointer, so its metrics have to be read again explicitly; otherwise the view
  // is switched to that printer.
  if (&ApplicationPrinter() == printer_->Printer())
    printer_->UpdatePrinterMetrics();
  else
    printer_->SetPrinter(&ApplicationPrinter());
  UpdateControls();
  printer_->update();
}

void TVQEditorPrintPreview::TextLayoutClick() {
  // A handler replaces the built-in layout dialog altogether, and its result tells whether the
  // controls need refreshing.
  if (OnTextLayout) {
    if (OnTextLayout(*this)) UpdateControls();
    return;
  }
  if (!Layouts || Layouts->Count() == 0) return;
  // Made on first use and kept for later calls.
  if (!layoutForm_) layoutForm_ = std::make_unique<TFormTextLayout>(this);
  if (!RunLayoutDialog(*layoutForm_)) return;
  // The list may have changed in the dialog, so the index is brought within it before Config uses
  // it.
  SelectedLayout = Layouts->Limit(SelectedLayout);
  // Without carets: the printer view shows none.
  ApplyTextLayout(Layouts->Config(SelectedLayout), *printer_, nullptr);
  // The new layout can change the number of pages, so pagination comes before UpdateControls reads
  // the count.
  printer_->Repaginate();
  UpdateControls();
  printer_->update();
}

bool TVQEditorPrintPreview::RunLayoutDialog(TFormTextLayout& Form) {
  return Form.Execute(*Layouts, nullptr, SelectedLayout, OtherLayout);
}

void TVQEditorPrintPreview::ShowMessage(const QString& Text) { QMessageBox::critical(this, windowTitle(), Text); }

// The print dialog serves only to choose settings here; accepting it prints nothing by itself.
bool TVQEditorPrintPreview::RunPrinterSetup() {
  QPrintDialog dialog(&ApplicationPrinter(), this);
  return dialog.exec() == QDialog::Accepted;
}

// ---- Showing ----

void TVQEditorPrintPreview::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored, and must not reset the range or printed_.
  if (Event->spontaneous()) return;
  // Decided on each showing because the handler and the layouts can be set after construction. The
  // condition matches the one TextLayoutClick acts on.
  BtnTextLayout->setEnabled(static_cast<bool>(OnTextLayout) || (Layouts && Layouts->Count() > 0));
  // Fitted to the screen, 32 pixels inside it.
  if (QScreen* s = screen()) {
    const QSize room = s->availableGeometry().size() - QSize(32, 32);
    if (room.height() < height() || room.width() < width()) resize(size().boundedTo(room));
  }
  BtnPrint->setFocus();
  // Brings the maximum of EditTo up to date, which the full range set below relies on.
  UpdateControls();
  EditFrom->setValue(1);
  EditTo->setValue(EditTo->maximum());
  // Without a selection handed over, the whole text is paginated, whatever an earlier use chose.
  const bool hasSelection = printer_->Selection() != nullptr;
  CheckSelectionOnly->setEnabled(hasSelection);
  if (!hasSelection) CheckSelectionOnly->setChecked(false);
  // Called explicitly because setChecked sends no signal when the box already has that state.
  printer_->SetSelectionOnly(hasSelection && CheckSelectionOnly->isChecked());
  printer_->SetAvailableSize(ScrollBox->viewport()->width(), ScrollBox->viewport()->height());
  // The selection mode can change the page count. EditTo stands at its maximum and so follows to
  // the new last page.
  UpdateControls();
  printed_ = false;
}

void TVQEditorPrintPreview::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  // A tooltip is a window of its own and could otherwise stay on the screen after the dialog is
  // gone.
  QToolTip::hideText();
}

// ---- Keys, wheel and middle button ----

bool TVQEditorPrintPreview::PreviewKey(QKeyEvent& Event) {
  const bool ctrl = (Event.modifiers() & Qt::ControlModifier) != 0;
  const bool keypad = (Event.modifiers() & Qt::KeypadModifier) != 0;
  switch (Event.key()) {
    // True means the key is used up. A page step must not be passed on, because the event would
    // travel up through the filtered parents and step again at each one.
    case Qt::Key_PageUp: ShowPage(ctrl ? 1 : printer_->Page() - 1); return true;
    case Qt::Key_PageDown: ShowPage(ctrl ? printer_->PageCount() : printer_->Page() + 1); return true;
    case Qt::Key_Plus:
      // Only the keypad's plus and minus zoom; the same characters from the main keys go on to the
      // focused control.
      if (!keypad) return false;
      printer_->ZoomIn();
      UpdateZoomControls();
      return true;
    case Qt::Key_Minus:
      if (!keypad) return false;
      printer_->ZoomOut();
      UpdateZoomControls();
      return true;
    // False lets a page field also move its cursor. Seeing the key again in a parent does no harm,
    // since jumping to the first page twice ends in the same place.
    case Qt::Key_Home: ShowPage(1); return false;
    case Qt::Key_End: ShowPage(printer_->PageCount()); return false;
    default: return false;
  }
}

void TVQEditorPrintPreview::keyPressEvent(QKeyEvent* Event) {
  // Keys that no control took (the printer view passes all of them on).
  if (PreviewKey(*Event)) return;
  // The base class gives Escape and Enter their usual meaning in a dialog.
  QDialog::keyPressEvent(Event);
}

void TVQEditorPrintPreview::Wheel(QWheelEvent& Event) {
  const int steps = Event.angleDelta().y();
  // A purely horizontal wheel movement has no vertical part and would otherwise count as a step
  // down.
  if (steps == 0) return;
  if ((Event.modifiers() & Qt::ControlModifier) != 0) {
    // One event is one zoom step, however large its delta.
    steps > 0 ? printer_->ZoomIn() : printer_->ZoomOut();
    UpdateZoomControls();
    return;
  }
  QScrollBar* bar = ScrollBox->verticalScrollBar();
  bar->setValue(bar->value() + (steps > 0 ? -bar->singleStep() : bar->singleStep()));
}

void TVQEditorPrintPreview::MiddleScroll(const QPoint& InBox) {
  if ((QApplication::mouseButtons() & Qt::MiddleButton) == 0) return;
  const QWidget* box = ScrollBox;
  const QWidget* client = ScrollBox->viewport();
  // The pointer's place in the box picks the same fraction of the scroll range: with a view 1500
  // high and a viewport and box of 500, y = 250 gives 1000 * 250 / 500 = 500, the middle. A view
  // smaller than the viewport gives a negative value, which the scroll bar limits to its range.
  // The max guards against division by zero.
  const double y = static_cast<double>(printer_->height() - client->height()) * InBox.y() / std::max(1, box->height());
  const double x = static_cast<double>(printer_->width() - client->width()) * InBox.x() / std::max(1, box->width());
  ScrollBox->verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
  ScrollBox->horizontalScrollBar()->setValue(static_cast<int>(std::lround(x)));
}

bool TVQEditorPrintPreview::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::KeyPress:
      // isAncestorOf holds only within the same window, so keys typed in another dialog opened
      // from this one are not taken.
      if (Watched != this && Watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(Watched)))
        return PreviewKey(*static_cast<QKeyEvent*>(Event));
      break;
    case QEvent::Wheel:
      if (Watched == ScrollBox->viewport() || Watched == printer_) {
        Wheel(*static_cast<QWheelEvent*>(Event));
        // Used up, so the scroll area does not scroll a second time and the event does not climb
        // from the view to the viewport and return here.
        return true;
      }
      break;
    case QEvent::Resize:
      if (Watched == ScrollBox->viewport()) {
        printer_->SetAvailableSize(ScrollBox->viewport()->width(), ScrollBox->viewport()->height());
        // The zoom may depend on the available size, so its label and buttons are refreshed along
        // with it.
        UpdateZoomControls();
      }
      break;
    case QEvent::MouseMove:
      // Covers the area around the page; moves over the view itself arrive through OnMouseMoved.
      if (Watched == ScrollBox->viewport())
        MiddleScroll(
            static_cast<QWidget*>(Watched)->mapTo(ScrollBox, static_cast<QMouseEvent*>(Event)->position().toPoint()));
      break;
    default: break;
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace edsvc
