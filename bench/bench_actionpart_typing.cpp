// Typing into the search box of a part editor whose part is a regex list, with the colouring on: one character typed
// and taken back again per iteration (two keystrokes), each followed by a paint of the two boxes (the parts of the
// window whose colours may change; a screen refresh repaints only those). Range 0 is the number of terms in the list (1
// and 1,000): the cost of a keystroke must not grow with the list, since only the current term is stored and only its
// line is redrawn. Range 1 chooses the replacements: 0 plain text, 1 back-references (the replacement box's colouring
// asks the editor about the groups, so every keystroke in the search box recolours it). The counters give the
// recolourings the panel was asked for and the whole-box recolourings done, per keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <string>

#include "BenchEditorViews.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "panels/FrameActionParts.h"
#include "panels/FrameSearchList.h"
#include "platform/strings.h"

namespace bench_actionpart_typing {

using namespace panels;

// The panel as far as one editor needs it: recolouring is passed on as the panel does it.
class TBenchHost : public TActionPartHost {
 public:
  void ArrangeControls() override {}
  void RefreshFromAction() override {}
  void RefreshSyntaxColoring() override {
    ++Recolours;
    if (Editor == nullptr) return;
    if (Editor->BackRefsQueried) ++BoxRecolours;
    Editor->RecolourIfBackRefsQueried();
  }
  void SetHexMode(bool) override {}
  const TActionLayoutMetrics& ActionLayoutMetrics() const override { return Metrics; }
  TActionLayoutMetrics Metrics;
  TFrameActionPart* Editor = nullptr;
  int64_t Recolours = 0, BoxRecolours = 0;
};

void Key(QWidget* W, Qt::Key K, const QString& Text) {
  QKeyEvent press(QEvent::KeyPress, K, Qt::NoModifier, Text);
  QApplication::sendEvent(W, &press);
  QKeyEvent release(QEvent::KeyRelease, K, Qt::NoModifier, Text);
  QApplication::sendEvent(W, &release);
}

void BM_TypeIntoRegexList(benchmark::State& State) {
  TOffscreenApp app;
  const int terms = static_cast<int>(State.range(0));
  const bool backRefs = State.range(1) != 0;
  TTarvexAction action;
  action.Reset();
  action.ActionType = atReplace;
  action.SearchType = stRegexList;
  for (int i = 0; i < terms; ++i) {
    const std::u16string n = plat::Utf8ToUtf16(std::to_string(i));
    action.SearchTexts.push_back(u"(?<word" + n + u">w" + n + u"[a-z]+)\\s+(\\d{2,4})|x" + n);
    action.ReplaceTexts.push_back(backRefs ? u"\\2 %MATCHN% ${word" + n + u"}" : u"plain " + n);
    action.Formulas.emplace_back();
    action.TextEnabled.push_back(true);
    action.TextLabels.emplace_back();
  }
  TBenchHost host;
  QWidget window;
  window.resize(900, 500);
  TFrameActionPartMain editor(host, &window);
  host.Editor = &editor;
  editor.SetAction(&action);
  editor.ShowPart();
  int height = 0, boxes = 0;
  editor.MeasureHeight(height, boxes);
  int top = 0;
  editor.ArrangeVertically(top, (500 - height) / boxes);
  editor.ArrangeHorizontally(900, 0);
  window.show();
  editor.ListSearch->SetCurrent(terms / 2);
  editor.EditSearchText->setFocus();
  QApplication::processEvents();
  QImage image(window.size(), QImage::Format_RGB32);
  auto paint = [&] {
    QPainter p(&image);
    editor.EditSearchText->render(&p);
    editor.EditReplaceText->render(&p);
  };
  paint();
  host.Recolours = host.BoxRecolours = 0;
  int64_t keystrokes = 0;
  for (auto _ : State) {
    Key(editor.EditSearchText, Qt::Key_A, "a");
    paint();
    Key(editor.EditSearchText, Qt::Key_Backspace, {});
    paint();
    keystrokes += 2;
  }
  State.SetItemsProcessed(keystrokes);
  const auto perKey = [&](int64_t N) {
    return benchmark::Counter(static_cast<double>(N) / static_cast<double>(std::max<int64_t>(1, keystrokes)));
  };
  State.counters["recolour_calls_per_key"] = perKey(host.Recolours);
  State.counters["box_recolours_per_key"] = perKey(host.BoxRecolours);
  // The term the boxes edit still holds its text: nothing was lost on the way.
  if (action.SearchTexts[static_cast<size_t>(terms / 2)].back() != u'0' + (terms / 2) % 10)
    State.SkipWithError("the current term changed");
}

BENCHMARK(BM_TypeIntoRegexList)->ArgsProduct({{1, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace bench_actionpart_typing
