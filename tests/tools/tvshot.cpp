// tvshot: renders one named scene of the user interface offscreen to a PNG file, so that widgets can be looked
// at (and compared) without a display. It runs on the offscreen platform, except that --display shows the scene on
// the real display and grabs it from the screen.
//
// Usage: tvshot [--size WxH] [--font FAMILY:PT] NAME [INIFILE] -o OUT.png
//        tvshot --list
//        tvshot NAME INIFILE OUT.png        (the first form)
// --size resizes the scene's window (menus keep their own size), --font sets the application font. The scenes
// that read an INI file fill their widget from it (an empty list without one). Scenes:
//   historymenu       a recent-item menu from section [History] ("Count", "Item0".."ItemN")
//   historydialog     the organise dialog of that list
//   favouritesmenu    a favourites menu from section [Favorites] (the nested favourites form)
//   favouritesdialog  the file favourites dialog over that tree
//   carets            every caret shape in each behaviour (the INI file is not read)
//   editorwindow      an editor window with scroll bars, a selection, line-break glyphs, spaced text, a margin
//                     line, a page break, a caret and the middle-button scrolling anchor
//   hex               the hex editor over the file named in place of the INI file, with the options
//                     --bytes-per-row N (0: as many as fit), --caret OFFSET[:hex|char], --select FROM:TO,
//                     --top ROW, --split (a second window below, one screen further), --scheme FILE (the bytes
//                     coloured by that custom colouring scheme) and --overwrite (type-over mode, a block caret)
//   text              the text editor over the file named in place of the INI file, with the options
//                     --wrap view|N (at the window's width or after N columns), --numbers lines|paras,
//                     --spaces, --breaks style|mixed|crlf|lf|cr|pilcrow (line breaks always shown),
//                     --select FROM:TO[:rect], --range FROM:TO (the search range), --top LINE and --split
//                     (a second view of the same editor below)
// Text layouts.
//                     and --layout 0|1|2|3 (proportional, monospaced grid, shaped left to right, shaped right to
//                     left)
//   inputbox          a small input box in place of the INI file's name stands its text (or --file FILE), coloured
//                     by --parser regex|replace|placeholders|regexlist|literallist|wildcard|filemask|filemaskregex
//                     (no parser: the plain box) with --palette default|wob|none; the list kinds split items at line
//                     breaks unless --item, --pair (one replacement per term) or --label name their delimiters
// ---- Proxy settings dialog and the --display switch ----
//   proxy             the proxy settings dialog over the INI file's [ProxySettings] (the environment's proxy as the
//                     detected one, no keyring asked)
// ---- Shared dialogs and controls ----
//   message, progress, pathplaceholders, locationplaceholders: see tvshot_shared.h
//   main: the main window from a settings folder after a layout command; see tvshot_main.h
// ---- Part editors ----
//   actionpart, matchplaceholders: see tvshot_actionpart.h
//   action: see tvshot_action.h
//   run, runprogress, openmatch: a run of an action file over a folder in the main window, the run while it goes
//                     on, a match of its results opened in the editor panel; see tvshot_run.h
// ---- Column header line ----
//   headers           the code editor's column header line over the file named in place of the INI file, with
//                     --headers COL:CAPTION[:r|c|m],... (right-justified, centred, a full-height marker) and
//                     --ruler N (0 none, -1 captions only, N: columns numbered every N)
// ---- The code scene ----
//   code              the code editor with folding over the file named in place of the INI file, with the options
//                     --fold-indent (blocks by indentation), --fold P-Q[,P-Q...] (folded blocks by paragraphs),
//                     --marks LINE:N[,...] (margin marks 1 to 11), --numbers lines|paras, --top LINE and
//                     --nav SCHEME (blocks from a navigation scheme); the blocks are listed on standard output
//                     --marks LINE:N[,...] (margin marks 1 to 11), --numbers lines|paras and --top LINE; the
//                     blocks are listed on standard output
// ---- Widget scenes ----
//   fontcombo         the font combo box filled with the installed families; --open shows its list and the sample
//                     window with the entry below the chosen one highlighted
//   colorbutton       the colour button in --color C (a number, $BBGGRR, clDefault or clNone); --open shows its
//                     palette with the colour marked
// ---- Editor controls ----
//   filecontrol       the file editor control over the file named in place of the INI file, as text, or as bytes
//                     with --hex (--syntax-hex: coloured bytes); web and mail addresses coloured; the model is
//                     listed on standard output
//   stringcontrol     the string editor control holding the text named in place of the INI file
// ---- Scheme download ----
//   schemedownload    the scheme download dialog with --kind cscs|fns over the list of --server URL (the script's
//                     address); the rows are printed as "caption|status"
// ---- Configuration dialogs ----
//   caretdialog       the caret dialog on the built-in carets, the flag caret selected
//   layoutdialog      the text layout dialog on the built-in layouts; --from-preview: as printing opens it (no
//                     carets, printer fonts)
//   search            a search command on a file control (tvshot search FILE --find TEXT ..., see tvshot_search.h)
//   open              a file opened in the file or code editor control with its default schemes (tvshot open FILE
//                     [--code], see tvshot_open.h)
// ---- The results view scene ----
//   results           the results view over a results document (tvshot results FILE.tvr [--options ...], see
//                     tvshot_results.h)
//   matcheditor       a file in the match editor with its record's matches (tvshot matcheditor FILE RESULTS.tvr,
//                     see tvshot_matcheditor.h)
// A new scene is one function and one row of the scene table.
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/UndoBase.h"
#include "editor/VQCaret.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/SyntaxInputParsers.h"
#include "editorfeatures/SyntaxListParsers.h"
#include "editorfeatures/SyntaxMatches.h"
#include "editorfeatures/SyntaxOverlay.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorfeatures/SyntaxRegexColors.h"
#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/FavoritesForm.h"
#include "editorservices/HistoryMenuForm.h"
#include "editorservices/TextLayoutDesktop.h"
#include "editorviews/SyntaxViewColors.h"
#include "editorviews/VQEditHexSyntax.h"
#include "editorviews/VQEditorSyntax.h"
#include "editorviews/VQHexView.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"
#include "textbuffer/VQEditDataUnicodeString.h"
#include "textbuffer/VQEditFile.h"
// ---- Column header line ----
#include "tvshot_headers.h"
// ---- The code scene ----
#include "tvshot_code.h"
// ---- Widget scenes ----
#include "tvshot_widgets.h"
// ---- The print preview scene ----
#include "tvshot_print.h"
// ---- Editor controls ----
#include "tvshot_controls.h"
// ---- Scheme download ----
#include "tvshot_schemes.h"
// ---- Configuration dialogs ----
#include "tvshot_dialogs.h"
#include "tvshot_search.h"
// ---- A file opened with its default schemes ----
#include "tvshot_externaleditors.h"
#include "tvshot_fileselector.h"
#include "tvshot_open.h"
#include "tvshot_panels.h"
// Sibling tools
#include "tvshot_toolads.h"
#include "tvshot_undo.h"
// ---- The results view scene ----
#include "tvshot_results.h"
// ---- The match editor scene ----
#include "tvshot_editor.h"
#include "tvshot_matcheditor.h"
#include "tvshot_run.h"
// ---- Proxy settings dialog and the --display switch ----
#include "tvshot_display.h"
#include "tvshot_forum.h"
// ---- Preferences dialog ----
#include "tvshot_prefs.h"
#include "tvshot_proxy.h"
// ---- Shared dialogs and controls ----
#include "tvshot_main.h"
#include "tvshot_shared.h"
// ---- Part editors ----
#include "tvshot_action.h"
#include "tvshot_actionpart.h"

namespace {

using namespace edsvc;

// What a scene is given: its INI file (empty when none was named) and the window size asked for (invalid: the
// widget's own).
struct TShotOptions {
  TMemIniFile& Ini;
  QSize Size;
  const QFont* Font;  // the font asked for; null: the scene's own
};

// The hex scene's options.
struct THexShotOptions {
  std::string File;     // the file shown
  int BytesPerRow = 0;  // 0: as many as fit the window
  int64_t Caret = -1;   // -1: the start
  bool CaretInHex = false;
  int64_t SelectFrom = -1, SelectTo = -1;
  int64_t Top = -1;  // -1: where the caret puts it
  bool Split = false;
  std::string Scheme;  // a custom colouring scheme file; empty: plain bytes
  bool Overwrite = false;
};
THexShotOptions& HexShot() {
  static THexShotOptions options;
  return options;
}

// The text scene's options.
struct TTextShotOptions {
  std::string File;  // the file shown
  int Wrap = 0;      // 0 none, -1 at the window's width, n > 0 after n columns
  TNumberLines Numbers = numNone;
  bool Spaces = false;
  int Breaks = -1;  // a TVQEditorLineBreakDisplay shown always; -1: the default showing
  int64_t SelectFrom = -1, SelectTo = -1;
  bool SelectRect = false;
  int64_t RangeFrom = -1, RangeTo = -1;
  int64_t Top = -1;
  bool Split = false;
  std::string Scheme;     // a colouring scheme file
  int Palette = 0;        // the syntax preset the scheme's styles come from
  int64_t Caret = -1;     // the caret, with the brackets at it highlighted
  std::string Highlight;  // a text whose matches are highlighted over the scheme
  int Layout = 0;         // the text layout kind
};
TTextShotOptions& TextShot() {
  static TTextShotOptions options;
  return options;
}

// ---- Column header line ----
THeaderShotOptions& HeaderShot() {
  static THeaderShotOptions options;
  return options;
}
QPixmap HeadersScene(const TShotOptions& opts) { return RenderHeaderShot(HeaderShot(), opts.Size, opts.Font); }

// The input box scene's options.
struct TInputShotOptions {
  std::string Text;               // the text typed into the box
  std::string File;               // a file whose text the box shows instead
  std::string Parser;             // the colouring kind; empty: none
  int Palette = 0;                // the regex palette preset
  std::string Label, Item, Pair;  // the list kinds' delimiters
};
TInputShotOptions& InputShot() {
  static TInputShotOptions options;
  return options;
}

using TScene = std::function<QPixmap(const TShotOptions& Opts)>;

void SetHistoryCaptions(THistoryMenu& menu) {
  menu.SMaintain = u"Organise...";
  menu.SFreshen = u"Remove missing";
  menu.SClear = u"Clear list";
  menu.SEmpty = u"(empty)";
  menu.OnMaintain = [](TCustomHistoryMenu&) {};
}

void SetFavouriteCaptions(TFavorites& fav) {
  fav.SEmpty = u"(empty)";
  fav.SAdd = u"Add current file";
  fav.SMaintain = u"Organise...";
  fav.SFreshen = u"Remove missing";
  fav.FileSection = u"FavoriteFiles";
  fav.OnGetItemToAdd = [](TCustomFavorites&) -> std::unique_ptr<TFavoritesData> { return nullptr; };
  fav.OnMaintainFavorites = [](TCustomFavorites&) {};
}

QPixmap ShowMenu(QMenu& menu) {
  emit menu.aboutToShow();
  menu.adjustSize();
  return GrabShot(menu);
}

QPixmap ShowDialog(QDialog& dialog, const TShotOptions& opts) {
  if (opts.Size.isValid()) dialog.resize(opts.Size);
  dialog.show();
  QApplication::processEvents();
  return GrabShot(dialog);
}

QPixmap HistoryMenuScene(const TShotOptions& opts) {
  TMemIniFile& ini = opts.Ini;
  THistoryMenu history;
  SetHistoryCaptions(history);
  history.LoadFromIni(ini, u"History");
  QMenu menu;
  menu.addAction("Open...");
  history.MinMenuCount = 1;
  history.SetPopupMenu(&menu);
  return ShowMenu(menu);
}

QPixmap HistoryDialogScene(const TShotOptions& opts) {
  TMemIniFile& ini = opts.Ini;
  THistoryMenu history;
  history.LoadFromIni(ini, u"History");
  // The dialog's owner opens what it is handed, as the program's menus do: Open serves only with a handler.
  history.OnMaintainOpen = [](TCustomHistoryMenu&, const TCustomHistoryMenu::TItemsToOpen&) {};
  TFormHistoryMenu form;
  form.setWindowTitle("Recent files");
  form.Load(history);
  if (form.RowCount() > 0) form.List->topLevelItem(0)->setSelected(true);
  QPixmap shot = ShowDialog(form, opts);
  std::printf("open: %s, remove: %s\n", form.BtnOpen->isEnabled() ? "enabled" : "disabled",
              form.BtnRemove->isEnabled() ? "enabled" : "disabled");
  return shot;
}

QPixmap FavouritesMenuScene(const TShotOptions& opts) {
  TMemIniFile& ini = opts.Ini;
  TFavorites fav;
  SetFavouriteCaptions(fav);
  fav.LoadFromIni(ini, u"Favorites");
  QMenu menu;
  fav.SetPopupMenu(&menu);
  return ShowMenu(menu);
}

QPixmap FavouritesDialogScene(const TShotOptions& opts) {
  TMemIniFile& ini = opts.Ini;
  TFavorites fav;
  SetFavouriteCaptions(fav);
  fav.LoadFromIni(ini, u"Favorites");
  TFormFavoriteFiles form;
  form.setWindowTitle("Favourite files");
  form.Load(fav);
  return ShowDialog(form, opts);
}

// One row per behaviour, one column per shape; each cell a line of text with the caret on its third character.
// The alternating row is shown in its alternate colour.
QPixmap CaretsScene(const TShotOptions& opts) {
  const char* shapes[] = {"bar", "flag", "block", "half", "underline"};
  const char* behaviours[] = {"steady", "blinking", "alternating"};
  const int cellW = 110, cellH = 44, labelW = 120;
  QImage sheet(opts.Size.isValid() ? opts.Size : QSize(labelW + 5 * cellW, 24 + 3 * cellH), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QFont font("monospace", 12);
  font.setStyleHint(QFont::Monospace);
  if (opts.Font != nullptr) font = *opts.Font;
  const QFontMetrics fm(font);
  {
    QPainter p(&sheet);
    p.setFont(font);
    for (int s = 0; s < 5; ++s) p.drawText(labelW + s * cellW + 4, 16, shapes[s]);
    for (int b = 0; b < 3; ++b) p.drawText(4, 24 + b * cellH + 26, behaviours[b]);
    for (int b = 0; b < 3; ++b)
      for (int s = 0; s < 5; ++s) p.drawText(labelW + s * cellW + 8, 24 + b * cellH + 10 + fm.ascent(), "Caret");
  }
  std::vector<std::unique_ptr<TVQCaretPainted>> carets;  // a blinking caret hides itself when destroyed
  for (int b = 0; b < 3; ++b) {
    for (int s = 0; s < 5; ++s) {
      auto& caret =
          carets.emplace_back(NewPaintedCaret(static_cast<TCaretShape>(s), static_cast<TCaretBehaviour>(b), nullptr));
      caret->SetCanvas(&sheet);
      const int x = labelW + s * cellW + 8 + fm.horizontalAdvance("Ca");
      caret->SetPosition(QRect(x, 24 + b * cellH + 10, fm.horizontalAdvance('r'), fm.height()), false);
      caret->Show();
      if (auto* alternating = dynamic_cast<TVQCaretAlternating*>(caret.get())) alternating->BlinkTick();
    }
  }
  return QPixmap::fromImage(sheet);
}

// A still editor for the window scene: a few fixed lines painted through the window's primitives.
class TShowcaseEditor : public TVQViewableEditor {
 public:
  void PaintRect(const QRect& R, TAlternateView View) override {
    auto& v = *static_cast<TVQEditorView*>(Views[View]);
    const QFontMetrics fm(v.font());
    const int lineH = fm.height(), cell = fm.horizontalAdvance('M');
    const QPoint o = v.TextRect.topLeft() + QPoint(2, 2);
    v.FillRect(R, QColor());
    QColor bg, fg, selBg, selFg, lineBg, lineFg;
    v.GetHighlightColors(false, false, bg, fg, false);
    v.GetHighlightColors(true, false, selBg, selFg, false);
    v.GetHighlightColors(false, false, lineBg, lineFg, true);
    const QSize glyph(cell, lineH);
    auto line = [&](int Row) { return o + QPoint(0, Row * lineH); };
    v.PaintText(line(0), QSize(12 * cell, lineH), 0, bg, fg, u"Plain text, ");
    v.PaintText(line(0) + QPoint(12 * cell, 0), QSize(9 * cell, lineH), 0, selBg, selFg, u"selected");
    v.PaintGlyph(line(0) + QPoint(21 * cell, 0), glyph, bg, Qt::gray, 2);
    v.PaintText(line(1), QSize(26 * cell, lineH), 1, lineBg, lineFg, u"The active line, in bold");
    v.PaintGlyph(line(1) + QPoint(24 * cell, 0), glyph, lineBg, Qt::gray, 3);
    v.PaintTextSpaced(line(2), QSize(30 * cell, lineH), cell, 2, bg, fg, u"Spaced italic cells");
    v.PaintTextDx(line(3), QSize(30 * cell, lineH), cell, 0, bg, fg, u"Combining: e\u0301 a\u0308 n\u0303");
    v.PaintGlyph(line(3) + QPoint(19 * cell, 0), glyph, bg, Qt::gray, 7);
    v.PaintPageBreak(line(4).y() + lineH / 2);
    v.PaintText(line(5), QSize(30 * cell, lineH), 0, bg, fg, u"After the page break");
    v.PaintMarginLine(o.x() + 40 * cell);
  }
  void GetScrollInfo(Qt::Orientation Bar, TVQScrollInfo& Info, TAlternateView, int&) override {
    Info = Bar == Qt::Vertical ? TVQScrollInfo{0, 199, 12, 40, 40} : TVQScrollInfo{0, 120, 60, 10, 10};
  }
  void GetCaretRect(QRect& R) override {
    const auto& v = *static_cast<TVQEditorView*>(Views[avMain]);
    const QFontMetrics fm(v.font());
    R = QRect(v.TextRect.topLeft() + QPoint(2 + 5 * fm.horizontalAdvance('M'), 2 + fm.height()),
              QSize(fm.horizontalAdvance('M'), fm.height()));
  }
  bool CaretRightEdge() override { return false; }
  void UpdateCaretPos(TAlternateView View) override {
    auto& v = *static_cast<TVQEditorView*>(Views[View]);
    QRect r;
    GetCaretRect(r);
    v.SetCaretClip(v.TextRect);
    v.SetCaretRect(r, false);
  }
  bool IsRightToLeft() override { return false; }
  bool CaretInView(TAlternateView) override { return true; }
  bool EnsureCaretVisible(TAlternateView) override { return false; }
  void UpdateVisibleLines(TAlternateView) override {}
  void LayoutChanged() override {}
  void BeginLayoutChange() override {}
  void EndLayoutChange() override {}
};

class TShowcaseView : public TVQEditorView {
 public:
  TShowcaseView() { InitEditor(); }
  ~TShowcaseView() override { DestroyEditor(); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TShowcaseEditor; }
  void DestroyEditor() override {
    delete Editor;
    Editor = nullptr;
  }
};

QPixmap EditorWindowScene(const TShotOptions& opts) {
  TShowcaseView view;
  QFont font("monospace", 11);
  font.setStyleHint(QFont::Monospace);
  view.setFont(opts.Font != nullptr ? *opts.Font : font);
  view.SetScrollBars(ssBoth);
  view.ActiveLineHighlight = alhAlways;
  view.resize(opts.Size.isValid() ? opts.Size : QSize(520, 260));
  TVQCaretBar caret;
  view.SetCaret(&caret);
  view.show();
  QApplication::processEvents();
  view.UpdateScrollBars();
  caret.Show();
  view.MiddleScrolling = true;
  view.MiddleAnchor = view.TextRect.center() + QPoint(view.TextRect.width() / 4, 0);
  return GrabShot(view);
}

// A frame whose views are stacked top to bottom, and the first of them (of type TView) in the scene's font (a
// 10-point monospaced one unless a font was asked for).
template <class TView>
TView* StackedView(QWidget& Frame, QVBoxLayout*& Layout, const TShotOptions& opts) {
  Layout = new QVBoxLayout(&Frame);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(4);
  auto* view = new TView(&Frame);
  Layout->addWidget(view);
  QFont font("monospace", 10);
  font.setStyleHint(QFont::Monospace);
  view->setFont(opts.Font != nullptr ? *opts.Font : font);
  view->ActiveLineHighlight = alhAlways;
  return view;
}

// The frame's picture once the views have painted and their scroll bars show where they are; the caret is shown
// for it and taken off the view afterwards.
QPixmap GrabStacked(QWidget& Frame, TVQEditorView& View, TVQEditorView* Alternate, TVQCaret& Caret) {
  QApplication::processEvents();
  View.UpdateScrollBars();
  if (Alternate != nullptr) Alternate->UpdateScrollBars();
  Caret.Show();
  QPixmap shot = GrabShot(Frame);
  View.SetCaret(nullptr);
  return shot;
}

// The hex editor scene.
QPixmap HexScene(const TShotOptions& opts) {
  const THexShotOptions& o = HexShot();
  TVQEditorFile file;
  if (!o.File.empty()) file.OpenFileAs(plat::FileNameToUnicode(o.File), true, false, false, dfBytes);
  QWidget frame;
  QVBoxLayout* layout = nullptr;
  auto* view = StackedView<TVQHexView>(frame, layout, opts);
  view->CurrentByteColor = QColor(0xFF, 0xE0, 0x80);
  // A scheme that does not load ends the scene with its message.
  std::unique_ptr<TCSCSParser> scheme;
  if (!o.Scheme.empty()) {
    scheme = std::make_unique<TCSCSParser>();
    scheme->LoadFromFile(plat::FileNameToUnicode(o.Scheme));
    scheme->SetColors(TSyntaxColors());
    view->Coloured = true;
  }
  view->InitEditor();
  TVQEditorHex& hex = view->Hex();
  hex.SetData(&file);
  if (scheme != nullptr) static_cast<TVQEditorHexSyntax&>(hex).SetSyntaxParser(scheme.get());
  hex.Overwrite = o.Overwrite;
  frame.resize(opts.Size.isValid() ? opts.Size : QSize(680, o.Split ? 420 : 300));
  TVQCaretBar bar;
  TVQCaretSquare block;
  TVQCaret& caret = o.Overwrite ? static_cast<TVQCaret&>(block) : bar;
  view->SetCaret(&caret);
  frame.show();
  QApplication::processEvents();
  // The second window is split off a laid-out first one, as a user splits a window on screen.
  TVQHexView* alternate = nullptr;
  if (o.Split) {
    alternate = new TVQHexView(*view, &frame);
    layout->addWidget(alternate);
    alternate->show();
    QApplication::processEvents();
  }
  if (o.BytesPerRow > 0) hex.SetBytesPerRow(o.BytesPerRow);
  if (o.Caret >= 0) hex.MoveCaret(o.CaretInHex, false, avMain, o.Caret);
  if (o.SelectFrom >= 0) hex.SelectOffsets(false, o.SelectTo, o.SelectFrom);
  if (o.Top >= 0) hex.ScrollToRow(avMain, o.Top);
  QPixmap shot = GrabStacked(frame, *view, alternate, caret);
  delete alternate;
  if (scheme != nullptr) static_cast<TVQEditorHexSyntax&>(hex).SetSyntaxParser(nullptr);
  hex.SetData(nullptr);
  return shot;
}

// The hex scene's options; false for a malformed value.
bool ParseHexOption(const std::string& Name, const std::string& Value) {
  THexShotOptions& o = HexShot();
  auto number = [](const std::string& Text, int64_t& N) {
    char* end = nullptr;
    const long long v = std::strtoll(Text.c_str(), &end, 0);
    if (Text.empty() || end == nullptr || *end != 0 || v < 0) return false;
    N = v;
    return true;
  };
  int64_t n = 0;
  if (Name == "--bytes-per-row") {
    if (!number(Value, n) || n > 4096) return false;
    o.BytesPerRow = static_cast<int>(n);
  } else if (Name == "--top") {
    return number(Value, o.Top);
  } else if (Name == "--caret") {
    const size_t colon = Value.find(':');
    const std::string pane = colon == std::string::npos ? "char" : Value.substr(colon + 1);
    if (pane != "hex" && pane != "char") return false;
    o.CaretInHex = pane == "hex";
    return number(Value.substr(0, colon), o.Caret);
  } else if (Name == "--select") {
    const size_t colon = Value.find(':');
    if (colon == std::string::npos) return false;
    return number(Value.substr(0, colon), o.SelectFrom) && number(Value.substr(colon + 1), o.SelectTo);
  } else if (Name == "--scheme") {
    if (Value.empty()) return false;
    o.Scheme = Value;
  } else if (Name == "--overwrite") {
    o.Overwrite = true;
  } else {
    return false;
  }
  return true;
}

// ---- The text editor scene ----

// A view of the syntax-coloured text editor; only the main view owns its editor.
class TTextShotView : public TVQEditorView {
 public:
  explicit TTextShotView(QWidget* Parent = nullptr) : TVQEditorView(Parent) {}
  ~TTextShotView() override { DestroyEditor(); }
  TVQEditorSyntax& Ed() { return *static_cast<TVQEditorSyntax*>(Editor); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorSyntax(this); }
  void DestroyEditor() override {
    if (Editor != nullptr && Editor->Views[avMain] == this) delete Editor;
    Editor = nullptr;
  }
};

// A caret of the main view at Offset.
TTextCaretPos TextCaretAt(TVQEditorText& E, int64_t Offset) {
  TTextCaretPos c;
  E.BeginNoUndo();
  E.MoveCaretToOffset(c, avMain, false, false, std::clamp<int64_t>(Offset, 0, E.DataSize()));
  E.EndNoUndo();
  return c;
}

QPixmap TextScene(const TShotOptions& opts) {
  const TTextShotOptions& o = TextShot();
  TVQEditorFile file;
  if (!o.File.empty()) file.OpenFile(plat::FileNameToUnicode(o.File), true, false, false);
  TUndoBase undo;
  QWidget frame;
  QVBoxLayout* layout = nullptr;
  auto* view = StackedView<TTextShotView>(frame, layout, opts);
  view->SetScrollBars(ssBoth);
  frame.resize(opts.Size.isValid() ? opts.Size : QSize(640, o.Split ? 520 : 360));
  TVQCaretBar caret;
  view->SetCaret(&caret);
  frame.show();
  QApplication::processEvents();
  view->InitEditor();
  TVQEditorSyntax& e = view->Ed();
  e.UndoManager = &undo;
  e.SetData(&file);
  e.LayoutChanged();
  // The colouring: the scheme's styles from the palette, match highlighting laid over it.
  const std::unique_ptr<TSyntaxColors> palette = CreateSyntaxPreset(o.Palette);
  palette->AddEditorColors(true, false, false, false, false, false);
  ApplyToView(*palette, *view);
  for (size_t i = 0; i < 3; ++i) {
    e.BracketTextColors[i] = SyntaxQColor(palette->Brackets[i]->FGColor);
    e.BracketColors[i] = SyntaxQColor(palette->Brackets[i]->BGColor);
  }
  std::unique_ptr<TCSCSParser> scheme;
  std::unique_ptr<TSyntaxParserMatches> matches;
  std::unique_ptr<TSyntaxParserOverlay> overlay;
  if (!o.Scheme.empty()) {
    scheme = std::make_unique<TCSCSParser>();
    scheme->LoadFromFile(plat::FileNameToUnicode(o.Scheme));
    scheme->SetColors(*palette);
  }
  if (!o.Highlight.empty()) {
    matches = std::make_unique<TSyntaxParserMatches>();
    matches->SetColors(*palette);
    matches->SetCaseless(true);
    matches->SetSearchText(plat::Utf8ToUtf16(o.Highlight));
  }
  TSyntaxParser* parser = scheme ? static_cast<TSyntaxParser*>(scheme.get()) : matches.get();
  if (scheme && matches) {
    overlay = std::make_unique<TSyntaxParserOverlay>();
    overlay->AddParser(matches.get());
    overlay->AddParser(scheme.get());
    overlay->CombineColors();
    parser = overlay.get();
  }
  if (o.Caret >= 0) e.SetMatchBrackets(true);
  e.SetSyntaxParser(parser);
  TTextShotView* alternate = nullptr;
  if (o.Split) {
    alternate = new TTextShotView(&frame);
    layout->addWidget(alternate);
    alternate->setFont(view->font());
    alternate->SetScrollBars(ssBoth);
    alternate->Editor = &e;
    alternate->ViewIndex = avAlternate;
    alternate->show();
    QApplication::processEvents();
    e.SetAlternateView(alternate, false);
    e.SetViewCoupling(1);  // the second view shows the page after the first one's
  }
  e.SetWordWrap(o.Wrap, 0);
  e.SetNumberLines(o.Numbers);
  e.SetShowSpaces(o.Spaces);
  // The text layout kind.
  if (o.Layout != 0) e.SetTextLayout(static_cast<uint8_t>(o.Layout), false, nullptr);
  if (o.Breaks >= 0) e.SetLineBreakShow(lbsAlways, static_cast<TVQEditorLineBreakDisplay>(o.Breaks));
  // Whatever is still laid out in the background is there before the shot.
  e.LockScannedTo(e.DataSize());
  e.Unlock();
  if (o.RangeFrom >= 0) e.SetSearchRange(TTextSelectionRange(TextCaretAt(e, o.RangeFrom), TextCaretAt(e, o.RangeTo)));
  if (o.SelectFrom >= 0) {
    e.SetCaretOffset(std::clamp<int64_t>(o.SelectTo, 0, e.DataSize()));
    e.SetSelection(TTextSelectionRange(TextCaretAt(e, o.SelectFrom), TextCaretAt(e, o.SelectTo), o.SelectRect));
  }
  if (o.Caret >= 0 && o.SelectFrom < 0) e.SetCaretOffset(std::clamp<int64_t>(o.Caret, 0, e.DataSize()));
  if (o.Top >= 0) e.ScrollToLine(avMain, static_cast<int>(std::min<int64_t>(o.Top, INT_MAX)));
  // A background parse of a large file colours the shot once it has reached what is shown.
  if (parser) {
    e.ParseVisible(avMain);
    for (int i = 0; i < 200 && e.WaitingForParse(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      e.ParseVisible(avMain);
    }
  }
  QPixmap shot = GrabStacked(frame, *view, alternate, caret);
  e.SetSyntaxParser(nullptr);
  if (alternate != nullptr) {
    e.SetAlternateView(nullptr, false);
    alternate->Editor = nullptr;
    delete alternate;
  }
  e.SetData(nullptr);
  e.UndoManager = nullptr;
  return shot;
}

// ---- The input box scene ----

// The kinds of colouring an input box can have, in the order of the usage text.
const char* const kInputParsers[] = {"regex",       "replace",  "placeholders", "regexlist",
                                     "literallist", "wildcard", "filemask",     "filemaskregex"};

bool IsListParser(const std::string& Kind) { return Kind == "regexlist" || Kind == "literallist"; }

// The parser of a kind, with the box's placeholders and list delimiters; null for an unknown kind.
std::unique_ptr<TSyntaxParserPlaceholders> CreateInputParser(const TInputShotOptions& o) {
  std::unique_ptr<TSyntaxParserPlaceholders> parser;
  const std::string& k = o.Parser;
  auto list = [&o](auto& P) {
    P.DelimiterPrefix = plat::Utf8ToUtf16(o.Label);
    P.DelimiterRegex = plat::Utf8ToUtf16(o.Item);
    P.DelimiterReplace = plat::Utf8ToUtf16(o.Pair);
    P.ReplacementsPerRegex = o.Pair.empty() ? 0 : 1;
  };
  if (k == "regex") {
    parser = std::make_unique<TSyntaxParserRegex>();
  } else if (k == "replace") {
    parser = std::make_unique<TSyntaxParserRegexReplace>();
  } else if (k == "placeholders") {
    parser = std::make_unique<TSyntaxParserPlaceholders>();
  } else if (k == "regexlist") {
    auto p = std::make_unique<TSyntaxParserRegexList>();
    list(*p);
    parser = std::move(p);
  } else if (k == "literallist") {
    auto p = std::make_unique<TSyntaxParserLiteralReplaceList>();
    list(*p);
    parser = std::move(p);
  } else if (k == "wildcard") {
    parser = std::make_unique<TSyntaxParserWildcard>();
  } else if (k == "filemask") {
    parser = std::make_unique<TSyntaxParserFileMaskWildcard>();
  } else if (k == "filemaskregex") {
    parser = std::make_unique<TSyntaxParserFileMaskRegex>();
  }
  // The box's owner accepts every "%name%" whose name is letters, digits, "_" or "-".
  if (parser)
    parser->OnCheckPlaceholder = [](const std::u16string& P, bool& Ok) {
      Ok = P.size() > 2 && std::all_of(P.begin() + 1, P.end() - 1, [](char16_t c) {
             return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                    c == u'-';
           });
    };
  return parser;
}

QPixmap InputBoxScene(const TShotOptions& opts) {
  const TInputShotOptions& o = InputShot();
  TVQEditorFile file;
  TVQEditorDataUnicodeString typed(plat::Utf8ToUtf16(o.Text));
  if (!o.File.empty()) file.OpenFile(plat::FileNameToUnicode(o.File), true, false, false);
  TVQEditorData& data = o.File.empty() ? static_cast<TVQEditorData&>(typed) : file;
  TUndoBase undo;
  QWidget frame;
  QVBoxLayout* layout = nullptr;
  auto* view = StackedView<TTextShotView>(frame, layout, opts);
  view->SetScrollBars(ssNone);
  view->ActiveLineHighlight = alhNever;
  // As many lines as the text has, up to six: the box grows with a short list and scrolls beyond that.
  int lines = 1;
  PosVQEdit p;
  p.Offset = 0;
  data.InitPos(p);
  while (p.Offset < data.Size && lines < 6)
    if (data.ReadNextChar(p) == u'\n') ++lines;
  frame.resize(opts.Size.isValid() ? opts.Size : QSize(360, lines * QFontMetrics(view->font()).lineSpacing() + 8));
  TVQCaretBar caret;
  view->SetCaret(&caret);
  frame.show();
  QApplication::processEvents();
  view->InitEditor();
  TVQEditorSyntax& e = view->Ed();
  e.UndoManager = &undo;
  e.SetData(&data);
  e.LayoutChanged();
  // The regex palette for the single boxes, the list palette (with its delimiter) for the lists; or a preset.
  std::unique_ptr<TSyntaxColors> palette;
  if (o.Palette != 0)
    palette = CreateRegexPreset(o.Palette);
  else if (IsListParser(o.Parser))
    palette = std::make_unique<TSyntaxColorsRegexList>();
  else
    palette = std::make_unique<TSyntaxColorsRegex>();
  ApplyToView(*palette, *view);
  const std::unique_ptr<TSyntaxParserPlaceholders> parser = CreateInputParser(o);
  if (parser) {
    parser->SetColors(*palette);
    e.SetSyntaxParser(parser.get());
  }
  e.LockScannedTo(e.DataSize());
  e.Unlock();
  e.SetCaretOffset(e.DataSize());  // where typing left it
  if (parser) {
    e.ParseVisible(avMain);
    for (int i = 0; i < 200 && e.WaitingForParse(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      e.ParseVisible(avMain);
    }
  }
  QPixmap shot = GrabStacked(frame, *view, nullptr, caret);
  e.SetSyntaxParser(nullptr);
  e.SetData(nullptr);
  e.UndoManager = nullptr;
  return shot;
}

// The input box scene's options; false for an unknown option or a malformed value.
bool ParseInputOption(const std::string& Name, const std::string& Value) {
  TInputShotOptions& o = InputShot();
  if (Name == "--parser") {
    if (std::find(std::begin(kInputParsers), std::end(kInputParsers), Value) == std::end(kInputParsers)) return false;
    o.Parser = Value;
  } else if (Name == "--palette") {
    const char* presets[] = {"default", "wob", "none"};
    const auto* found = std::find(std::begin(presets), std::end(presets), Value);
    if (found == std::end(presets)) return false;
    o.Palette = static_cast<int>(found - std::begin(presets));
  } else if (Name == "--file") {
    if (Value.empty()) return false;
    o.File = Value;
  } else if (Name == "--label" || Name == "--item" || Name == "--pair") {
    if (Value.empty()) return false;
    (Name == "--label" ? o.Label : Name == "--item" ? o.Item : o.Pair) = Value;
  } else {
    return false;
  }
  return true;
}

// "FROM:TO" as two offsets, and what follows a further colon into Rest.
bool ParseOffsetPair(const std::string& Text, int64_t& From, int64_t& To, std::string* Rest = nullptr) {
  auto number = [](const std::string& T, int64_t& N) {
    char* end = nullptr;
    const long long v = std::strtoll(T.c_str(), &end, 10);
    if (T.empty() || end == nullptr || *end != 0 || v < 0) return false;
    N = v;
    return true;
  };
  const size_t colon = Text.find(':');
  if (colon == std::string::npos) return false;
  const size_t second = Text.find(':', colon + 1);
  if (second != std::string::npos) {
    if (Rest == nullptr) return false;
    *Rest = Text.substr(second + 1);
  }
  return number(Text.substr(0, colon), From) && number(Text.substr(colon + 1, second - colon - 1), To);
}

// The text scene's options; false for an unknown option or a malformed value.
bool ParseTextOption(const std::string& Name, const std::string& Value) {
  TTextShotOptions& o = TextShot();
  if (Name == "--split") {
    o.Split = true;
  } else if (Name == "--spaces") {
    o.Spaces = true;
  } else if (Name == "--wrap") {
    if (Value == "view") {
      o.Wrap = -1;
    } else {
      char* end = nullptr;
      const long v = std::strtol(Value.c_str(), &end, 10);
      if (Value.empty() || *end != 0 || v < 1 || v > 100000) return false;
      o.Wrap = static_cast<int>(v);
    }
  } else if (Name == "--numbers") {
    if (Value != "lines" && Value != "paras") return false;
    o.Numbers = Value == "lines" ? numLines : numParas;
  } else if (Name == "--breaks") {
    const char* modes[] = {"style", "mixed", "crlf", "lf", "cr", "pilcrow"};
    const auto* found = std::find(std::begin(modes), std::end(modes), Value);
    if (found == std::end(modes)) return false;
    o.Breaks = static_cast<int>(found - std::begin(modes));
  } else if (Name == "--select") {
    std::string rest;
    if (!ParseOffsetPair(Value, o.SelectFrom, o.SelectTo, &rest) || (!rest.empty() && rest != "rect")) return false;
    o.SelectRect = rest == "rect";
  } else if (Name == "--range") {
    return ParseOffsetPair(Value, o.RangeFrom, o.RangeTo);
  } else if (Name == "--top" || Name == "--caret") {
    char* end = nullptr;
    const long long v = std::strtoll(Value.c_str(), &end, 10);
    if (Value.empty() || *end != 0 || v < 0) return false;
    (Name == "--top" ? o.Top : o.Caret) = v;
  } else if (Name == "--scheme") {
    if (Value.empty()) return false;
    o.Scheme = Value;
  } else if (Name == "--highlight") {
    if (Value.empty()) return false;
    o.Highlight = Value;
  } else if (Name == "--palette") {
    const char* presets[] = {"base", "wob", "classic", "modern", "navy", "vs"};
    const auto* found = std::find(std::begin(presets), std::end(presets), Value);
    if (found == std::end(presets)) return false;
    o.Palette = static_cast<int>(found - std::begin(presets));
  } else if (Name == "--layout") {
    if (Value.size() != 1 || Value[0] < '0' || Value[0] > '3') return false;
    o.Layout = Value[0] - '0';
  } else {
    return false;
  }
  return true;
}

struct TSceneRow {
  const char* Name;
  TScene Make;
};

const TSceneRow kScenes[] = {
    {"historymenu", HistoryMenuScene},
    {"historydialog", HistoryDialogScene},
    {"favouritesmenu", FavouritesMenuScene},
    {"favouritesdialog", FavouritesDialogScene},
    {"carets", CaretsScene},
    {"editorwindow", EditorWindowScene},
    {"hex", HexScene},
    {"text", TextScene},
    {"inputbox", InputBoxScene},
    // ---- Column header line ----
    {"headers", HeadersScene},
    // ---- The code scene ----
    {"code", [](const TShotOptions& O) { return CodeShot(O.Size, O.Font, &HeaderShot()); }},
    // ---- Widget scenes ----
    {"fontcombo", [](const TShotOptions& O) { return FontComboShot(O.Size, O.Font); }},
    {"colorbutton", [](const TShotOptions& O) { return ColorButtonShot(O.Size, O.Font); }},
    // ---- Editor controls ----
    {"filecontrol", [](const TShotOptions& O) { return FileControlShot(O.Size, O.Font); }},
    {"stringcontrol", [](const TShotOptions& O) { return StringControlShot(O.Size, O.Font); }},
    // ---- Scheme download ----
    {"schemedownload", [](const TShotOptions& O) { return SchemeShot(O.Size, O.Font); }},
    // ---- Configuration dialogs ----
    {"caretdialog", [](const TShotOptions& O) { return CaretDialogShot(O.Size, O.Font); }},
    {"layoutdialog", [](const TShotOptions& O) { return LayoutDialogShot(O.Size, O.Font); }},
    // ---- Proxy settings dialog ----
    {"proxy", [](const TShotOptions& O) { return ProxyDialogShot(O.Ini, O.Size, O.Font); }},
    // ---- Shared dialogs and controls ----
    {"message", [](const TShotOptions& O) { return MessageShot(O.Ini, O.Size, O.Font); }},
    {"progress", [](const TShotOptions& O) { return ProgressShot(O.Ini, O.Size, O.Font); }},
    {"pathplaceholders", [](const TShotOptions& O) { return PlaceholdersShot(O.Ini, O.Size, O.Font, false); }},
    {"locationplaceholders", [](const TShotOptions& O) { return PlaceholdersShot(O.Ini, O.Size, O.Font, true); }},
    {"main", [](const TShotOptions& O) { return MainWindowShot(O.Ini, O.Size, O.Font); }},
    // ---- Part editors ----
    {"actionpart", [](const TShotOptions& O) { return ActionPartShot(O.Ini, O.Size, O.Font); }},
    {"matchplaceholders", [](const TShotOptions& O) { return MatchPlaceholdersShot(O.Ini, O.Size, O.Font); }},
    {"forum", [](const TShotOptions& O) { return ForumPanelShot(O.Ini, O.Size, O.Font); }},
    {"action", [](const TShotOptions& O) { return ActionPanelShot(O.Ini, O.Size, O.Font); }},
    // ---- Preferences dialog ----
    {"prefs", [](const TShotOptions& O) { return PrefsDialogShot(O.Size, O.Font); }},
    // Sibling tools: the product information dialogs.
    {"adMirelo", [](const TShotOptions& O) { return ToolAdShot("adMirelo", O.Size, O.Font); }},
    {"adSondrix", [](const TShotOptions& O) { return ToolAdShot("adSondrix", O.Size, O.Font); }},
    {"adKelvaroPro", [](const TShotOptions& O) { return ToolAdShot("adKelvaroPro", O.Size, O.Font); }},
};

int MainUsage() {
  std::fprintf(stderr,
               "usage: tvshot [--size WxH] [--font FAMILY:PT] NAME [INIFILE] -o OUT.png\n"
               "       tvshot hex FILE [--bytes-per-row N] [--caret OFFSET[:hex|char]] [--select FROM:TO] [--top ROW]\n"
               "                       [--split] [--scheme FILE] [--overwrite] -o OUT.png\n"
               "       tvshot text FILE [--wrap view|N] [--numbers lines|paras] [--spaces]\n"
               "                        [--breaks style|mixed|crlf|lf|cr|pilcrow] [--select FROM:TO[:rect]]\n"
               "                        [--range FROM:TO] [--top LINE] [--split] [--scheme FILE]\n"
               "                        [--palette base|wob|classic|modern|navy|vs] [--caret OFFSET]\n"
               "                        [--highlight TEXT] [--layout 0|1|2|3] -o OUT.png\n"
               "       tvshot inputbox TEXT|--file FILE [--parser regex|replace|placeholders|regexlist|literallist|\n"
               "                        wildcard|filemask|filemaskregex] [--palette default|wob|none]\n"
               "                        [--label DELIM] [--item DELIM] [--pair DELIM] -o OUT.png\n"
               // ---- Column header line ----
               "       tvshot headers FILE [--headers COL:CAPTION[:r|c|m],...] [--ruler N] -o OUT.png\n"
               // ---- The code scene ----
               "       tvshot code FILE [--fold-indent] [--fold P-Q[,P-Q...]] [--marks LINE:N[,...]]\n"
               "                        [--numbers lines|paras] [--top LINE] [--headers COL:CAPTION[:r|c|m],...]\n"
               "                        [--ruler N] [--nav SCHEME.vqfns] -o OUT.png\n"
               // ---- Widget scenes ----
               "       tvshot fontcombo [--open] -o OUT.png\n"
               "       tvshot colorbutton [--open] [--color N|$BBGGRR|clDefault|clNone] -o OUT.png\n"
               // ---- Editor controls ----
               "       tvshot filecontrol FILE [--hex] [--syntax-hex] -o OUT.png\n"
               "       tvshot stringcontrol TEXT -o OUT.png\n"
               // ---- Scheme download ----
               "       tvshot schemedownload --kind cscs|fns --server URL -o OUT.png\n"
               // ---- Configuration dialogs ----
               "       tvshot caretdialog -o OUT.png\n"
               "       tvshot layoutdialog [--from-preview] -o OUT.png\n"
               // ---- Proxy settings dialog and the --display switch ----
               "       tvshot proxy [INIFILE] -o OUT.png\n"
               "       tvshot --display NAME ...  (any scene, shown on the X display and grabbed from the screen)\n"
               // ---- Shared dialogs and controls ----
               "       tvshot message|progress|pathplaceholders|locationplaceholders INIFILE -o OUT.png\n"
               "       tvshot forum [INIFILE] -o OUT.png  (section Forum: Store, Forum, Conversation, Message)\n"
               // ---- Preferences dialog ----
               "       tvshot prefs PAGE [--settings FILE] -o OUT.png  (PAGE 0 to 11)\n"
               "       tvshot --list\n"
               "       tvshot NAME INIFILE OUT.png\n"
               "scenes:");
  for (const TSceneRow& row : kScenes) std::fprintf(stderr, " %s", row.Name);
  std::fprintf(stderr, " preview search open\n");
  return 2;
}

const TSceneRow* FindScene(const std::string& Name) {
  for (const TSceneRow& row : kScenes)
    if (Name == row.Name) return &row;
  return nullptr;
}

// The command line: the options, the scene, its INI file and the output file.
struct TCommand {
  std::string Scene, Ini, Out, Font;
  QSize Size;
};

bool ParseSize(const std::string& Text, QSize& Size) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(Text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w <= 0 || h <= 0 ||
      w > 10000 || h > 10000)
    return false;
  Size = QSize(w, h);
  return true;
}

bool ParseCommand(const std::vector<std::string>& Args, TCommand& C) {
  std::vector<std::string> plain;
  // The options of the hex and text scenes, checked by the scene's own parser once the scene is known.
  std::vector<std::pair<std::string, std::string>> sceneOptions;
  bool named = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const bool hasValue = i + 1 < Args.size();
    if (a == "--size") {
      if (!hasValue || !ParseSize(Args[++i], C.Size)) return false;
    } else if (a == "--font") {
      if (!hasValue) return false;
      C.Font = Args[++i];
    } else if (a == "--split" || a == "--spaces" || a == "--overwrite") {
      sceneOptions.emplace_back(a, "");
      // ---- The code scene ----
    } else if (a == "--fold-indent") {
      sceneOptions.emplace_back(a, "");
    } else if (a == "--fold" || a == "--marks" || a == "--nav") {
      if (!hasValue) return false;
      sceneOptions.emplace_back(a, Args[++i]);
      // ---- Editor controls ----
    } else if (a == "--hex" || a == "--syntax-hex") {
      sceneOptions.emplace_back(a, "");
    } else if (a == "--bytes-per-row" || a == "--caret" || a == "--select" || a == "--top" || a == "--wrap" ||
               a == "--numbers" || a == "--breaks" || a == "--range" || a == "--scheme" || a == "--palette" ||
               a == "--highlight" || a == "--layout" || a == "--parser" || a == "--file" || a == "--label" ||
               a == "--item" || a == "--pair") {
      if (!hasValue) return false;
      sceneOptions.emplace_back(a, Args[++i]);
      // The text layout kind.
    } else if (a == "--layout") {
      if (!hasValue) return false;
      sceneOptions.emplace_back(a, Args[++i]);
      // ---- Column header line ----
    } else if (IsHeaderShotOption(a)) {
      if (!hasValue) return false;
      sceneOptions.emplace_back(a, Args[++i]);
      // ---- Widget scenes ----
    } else if (IsWidgetShotOption(a)) {
      if (WidgetShotOptionTakesValue(a) && !hasValue) return false;
      sceneOptions.emplace_back(a, WidgetShotOptionTakesValue(a) ? Args[++i] : std::string());
      // ---- Scheme download ----
    } else if (IsSchemeShotOption(a)) {
      if (!hasValue) return false;
      sceneOptions.emplace_back(a, Args[++i]);
      // ---- Configuration dialogs ----
    } else if (a == "--from-preview") {
      sceneOptions.emplace_back(a, std::string());
      // ---- Preferences dialog ----
    } else if (a == "--settings") {
      if (!hasValue) return false;
      sceneOptions.emplace_back(a, Args[++i]);
    } else if (a == "-o") {
      if (!hasValue) return false;
      C.Out = Args[++i];
      named = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (!named && plain.size() == 3) {  // the first form: NAME INIFILE OUT.png
    C.Out = plain[2];
    plain.pop_back();
  }
  if (plain.empty() || plain.size() > 2 || C.Out.empty()) return false;
  // Either the box's text or a file holding it.
  if (plain[0] == "inputbox" && plain.size() == 2 &&
      std::any_of(sceneOptions.begin(), sceneOptions.end(), [](const auto& O) { return O.first == "--file"; }))
    return false;
  C.Scene = plain[0];
  if (plain.size() == 2) C.Ini = plain[1];
  // The hex and text scenes show the file named in place of the INI file; the input box holds it as its text.
  HexShot().File = TextShot().File = C.Ini;
  // ---- Column header line ----
  HeaderShot().File = C.Ini;
  // ---- The code scene ----
  SetCodeShotFile(C.Ini);
  // ---- Editor controls ----
  SetControlShotArgument(C.Ini);
  if (C.Scene == "stringcontrol") C.Ini.clear();
  if (C.Scene == "inputbox") {
    InputShot().Text = C.Ini;
    C.Ini.clear();
  }
  // ---- Preferences dialog ----
  if (C.Scene == "prefs") {
    SetPrefsShotPage(C.Ini);
    C.Ini.clear();
  }
  for (const auto& [name, value] : sceneOptions) {
    if (C.Scene == "inputbox") {
      if (!ParseInputOption(name, value)) return false;
      // ---- Preferences dialog ----
    } else if (C.Scene == "prefs") {
      if (!ParsePrefsShotOption(name, value)) return false;
      // ---- Widget scenes ----
    } else if (C.Scene == "fontcombo" || C.Scene == "colorbutton") {
      if (!ParseWidgetShotOption(C.Scene, name, value)) return false;
      // ---- Editor controls ----
    } else if (C.Scene == "filecontrol") {
      if (!ParseControlShotOption(name)) return false;
      // ---- Configuration dialogs ----
    } else if (C.Scene == "caretdialog" || C.Scene == "layoutdialog") {
      if (!ParseDialogShotOption(C.Scene, name)) return false;
      // ---- The code scene ----
    } else if (C.Scene == "code") {
      if (IsHeaderShotOption(name) ? !ParseHeaderShotOption(HeaderShot(), name, value)
                                   : !ParseCodeShotOption(name, value))
        return false;
    } else if (C.Scene == "hex") {
      if (name == "--split")
        HexShot().Split = true;
      else if (!ParseHexOption(name, value))
        return false;
      // ---- Column header line ----
    } else if (C.Scene == "headers") {
      if (!ParseHeaderShotOption(HeaderShot(), name, value)) return false;
      // ---- Scheme download ----
    } else if (C.Scene == "schemedownload") {
      if (!ParseSchemeShotOption(name, value)) return false;
    } else if (C.Scene != "text" || !ParseTextOption(name, value)) {
      return false;
    }
  }
  return true;
}

// "FAMILY:PT" or "FAMILY"; the family may itself hold colons ("Noto Sans:12" splits at the last one).
QFont ParseFont(const std::string& Text) {
  QString family = QString::fromStdString(Text);
  int points = 0;
  const qsizetype colon = family.lastIndexOf(':');
  if (colon >= 0) {
    bool ok = false;
    points = family.mid(colon + 1).toInt(&ok);
    if (ok) family = family.left(colon);
  }
  QFont f(family);
  if (points > 0) f.setPointSize(points);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // ---- Proxy settings dialog and the --display switch ----
  if (const auto d = std::find(args.begin(), args.end(), "--display"); d != args.end()) {
    ShowOnDisplay() = true;
    args.erase(d);
  }
  // The scenes with command lines of their own take --size and --font after their name as well: options given
  // before the name move behind it.
  size_t lead = 0;
  while (lead + 1 < args.size() && (args[lead] == "--size" || args[lead] == "--font")) lead += 2;
  if (lead > 0 && lead < args.size() &&
      (args[lead] == "preview" || args[lead] == "search" || args[lead] == "open" || args[lead] == "fileselector" ||
       args[lead] == "dirsel" || args[lead] == "undo" || args[lead] == "copyfiles" || args[lead] == "movefiles" ||
       args[lead] == "deletefiles" || args[lead] == "library" || args[lead] == "sequence" || args[lead] == "run" ||
       args[lead] == "runprogress" || args[lead] == "openmatch"))
    std::rotate(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(lead), args.end());
  // ---- The results view scene (its own options, see tvshot_results.h) ----
  if (!args.empty() && args[0] == "results") return ResultsShotMain(argc, argv, args);
  // ---- The match editor scene (its own options, see tvshot_matcheditor.h) ----
  if (!args.empty() && args[0] == "matcheditor") return MatchEditorShotMain(argc, argv, args);
  // ---- The run scene (a run of an action file over a folder, see tvshot_run.h) ----
  if (!args.empty() && (args[0] == "run" || args[0] == "runprogress" || args[0] == "openmatch"))
    return RunShotMain(argc, argv, args);
  // ---- The print preview scene (its own options, see tvshot_print.h) ----
  if (!args.empty() && args[0] == "preview") return PreviewShotMain(argc, argv, args);
  if (!args.empty() && args[0] == "search") return SearchShotMain(argc, argv, args);
  if (!args.empty() && args[0] == "open") return OpenShotMain(argc, argv, args);
  if (!args.empty() && (args[0] == "fileselector" || args[0] == "dirsel"))
    return FileSelectorShotMain(argc, argv, args);
  if (!args.empty() &&
      (args[0] == "undo" || args[0] == "copyfiles" || args[0] == "movefiles" || args[0] == "deletefiles"))
    return UndoShotMain(argc, argv, args);
  // The library and sequence panel scenes (their own options, see tvshot_panels.h).
  if (!args.empty() && (args[0] == "library" || args[0] == "sequence")) return PanelsShotMain(argc, argv, args);
  // Editor panel scenes (their own options, see tvshot_editor.h).
  if (!args.empty() && (args[0] == "editor" || args[0] == "editortvr")) return EditorShotMain(argc, argv, args);
  // The external editors menu scene (its own options, see tvshot_externaleditors.h).
  if (!args.empty() && args[0] == "externaleditors") return ExternalEditorsShotMain(argc, argv, args);
  if (args.size() == 1 && args[0] == "--list") {
    for (const TSceneRow& row : kScenes) std::printf("%s\n", row.Name);
    // The scenes with command lines of their own.
    std::printf("preview\nsearch\nopen\nfileselector\ndirsel\n");
    std::printf("undo\ncopyfiles\nmovefiles\ndeletefiles\n");
    std::printf("run\nrunprogress\nopenmatch\n");
    std::printf("library\nsequence\n");
    return 0;
  }
  TCommand cmd;
  if (!ParseCommand(args, cmd)) return MainUsage();
  const TSceneRow* scene = FindScene(cmd.Scene);
  if (!scene) return MainUsage();
  if (!ShowOnDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 0;
  std::vector<char*> qtArgs = QtArguments(argc, argv, qtArgc);
  QApplication app(qtArgc, qtArgs.data());
  edsvc::InstallWindowSystemLayoutFacts();
  const QFont font = ParseFont(cmd.Font);
  if (!cmd.Font.empty()) QApplication::setFont(font);
  try {
    TMemIniFile ini(cmd.Ini.empty() ? std::u16string() : plat::FileNameToUnicode(cmd.Ini));
    QPixmap shot = scene->Make(TShotOptions{ini, cmd.Size, cmd.Font.empty() ? nullptr : &font});
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(cmd.Out.c_str()), "PNG")) {
      std::fprintf(stderr, "tvshot: cannot write %s\n", cmd.Out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tvshot: %s\n", e.what());
    return 1;
  }
  return 0;
}
