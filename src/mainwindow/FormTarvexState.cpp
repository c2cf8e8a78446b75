// The main window's state: the settings file, the two layout files, the panels' arrangements and the looks.
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <exception>

#include "editorservices/DMSearchModules.h"
#include "editorservices/FontData.h"
#include "editorservices/SearchControlLink.h"
#include "editorservices/TextLayoutConfig.h"
#include "mainwindow/DockingLayoutMenu.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/ForumHost.h"
#include "mainwindow/FrameAssistant.h"
#include "platform/strings.h"
#include "text/AppLocation.h"
#include "text/VQIniFiles.h"
#include "windowbase/FormPlacement.h"
#include "windowbase/TarvexPrefs.h"

using wb::TPanelId;

namespace {

constexpr char16_t kStateSection[] = u"State";
constexpr char16_t kLibrarySection[] = u"Library";
constexpr char16_t kMainFormSection[] = u"MainForm";
// The version of the stored toolbar and docking layouts; another version's files are not read.
constexpr int kLayoutVersion = 400;
constexpr char16_t kToolbarsSection[] = u"Toolbars";
constexpr char16_t kDockingSection[] = u"Docking";
// Resolutions from which the icons are large by default, and from which they are always large.
constexpr int kLargeIconsDefaultDpi = 120, kLargeIconsOnlyDpi = 144;
constexpr int kSmallIcon = 16, kLargeIcon = 24;
// A first start's window: its designed size, grown to this share (in fifths) of a larger monitor and never
// larger than the monitor.
constexpr int kFirstStartWidth = 1100, kFirstStartHeight = 720, kFirstStartFifths = 4;
// The file selector's tree shows a folder name of this many characters this many levels down (one
// indentation step each), after its mark and icon, inside the panel's frame and beside a vertical scroll bar.
constexpr int kNameChars = 24, kNameLevels = 5, kTreeIndent = 20, kPanelFrame = 40;
// Items of the library search history kept.
constexpr int kLibraryHistoryCount = 16;

std::u16string JoinLines(const QStringList& Items) { return Items.join(QStringLiteral("\r\n")).toStdU16String(); }

QStringList SplitLines(const std::u16string& Text) {
  QStringList items = QString::fromStdU16String(Text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
  return items;
}

}  // namespace

std::u16string TFormTarvex::BarsFileName() const {
  if (IsRemovableDrive) {
    std::u16string base = AppExeName.substr(AppExeName.rfind(u'/') + 1);
    const size_t dot = base.rfind(u'.');
    if (dot != std::u16string::npos && dot > 0) base.resize(dot);
    return AppFolder + base + u"Bars.ini";
  }
  const std::u16string settings = SettingsFileName();
  return settings.substr(0, settings.rfind(u'/') + 1) + u"Bars.ini";
}

std::u16string TFormTarvex::DockFileName() const {
  std::u16string bars = BarsFileName();
  return bars.replace(bars.size() - 8, 4, u"Dock");
}

void TFormTarvex::LoadState() {
  TMemIniFile& ini = prefs_->GetIniFile();
  LoadStateFromIni(ini);
  prefs_->CloseIniFile(false);
}

void TFormTarvex::LoadStateFromIni(TMemIniFile& Ini) {
  RestorePlacement(Ini);
  const bool highDpi = screens_->Dpi() >= kLargeIconsOnlyDpi;
  const bool layoutsCurrent = Ini.ReadInteger(kStateSection, u"ToolbarVersion", 0) == kLayoutVersion;
  try {
    // At high resolutions the icons are always large.
    if (highDpi) {
      SetLargeIcons(true);
      Command("ActionViewLargeIcons")->setVisible(false);
    }
    // The preferences.
    prefs_->Load();
    // The toolbars, or the first start's defaults.
    if (layoutsCurrent) {
      LoadLayoutFiles(BarsFileName(), {});
    } else {
      ApplyFirstStartDefaults();
    }
    if (highDpi) SetLargeIcons(true);
    SetLockToolbars(Ini.ReadBool(kStateSection, u"LockToolbars", false));
    // The docking arrangement and the saved layouts; layouts of another version are thrown away.
    if (Ini.ReadInteger(kStateSection, u"DockingVersion", 0) == kLayoutVersion) {
      LoadLayoutFiles({}, DockFileName());
      Command("ActionViewAction")->trigger();
      layoutMenu_->LoadState(Ini, !layoutsCurrent);
    } else {
      layoutMenu_->LoadState(Ini, true);
      sizeDocksOnShow_ = true;
    }
  } catch (const std::exception&) {
    // A damaged layout leaves the designed one.
  }
  // Every panel's state; one panel's damaged state does not keep the window from starting.
  auto load = [](auto&& Step) {
    try {
      Step();
    } catch (const std::exception&) {
      // That panel keeps its defaults; the others still load.
    }
  };
  for (TPanelId id :
       {TPanelId::Action, TPanelId::FileSelector, TPanelId::Sequence, TPanelId::Library, TPanelId::Results})
    load([&] { PanelCalls(id).LoadState(Ini); });
  load([&] {
    if (auto* module = edsvc::FindSearchModule(u"DMSearchResults")) {
      module->LoadFromIni(Ini, std::u16string(edsvc::kSearchResultsSection));
      ComboResultsSearch->setEditText(QString::fromStdU16String(module->SearchText));
    }
  });
  load([&] { PanelCalls(TPanelId::Editor).LoadState(Ini); });
  load([&] {
    if (auto* module = edsvc::FindSearchModule(u"DMSearchEditor")) {
      module->LoadFromIni(Ini, std::u16string(edsvc::kSearchEditorSection));
      ComboEditorSearch->setEditText(QString::fromStdU16String(module->SearchText));
      ComboEditorReplace->setEditText(QString::fromStdU16String(module->ReplacementText));
    }
  });
  load([&] { PanelCalls(TPanelId::Undo).LoadState(Ini); });
  // ---- Forum panel
  load([&] {
    if (forum_) forum_->LoadState(Ini);
  });
  // The look.
  SetOffice11(Ini.ReadBool(kStateSection, u"Office11", false));
  // The library search history.
  ComboLibrarySearch->clear();
  ComboLibrarySearch->addItems(SplitLines(Ini.ReadString(kLibrarySection, u"SearchHistory", u"")));
  ApplyPrefs();
  // A visible undo history is filled at once.
  if (!Panel(TPanelId::Undo)->isHidden()) PanelCalls(TPanelId::Undo).Freshen(false);
}

void TFormTarvex::ApplyFirstStartDefaults() {
  // Reading-direction buttons for users who type right to left.
  if (edsvc::SystemLayoutLocale().RightToLeftKeyboard)
    for (const char* name : {"BtnActionRightToLeft", "BtnResultsRightToLeft", "BtnEditorRightToLeft"})
      if (QAction* button = findChild<QAction*>(QLatin1String(name))) button->setVisible(true);
  if (screens_->Dpi() >= kLargeIconsDefaultDpi) SetLargeIcons(true);
}

void TFormTarvex::ApplyPrefs() {
  Command("BtnAssistantMouse")->setChecked(prefs_->AssistantMouse);
  assistant_->MouseHints = prefs_->AssistantMouse;
  if (!prefs_->AssistantFont.Name.empty()) {
    QFont font = assistant_->HTMLabel->font();
    edsvc::FontDataToFont(prefs_->AssistantFont, font, false);
    assistant_->ApplyFont(font);
  }
  for (TPanelId id : {TPanelId::FileSelector, TPanelId::Action, TPanelId::Sequence, TPanelId::Library,
                      TPanelId::Results, TPanelId::Editor, TPanelId::Undo})
    PanelCalls(id).ApplyPrefs(*prefs_);
  // ---- Forum panel
  if (forum_) forum_->ApplyPrefs(*prefs_);
}

void TFormTarvex::SaveState() {
  TMemIniFile& ini = prefs_->GetIniFile();
  try {
    SaveStateToIni(ini);
  } catch (...) {
    prefs_->CloseIniFile(true);
    throw;
  }
  prefs_->CloseIniFile(true);
  SaveLayoutFiles(BarsFileName(), DockFileName());
}

void TFormTarvex::SaveStateToIni(TMemIniFile& Ini) {
  SavePlacement(Ini);
  prefs_->Save();
  Ini.WriteInteger(kStateSection, u"ToolbarVersion", kLayoutVersion);
  Ini.WriteInteger(kStateSection, u"DockingVersion", kLayoutVersion);
  Ini.WriteBool(kStateSection, u"LockToolbars", locked_);
  for (TPanelId id :
       {TPanelId::FileSelector, TPanelId::Action, TPanelId::Sequence, TPanelId::Library, TPanelId::Results})
    PanelCalls(id).SaveState(Ini);
  if (auto* module = edsvc::FindSearchModule(u"DMSearchResults"))
    module->SaveToIni(Ini, std::u16string(edsvc::kSearchResultsSection), true);
  PanelCalls(TPanelId::Editor).SaveState(Ini);
  if (auto* module = edsvc::FindSearchModule(u"DMSearchEditor"))
    module->SaveToIni(Ini, std::u16string(edsvc::kSearchEditorSection), true);
  PanelCalls(TPanelId::Undo).SaveState(Ini);
  Ini.WriteBool(kStateSection, u"Office11", office11_);
  QStringList history;
  for (int i = 0; i < ComboLibrarySearch->count() && i < kLibraryHistoryCount; ++i)
    history << ComboLibrarySearch->itemText(i);
  Ini.WriteString(kLibrarySection, u"SearchHistory", JoinLines(history));
  layoutMenu_->SaveState(Ini);
  // ---- Forum panel
  if (forum_) forum_->SaveState(Ini);
}

void TFormTarvex::SaveStateIgnoringErrors() {
  try {
    SaveState();
  } catch (const std::exception&) {
    // The window is closing or the session ending: a state that cannot be saved leaves the last one saved.
  }
}

bool TFormTarvex::LoadLayoutFiles(const std::u16string& BarsFile, const std::u16string& DockFile) {
  bool ok = true;
  if (!BarsFile.empty()) {
    TVQMemIniFile bars(BarsFile);
    if (bars.ReadInteger(kToolbarsSection, u"Version", 0) != kLayoutVersion) {
      ok = false;
    } else {
      for (QToolBar* bar : findChildren<QToolBar*>())
        if (bars.SectionExists(bar->objectName().toStdU16String()))
          bar->setVisible(bars.ReadBool(bar->objectName().toStdU16String(), u"Visible", true));
      if (Command("ActionViewLargeIcons")->isVisible())
        SetLargeIcons(bars.ReadBool(kToolbarsSection, u"LargeIcons", largeIcons_));
    }
  }
  if (!DockFile.empty()) {
    TVQMemIniFile dock(DockFile);
    const QByteArray state =
        QByteArray::fromBase64(QString::fromStdU16String(dock.ReadString(kDockingSection, u"State", u"")).toLatin1());
    if (dock.ReadInteger(kDockingSection, u"Version", 0) != kLayoutVersion || state.isEmpty() ||
        !restoreState(state, kLayoutVersion)) {
      // What Qt could not read may have moved some panels already: the default arrangement as a whole.
      restoreState(defaultState_, kLayoutVersion);
      ok = false;
    }
    DockToolbarsBack();
  }
  return ok;
}

void TFormTarvex::SaveLayoutFiles(const std::u16string& BarsFile, const std::u16string& DockFile) {
  if (!BarsFile.empty()) {
    TVQMemIniFile bars;
    bars.Rename(BarsFile, false);
    bars.WriteInteger(kToolbarsSection, u"Version", kLayoutVersion);
    bars.WriteBool(kToolbarsSection, u"LargeIcons", largeIcons_);
    for (QToolBar* bar : findChildren<QToolBar*>())
      bars.WriteBool(bar->objectName().toStdU16String(), u"Visible", !bar->isHidden());
    bars.UpdateFile();
  }
  if (!DockFile.empty()) {
    TVQMemIniFile dock;
    dock.Rename(DockFile, false);
    dock.WriteInteger(kDockingSection, u"Version", kLayoutVersion);
    dock.WriteString(kDockingSection, u"State",
                     QString::fromLatin1(saveState(kLayoutVersion).toBase64()).toStdU16String());
    dock.UpdateFile();
  }
}

void TFormTarvex::SetLockToolbars(bool Locked) {
  locked_ = Locked;
  for (QToolBar* bar : findChildren<QToolBar*>())
    if (toolBarArea(bar) != Qt::NoToolBarArea) bar->setMovable(!Locked);
  Command("ActionViewLockToolbars")->setChecked(Locked);
}

void TFormTarvex::SetLargeIcons(bool Large) {
  largeIcons_ = Large;
  const int size = Large ? kLargeIcon : kSmallIcon;
  setIconSize(QSize(size, size));
  for (QToolBar* bar : findChildren<QToolBar*>()) bar->setIconSize(QSize(size, size));
  Command("ActionViewLargeIcons")->setChecked(Large);
}

void TFormTarvex::SetOffice11(bool On) {
  // The flat look: the tabs of tabbed panels as a document's.
  office11_ = On;
  setDocumentMode(On);
  Command("ActionViewOffice")->setChecked(On);
}

void TFormTarvex::DockToolbarsBack() {
  if (QToolBar* view = ToolBar("BarView")) {
    if (toolBarArea(view) != Qt::TopToolBarArea) addToolBar(Qt::TopToolBarArea, view);
  }
  for (QToolBar* bar : findChildren<QToolBar*>()) {
    if (bar->objectName() == u"BarResultsSearch" || bar->objectName() == u"BarEditorSearch") continue;
    bar->setVisible(true);
  }
}

void TFormTarvex::ArrangePanels(TWindowLayout Layout) {
  auto D = [this](TPanelId Id) { return Panel(Id); };
  const bool dual = Layout == TWindowLayout::DualMonitorTabbed || Layout == TWindowLayout::DualMonitorSide;
  if (dual && screens_->Count() < 2) return;
  setUpdatesEnabled(false);
  for (QDockWidget* dock : docks_) {
    // Back into the window first: a panel taken out while floating would stay a window of its own.
    if (dock->isFloating()) dock->setFloating(false);
    removeDockWidget(dock);
  }
  // The monitor the window is not on.
  const int here = screens_->IndexAt(frameGeometry().center());
  const QRect other = screens_->Bounds(here == 0 ? 1 : 0);
  auto floatOn = [this](QDockWidget* Dock, const QRect& Bounds) {
    addDockWidget(Qt::RightDockWidgetArea, Dock);
    Dock->setFloating(true);
    Dock->setGeometry(Bounds);
  };
  auto tabs = [this](QDockWidget* First, std::initializer_list<QDockWidget*> Others) {
    for (QDockWidget* other : Others) tabifyDockWidget(First, other);
  };
  switch (Layout) {
    case TWindowLayout::Restore:
      addDockWidget(Qt::LeftDockWidgetArea, D(TPanelId::FileSelector));
      splitDockWidget(D(TPanelId::FileSelector), D(TPanelId::Action), Qt::Horizontal);
      splitDockWidget(D(TPanelId::Action), D(TPanelId::Assistant), Qt::Horizontal);
      tabs(D(TPanelId::Action), {D(TPanelId::Sequence), D(TPanelId::Library), D(TPanelId::Results), D(TPanelId::Editor),
                                 D(TPanelId::Undo), D(TPanelId::Forum)});
      break;
    case TWindowLayout::SideBySide:
      addDockWidget(Qt::LeftDockWidgetArea, D(TPanelId::FileSelector));
      splitDockWidget(D(TPanelId::FileSelector), D(TPanelId::Action), Qt::Horizontal);
      splitDockWidget(D(TPanelId::Action), D(TPanelId::Results), Qt::Horizontal);
      splitDockWidget(D(TPanelId::Results), D(TPanelId::Assistant), Qt::Horizontal);
      splitDockWidget(D(TPanelId::Action), D(TPanelId::Sequence), Qt::Vertical);
      tabs(D(TPanelId::Action), {D(TPanelId::Editor)});
      tabs(D(TPanelId::Results), {D(TPanelId::Library), D(TPanelId::Undo), D(TPanelId::Forum)});
      break;
    case TWindowLayout::DualMonitorTabbed:
      addDockWidget(Qt::LeftDockWidgetArea, D(TPanelId::FileSelector));
      splitDockWidget(D(TPanelId::FileSelector), D(TPanelId::Action), Qt::Horizontal);
      splitDockWidget(D(TPanelId::Action), D(TPanelId::Assistant), Qt::Horizontal);
      tabs(D(TPanelId::Action), {D(TPanelId::Library), D(TPanelId::Editor), D(TPanelId::Undo)});
      floatOn(D(TPanelId::Sequence), other);
      floatOn(D(TPanelId::Results), other);
      floatOn(D(TPanelId::Forum), other);
      break;
    case TWindowLayout::DualMonitorSide:
      addDockWidget(Qt::LeftDockWidgetArea, D(TPanelId::FileSelector));
      splitDockWidget(D(TPanelId::FileSelector), D(TPanelId::Action), Qt::Horizontal);
      splitDockWidget(D(TPanelId::Action), D(TPanelId::Sequence), Qt::Horizontal);
      splitDockWidget(D(TPanelId::Sequence), D(TPanelId::Assistant), Qt::Horizontal);
      tabs(D(TPanelId::Sequence), {D(TPanelId::Library), D(TPanelId::Undo), D(TPanelId::Forum)});
      floatOn(D(TPanelId::Results), QRect(other.x(), other.y(), other.width() / 2, other.height() / 2));
      floatOn(D(TPanelId::Editor),
              QRect(other.x() + other.width() / 2, other.y(), other.width() - other.width() / 2, other.height() / 2));
      break;
  }
  for (QDockWidget* dock : docks_) dock->show();
  // The first tab of each group is the one shown.
  for (TPanelId id : {TPanelId::Action, TPanelId::Results, TPanelId::Sequence}) D(id)->raise();
  SizeDocks(Layout);
  setUpdatesEnabled(true);
  DockToolbarsBack();
  assistant_->ShowWelcome();
}

void TFormTarvex::SizeDocks(TWindowLayout Layout) {
  auto D = [this](TPanelId Id) { return Panel(Id); };
  const int W = std::max(1, width()), H = std::max(1, height() - menuBar()->height());
  switch (Layout) {
    case TWindowLayout::Restore:
    case TWindowLayout::DualMonitorTabbed:
      resizeDocks({D(TPanelId::FileSelector), D(TPanelId::Assistant)}, {W / 5, W / 6}, Qt::Horizontal);
      break;
    case TWindowLayout::SideBySide:
      resizeDocks({D(TPanelId::FileSelector), D(TPanelId::Action), D(TPanelId::Assistant)}, {W / 6, W * 17 / 48, W / 8},
                  Qt::Horizontal);
      resizeDocks({D(TPanelId::Action)}, {(H / 4) * 3}, Qt::Vertical);
      break;
    case TWindowLayout::DualMonitorSide:
      resizeDocks({D(TPanelId::FileSelector), D(TPanelId::Action), D(TPanelId::Assistant)}, {W / 6, W / 3, W / 8},
                  Qt::Horizontal);
      break;
  }
}

int TFormTarvex::NameColumnWidth() const {
  const QFontMetrics metrics(Panel(TPanelId::FileSelector)->font());
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return metrics.horizontalAdvance(QString(kNameChars, QLatin1Char('x'))) + kNameLevels * kTreeIndent + 2 * icon +
         scrollBar + kPanelFrame;
}

void TFormTarvex::SizeFirstStartDocks() {
  // The default arrangement's sizes, except that the file selector is wide enough to show names in its tree
  // (a fifth of a small window is not), up to a third of the window.
  SizeDocks(TWindowLayout::Restore);
  const int W = std::max(1, width());
  const int files = std::max(W / 5, std::min(NameColumnWidth(), W / 3));
  if (files > W / 5)
    resizeDocks({Panel(TPanelId::FileSelector), Panel(TPanelId::Assistant)}, {files, W / 6}, Qt::Horizontal);
}

void TFormTarvex::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!sizeDocksOnShow_) return;
  sizeDocksOnShow_ = false;
  QTimer::singleShot(0, this, [this] { SizeFirstStartDocks(); });
}

// The window's place on the monitors the screens interface reports (fakes in tests), kept as every window's is.
static std::vector<QRect> MonitorBounds(const IScreens& Screens) {
  std::vector<QRect> monitors;
  for (int i = 0; i < Screens.Count(); ++i) monitors.push_back(Screens.Bounds(i));
  return monitors;
}

void TFormTarvex::RestorePlacement(TMemIniFile& Ini) {
  const std::vector<QRect> monitors = MonitorBounds(*screens_);
  if (!Ini.SectionExists(kMainFormSection) && !monitors.empty()) {
    // A first start: the designed size, grown on a large monitor and fitted to a small one, in the middle of
    // the monitor the window is on.
    const QRect monitor = monitors[static_cast<size_t>(wb::MonitorAt(monitors, geometry().center()))];
    const QSize size(std::min(std::max(kFirstStartWidth, monitor.width() * kFirstStartFifths / 5), monitor.width()),
                     std::min(std::max(kFirstStartHeight, monitor.height() * kFirstStartFifths / 5), monitor.height()));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, monitor));
    return;
  }
  const QRect current = geometry();
  const wb::TPlacement placement =
      wb::ReadFormPlacement(Ini, kMainFormSection, current, wb::MonitorAt(monitors, current.center()), monitors);
  if (placement.Changed) setGeometry(placement.Bounds);
  if (placement.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormTarvex::SavePlacement(TMemIniFile& Ini) const {
  const QRect rect = normalGeometry().isValid() ? normalGeometry() : geometry();
  const std::vector<QRect> monitors = MonitorBounds(*screens_);
  wb::WriteFormPlacement(Ini, kMainFormSection, rect, isMaximized(), wb::MonitorAt(monitors, geometry().center()));
}
