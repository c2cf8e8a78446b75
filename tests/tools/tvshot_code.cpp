// The code scene of tvshot: the code editor with folding in its folding view, over a file. Blocks come from the
// indentation (--fold-indent) or are given by paragraphs (--fold P-Q, folded); margin marks are numbered per line
// (--marks LINE:N, 1 to 11); --nav SCHEME runs a navigation scheme over the file and folds what it marks (folding mode
// 1). The blocks are listed on standard output, so that a script can check them.
#include "tvshot_code.h"

#include <QApplication>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "editor/UndoBase.h"
#include "editor/VQCaret.h"
#include "editorfeatures/FileNavigator.h"
#include "editorviews/VQEditIDE.h"
#include "platform/qtdispatcher.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"
#include "tvshot_display.h"
#include "tvshot_headers.h"

namespace {

struct TCodeShotOptions {
  std::string File;
  bool FoldIndent = false;
  std::vector<std::pair<int, int>> Folds;  // paragraphs, folded
  std::map<int, int> Marks;                // paragraph to margin mark
  TNumberLines Numbers = numNone;
  int64_t Top = -1;
  std::string Nav;  // a navigation scheme file
};
TCodeShotOptions& CodeOptions() {
  static TCodeShotOptions options;
  return options;
}

bool ParseNumber(const std::string& Text, long long Low, long long High, long long& N) {
  char* end = nullptr;
  N = std::strtoll(Text.c_str(), &end, 10);
  return !Text.empty() && end != nullptr && *end == 0 && N >= Low && N <= High;
}

// "A<Sep>B,A<Sep>B,..." into pairs.
bool ParsePairs(const std::string& Text, char Sep, std::vector<std::pair<long long, long long>>& Out) {
  size_t from = 0;
  while (from <= Text.size()) {
    const size_t comma = Text.find(',', from);
    const std::string item = Text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const size_t at = item.find(Sep);
    long long a = 0, b = 0;
    if (at == std::string::npos || !ParseNumber(item.substr(0, at), 0, 100000000, a) ||
        !ParseNumber(item.substr(at + 1), 0, 100000000, b))
      return false;
    Out.emplace_back(a, b);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return !Out.empty();
}

// The code editor whose margin marks come from the options.
class TCodeShotEditor : public TVQEditorIDE {
 public:
  using TVQEditorIDE::TVQEditorIDE;
  void PaintMarginColors(int Line) override {
    TVQEditorIDE::PaintMarginColors(Line);
    const auto it = CodeOptions().Marks.find(CurrentPara);
    if (it != CodeOptions().Marks.end() && LineEntry(PaintView, Line).Start == ParaEntry(CurrentPara).Start)
      MarginMark = it->second;
  }
};

class TCodeShotView : public TVQEditorFoldingView {
 public:
  using TVQEditorFoldingView::TVQEditorFoldingView;

 protected:
  TVQViewableEditor* CreateEditor() override { return new TCodeShotEditor(this); }
};

}  // namespace

void SetCodeShotFile(const std::string& File) { CodeOptions().File = File; }

bool ParseCodeShotOption(const std::string& Name, const std::string& Value) {
  TCodeShotOptions& o = CodeOptions();
  if (Name == "--fold-indent") {
    o.FoldIndent = true;
  } else if (Name == "--fold") {
    std::vector<std::pair<long long, long long>> pairs;
    if (!ParsePairs(Value, '-', pairs)) return false;
    for (const auto& [first, last] : pairs) {
      if (last < first) return false;
      o.Folds.emplace_back(static_cast<int>(first), static_cast<int>(last));
    }
  } else if (Name == "--marks") {
    std::vector<std::pair<long long, long long>> pairs;
    if (!ParsePairs(Value, ':', pairs)) return false;
    for (const auto& [line, mark] : pairs) {
      if (mark < 1 || mark > 11) return false;
      o.Marks[static_cast<int>(line)] = static_cast<int>(mark);
    }
  } else if (Name == "--numbers") {
    if (Value != "lines" && Value != "paras") return false;
    o.Numbers = Value == "lines" ? numLines : numParas;
  } else if (Name == "--nav") {
    if (Value.empty()) return false;
    o.Nav = Value;
  } else if (Name == "--top") {
    long long v = 0;
    if (!ParseNumber(Value, 0, INT32_MAX, v)) return false;
    o.Top = v;
  } else {
    return false;
  }
  return true;
}

QPixmap CodeShot(QSize Size, const QFont* Font, const THeaderShotOptions* Headers) {
  const TCodeShotOptions& o = CodeOptions();
  TVQEditorFile file;
  if (!o.File.empty()) file.OpenFile(plat::FileNameToUnicode(o.File), true, false, false);
  TUndoBase undo;
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new TCodeShotView(&frame);
  layout->addWidget(view);
  QFont font("monospace", 10);
  font.setStyleHint(QFont::Monospace);
  view->setFont(Font != nullptr ? *Font : font);
  view->SetScrollBars(ssBoth);
  frame.resize(Size.isValid() ? Size : QSize(640, 360));
  TVQCaretBar caret;
  view->SetCaret(&caret);
  frame.show();
  QApplication::processEvents();
  view->InitEditor();
  TVQEditorIDE& e = view->IDE();
  e.UndoManager = &undo;
  e.SetFoldingMode(0);
  e.SetData(&file);
  e.LayoutChanged();
  e.SetNumberLines(o.Numbers);
  if (Headers != nullptr) ApplyHeaderShotOptions(*Headers, e);
  e.ApplyMetricsLocked();
  e.LockScannedTo(e.DataSize());
  e.Unlock();
  if (o.FoldIndent) {
    e.SetFoldingMode(3);
    e.WaitForIndentFolding();
  }
  // A scheme that does not load or compile ends the scene with its message. The parse hands its result over
  // through the main-thread dispatcher.
  std::unique_ptr<TFileNavigatorParser> nav;
  std::unique_ptr<plat::TQtMainThreadDispatcher> dispatcher;
  if (!o.Nav.empty()) {
    nav = std::make_unique<TFileNavigatorParser>(plat::FileNameToUnicode(o.Nav));
    nav->Compile();
    if (plat::MainThreadDispatcher() == nullptr) {
      dispatcher = std::make_unique<plat::TQtMainThreadDispatcher>();
      plat::SetMainThreadDispatcher(dispatcher.get());
    }
    e.SetFoldingMode(1);
    e.SetNavigationScheme(nav.get());
    e.WaitForNavigation();
  }
  for (const auto& [first, last] : o.Folds) {
    e.AddFoldingBlock(first, last, true);
    // A block the indentation made already stays as it is: it is folded at its first line.
    for (const TVQEditorIDE::TBlock& b : e.Blocks())
      if (b.First == first && b.Last == last && !b.Folded) {
        e.SetCaretOffset(e.ParaEntry(first).Start);
        e.FoldAtCaret();
      }
  }
  e.SetCaretOffset(0);
  if (o.Top >= 0) e.ScrollToLine(avMain, static_cast<int>(o.Top));
  view->UpdateScrollBars();
  QApplication::processEvents();
  std::string list;
  for (const TVQEditorIDE::TBlock& b : e.Blocks())
    list += " " + std::to_string(b.First) + "-" + std::to_string(b.Last) + (b.Folded ? "+" : "");
  std::printf("folding:%s\n", list.c_str());
  const QPixmap shot = GrabShot(frame);
  view->SetCaret(nullptr);
  e.SetNavigationScheme(nullptr);
  if (dispatcher != nullptr) plat::SetMainThreadDispatcher(nullptr);
  e.SetFoldingMode(0);
  e.SetData(nullptr);
  e.UndoManager = nullptr;
  return shot;
}
