// Helpers of the search module tests: a messenger that answers as told and records what it showed, a code
// editor and a hexadecimal editor window over small buffers, and an action found by its name.
#pragma once

#include <QAction>
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "editor/UndoBase.h"
#include "editorservices/DMSearch.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditIDE.h"
#include "editorviews/VQHexView.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace dmtest {

class TFakeMessenger : public edsvc::IMessenger {
 public:
  std::vector<std::u16string> Shown;  // the message text of every Execute
  int Result = 1;
  std::u16string Answer;  // put in the edit line by an Execute that answers OK
  std::u16string Message;
  std::u16string Text;
  void SetMessageText(const std::u16string& T) override { Message = T; }
  int Execute() override {
    Shown.push_back(Message);
    if (Result == 1) Text = Answer;
    return Result;
  }
  std::u16string GetText() const override { return Text; }
  void SetText(const std::u16string& T) override { Text = T; }
};

// Fake messengers in every slot of a module; the pointers stay valid while the module lives.
struct TMessengers {
  TFakeMessenger *Nth, *Count, *NewFavorite;
  explicit TMessengers(edsvc::TDMSearch& M) {
    auto n = std::make_unique<TFakeMessenger>();
    auto c = std::make_unique<TFakeMessenger>();
    auto f = std::make_unique<TFakeMessenger>();
    Nth = n.get();
    Count = c.get();
    NewFavorite = f.get();
    M.MsgNth = std::move(n);
    M.MsgCount = std::move(c);
    M.MsgNewFavorite = std::move(f);
  }
};

// A code editor window over UTF-8 text.
struct TCodeWindow {
  explicit TCodeWindow(std::string_view Text) : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8)) {
    View.resize(400, 200);
    View.InitEditor();
    View.IDE().UndoManager = &Undo;
    View.IDE().SetData(Buffer.get());
  }
  ~TCodeWindow() {
    View.IDE().SetData(nullptr);
    View.IDE().UndoManager = nullptr;
  }
  TCodeWindow(const TCodeWindow&) = delete;
  TCodeWindow& operator=(const TCodeWindow&) = delete;
  TVQEditorDataBufferedPtr Buffer;
  TUndoBase Undo;
  TVQEditorFoldingView View;
};

// A hexadecimal editor window over bytes.
struct THexWindow {
  explicit THexWindow(std::string_view Bytes) : Buffer(TVQEditorDataBuffered::CreateFromBytes(Bytes)) {
    View.resize(400, 200);
    View.InitEditor();
    View.Hex().UndoManager = &Undo;
    View.Hex().SetData(Buffer.get());
  }
  ~THexWindow() {
    View.Hex().SetData(nullptr);
    View.Hex().UndoManager = nullptr;
  }
  THexWindow(const THexWindow&) = delete;
  THexWindow& operator=(const THexWindow&) = delete;
  TVQEditorDataBufferedPtr Buffer;
  TUndoBase Undo;
  TVQHexView View;
};

inline QAction* Act(const edsvc::TDMSearch& M, const char* Name) {
  for (QAction* a : M.Actions)
    if (a->objectName() == QLatin1String(Name)) return a;
  return nullptr;
}

}  // namespace dmtest
