// tvshot's open scene (see tvshot_open.h).
#include "tvshot_open.h"

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "editor/UndoBase.h"
#include "editor/VQCaret.h"
#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/SchemeDefaults.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorservices/VQEditControl.h"
#include "editorviews/SyntaxViewColors.h"
#include "editorviews/VQEditIDE.h"
#include "editorviews/VQEditorSyntax.h"
#include "platform/qtdispatcher.h"
#include "platform/strings.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"

namespace {

struct TOpenShotOptions {
  std::string File, Out, Font;
  bool Code = false;
  int Width = 640, Height = 360;
};

// Reads the arguments after the scene name. One bare word is taken as the file; a second one or an
// unknown option makes the parse fail, and so does a missing file or output name.
bool OpenParse(const std::vector<std::string>& Args, TOpenShotOptions& O) {
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const auto shared = tvshot::ParseSharedArg(Args, i, O.Width, O.Height, O.Font, O.Out);
    if (shared == tvshot::TSharedArg::Bad) return false;
    if (shared == tvshot::TSharedArg::Taken) continue;
    if (a == "--code") {
      O.Code = true;
    } else if (!a.empty() && a[0] != '-' && O.File.empty()) {
      O.File = a;
    } else {
      return false;
    }
  }
  return !O.File.empty() && !O.Out.empty();
}

int OpenUsage() {
  std::fprintf(stderr, "usage: tvshot open FILE [--code] [--size WxH] [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

// Works for both scheme lists, which share GetName. A negative index means that no scheme fits and
// gives "none".
template <class TList>
std::string NameOf(const TList& List, int32_t Index) {
  return Index < 0 ? std::string("none") : plat::Utf16ToUtf8(List.GetName(Index));
}

QPixmap OpenRender(const TOpenShotOptions& O) {
  const std::u16string file = plat::FileNameToUnicode(O.File);
  // The installed schemes: the user's folder (none here, usually) and the program's folder, where they ship.
  const std::unique_ptr<TCSCSList> colouring = TCSCSList::CreateDefault(false);
  // Both lists are declared before the frame, so the parsers taken from them outlive the control
  // that uses them.
  const std::unique_ptr<TFileNavigatorList> navigation = TFileNavigatorList::CreateDefault(false);
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  // The frame is the parent and deletes the control. The kind chosen here is what the cast to
  // TVQCodeEditorControl further down relies on.
  TVQFileEditorControl* control = O.Code ? new TVQCodeEditorControl(&frame) : new TVQFileEditorControl(&frame);
  layout->addWidget(control);
  control->setFont(tvshot::ShotFont(O.Font));
  // The undo manager and the caret are declared after the frame and so are destroyed before it.
  // That is why both are taken away from the control and its editor before the return.
  TUndoBase undo;
  TVQCaretBar caret;
  control->SetCaret(&caret);
  frame.resize(O.Width, O.Height);
  frame.show();
  QApplication::processEvents();
  control->LoadFromFile(file);
  // The editor is fetched only after loading, and the cast also catches a control whose editor is
  // of another kind or null.
  auto* editor = dynamic_cast<TVQEditorSyntax*>(control->Editor);
  if (editor == nullptr) throw std::runtime_error("the control shows no text");
  editor->UndoManager = &undo;
  // The colouring by the file's default scheme, its styles from the default palette.
  const std::unique_ptr<TSyntaxColors> palette = CreateSyntaxPreset(0);
  palette->AddEditorColors(true, false, false, false, false, false);
  ApplyToView(*palette, *editor->ViewWindow(avMain));
  // A negative index leaves the parser null; the text is then shown without colouring and the
  // parse loop below is skipped.
  const int32_t scheme = DefaultSchemeIndex(*colouring, file);
  TCSCSParser* parser = scheme >= 0 ? colouring->GetParser(scheme) : nullptr;
  if (parser != nullptr) {
    parser->SetColors(*palette);
    control->SetSyntaxParser(parser);
  }
  std::printf("colouring: %s\n", parser != nullptr ? NameOf(*colouring, scheme).c_str() : "none");
  std::unique_ptr<plat::TQtMainThreadDispatcher> dispatcher;
  TVQEditorIDE* code = O.Code ? static_cast<TVQCodeEditorControl*>(control)->CodeEditor() : nullptr;
  if (code != nullptr) {
    const int32_t nav = DefaultSchemeIndex(*navigation, file);
    TFileNavigatorParser* navParser = nav >= 0 ? navigation->GetParser(nav) : nullptr;
    std::printf("navigation: %s\n", navParser != nullptr ? NameOf(*navigation, nav).c_str() : "none");
    if (navParser != nullptr) {
      // The parse hands its result over through the main-thread dispatcher.
      if (plat::MainThreadDispatcher() == nullptr) {
        // A dispatcher is made only when none is installed. The pointer stays null otherwise, so
        // the cleanup removes only the one set here.
        dispatcher = std::make_unique<plat::TQtMainThreadDispatcher>();
        plat::SetMainThreadDispatcher(dispatcher.get());
      }
      // The text is scanned to its end before navigation starts.
      code->LockScannedTo(code->DataSize());
      code->Unlock();
      code->SetFoldingMode(1);
      code->SetNavigationScheme(navParser);
      // The blocks are read right below, so the parse has to be finished first.
      code->WaitForNavigation();
    }
    // Each block is printed as first-last, with a plus when folded: a folded block from 3 to 9
    // followed by an open one from 12 to 20 gives "folding: 3-9+ 12-20".
    std::string list;
    for (const TVQEditorIDE::TBlock& b : code->Blocks())
      list += " " + std::to_string(b.First) + "-" + std::to_string(b.Last) + (b.Folded ? "+" : "");
    std::printf("folding:%s\n", list.c_str());
  }
  if (parser != nullptr) {
    editor->ParseVisible(avMain);
    // Parsing goes on while events are handled, so the visible part is asked for again each round.
    // The limit of 200 rounds of up to 10 ms keeps a parse that doesn't finish from hanging the
    // scene; the picture is then taken as it stands.
    for (int i = 0; i < 200 && editor->WaitingForParse(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      editor->ParseVisible(avMain);
    }
  }
  QApplication::processEvents();
  const QPixmap shot = GrabShot(frame);
  // Navigation is switched off before the dispatcher it hands results through is removed, and the
  // parser is detached while its list still exists.
  if (code != nullptr) {
    code->SetNavigationScheme(nullptr);
    code->SetFoldingMode(0);
  }
  if (dispatcher != nullptr) plat::SetMainThreadDispatcher(nullptr);
  control->SetSyntaxParser(nullptr);
  control->SetCaret(nullptr);
  editor->UndoManager = nullptr;
  return shot;
}

}  // namespace

int OpenShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TOpenShotOptions o;
  if (!OpenParse(Args, o)) return OpenUsage();
  return tvshot::RenderAndSave(argc, argv, o.Out, [&o](QPixmap& Shot) {
    Shot = OpenRender(o);
    return true;
  });
}
