// tvshot's column header options and scene (see tvshot_headers.h).
#include "tvshot_headers.h"

#include <QApplication>
#include <cstdlib>

#include "editor/UndoBase.h"
#include "editor/VQCaret.h"
#include "editor/VQEditorWindow.h"
#include "editorviews/VQEditColumnHeaderLine.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"
#include "tvshot_display.h"

namespace {

// A whole decimal number within Low..High.
bool ParseInt(const std::string& Text, long Low, long High, int& Out) {
  // strtol stops at the first character it can't use, so "12x" fails on *end. Empty text would
  // leave *end at 0 and needs its own test. Out is written only on success.
  char* end = nullptr;
  const long v = std::strtol(Text.c_str(), &end, 10);
  if (Text.empty() || end == nullptr || *end != 0 || v < Low || v > High) return false;
  Out = static_cast<int>(v);
  return true;
}

// "COL:CAPTION[:FLAGS]": the caption runs to the last colon when what follows it is a set of flags.
bool ParseHeader(const std::string& Item, TVQEditorColumnHeaderList& Headers) {
  const size_t colon = Item.find(':');
  int col = 0;
  if (colon == std::string::npos || !ParseInt(Item.substr(0, colon), 0, INT32_MAX, col)) return false;
  std::string caption = Item.substr(colon + 1), flags;
  const size_t last = caption.rfind(':');
  if (last != std::string::npos) {
    flags = caption.substr(last + 1);
    // A caption holding a colon must end in a flag set: "8:a:b:r" gives the caption "a:b" with
    // flag r, while "8:a:b" is refused since "b" is no flag.
    if (flags.empty() || flags.find_first_not_of("rcm") != std::string::npos) return false;
    caption.resize(last);
  }
  // When both r and c are given, r wins.
  const TAlignment align = flags.find('r') != std::string::npos   ? taRightJustify
                           : flags.find('c') != std::string::npos ? taCenter
                                                                  : taLeftJustify;
  Headers.push_back(std::make_unique<TVQEditorColumnHeader>(col, plat::Utf8ToUtf16(caption), align, false,
                                                            flags.find('m') != std::string::npos));
  return true;
}

// A view whose editor is the column header editor. It owns that editor, and the destructor calls
// DestroyEditor itself because this override can't be reached once the base destructor runs. Ed()
// may be used only after InitEditor has made the editor.
class THeaderShotView : public TVQEditorView {
 public:
  ~THeaderShotView() override { DestroyEditor(); }
  TVQEditorColumnHeaders& Ed() { return *static_cast<TVQEditorColumnHeaders*>(Editor); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorColumnHeaders(this); }
  void DestroyEditor() override {
    delete Editor;
    Editor = nullptr;
  }
};

}  // namespace

bool IsHeaderShotOption(const std::string& Name) { return Name == "--headers" || Name == "--ruler"; }

bool ParseHeaderShotOption(THeaderShotOptions& Options, const std::string& Name, const std::string& Value) {
  if (Name == "--ruler") {
    Options.RulerGiven = true;
    return ParseInt(Value, -1, 1000, Options.Ruler);
  }
  if (Name != "--headers" || Value.empty()) return false;
  // Items are split at every comma, so a caption can't contain one: "0:Name,20:Size:r" gives two
  // headers. A trailing comma leaves an empty item, which ParseHeader refuses. Headers read before
  // a bad item stay in Options.
  size_t from = 0;
  while (true) {
    const size_t comma = Value.find(',', from);
    if (!ParseHeader(Value.substr(from, comma == std::string::npos ? std::string::npos : comma - from),
                     Options.Headers))
      return false;
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

void ApplyHeaderShotOptions(const THeaderShotOptions& Options, TVQEditorColumnHeaders& Editor) {
  Editor.SetColumnHeaders(&Options.Headers);
  // Without --ruler, an empty header list gives 0 and a filled one gives -1.
  Editor.SetColumnRuler(Options.RulerGiven ? Options.Ruler : Options.Headers.empty() ? 0 : -1);
  Editor.UpdateTabStops();
}

QPixmap RenderHeaderShot(const THeaderShotOptions& Options, const QSize& Size, const QFont* Font) {
  TVQEditorFile file;
  if (!Options.File.empty()) file.OpenFile(plat::FileNameToUnicode(Options.File), true, false, false);
  // The file and the undo manager are declared before the view, so they outlive the editor that
  // the view deletes.
  TUndoBase undo;
  THeaderShotView view;
  QFont font("monospace", 10);
  font.setStyleHint(QFont::Monospace);
  view.setFont(Font != nullptr ? *Font : font);
  view.ActiveLineHighlight = alhAlways;
  view.SetScrollBars(ssBoth);
  view.resize(Size.isValid() ? Size : QSize(640, 360));
  TVQCaretBar caret;
  view.SetCaret(&caret);
  view.show();
  QApplication::processEvents();
  // The editor must exist before Ed() is dereferenced, and it needs its data before the headers
  // and the scan below.
  view.InitEditor();
  TVQEditorColumnHeaders& e = view.Ed();
  e.UndoManager = &undo;
  e.SetData(&file);
  e.LayoutChanged();
  ApplyHeaderShotOptions(Options, e);
  // The scan is asked for up to the end of the data, so the scroll bars are updated after it.
  // Unlock pairs with this call.
  e.LockScannedTo(e.DataSize());
  e.Unlock();
  QApplication::processEvents();
  view.UpdateScrollBars();
  caret.Show();
  QPixmap shot = GrabShot(view);
  // The caret is declared after the view and so is destroyed first; the view must let go of it
  // before that.
  view.SetCaret(nullptr);
  e.SetData(nullptr);
  e.UndoManager = nullptr;
  return shot;
}
