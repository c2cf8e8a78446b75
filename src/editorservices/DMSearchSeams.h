// What the search panel module reaches outside itself through interfaces: the message dialog (the main window's
// configurable dialog fills this in; until then a plain Qt message box and input dialog) and the editor it
// searches (an editor control hands over whichever of its windows it shows, text or hexadecimal).
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QWidget;
class TVQEditorView;
class TVQViewableEditor;

namespace edsvc {

// A modal message, optionally with one edit line.
class IMessenger {
 public:
  virtual ~IMessenger() = default;
  virtual void SetMessageText(const std::u16string& Text) = 0;
  // Shows the dialog modally; 1 is OK. On OK the edit line's text is kept.
  virtual int Execute() = 0;
  int ExecuteMessage(const std::u16string& Text) {
    SetMessageText(Text);
    return Execute();
  }
  // The edit line's text.
  virtual std::u16string GetText() const = 0;
  virtual void SetText(const std::u16string& Text) = 0;
};

// A messenger over QMessageBox, or over QInputDialog when it has an edit line.
class TMessageBoxMessenger : public IMessenger {
 public:
  TMessageBoxMessenger(QString Title, bool EditLine, QWidget* Parent = nullptr);
  void SetMessageText(const std::u16string& Text) override { message_ = Text; }
  int Execute() override;
  std::u16string GetText() const override { return text_; }
  void SetText(const std::u16string& Text) override { text_ = Text; }

 private:
  QString title_;
  bool editLine_;
  QPointer<QWidget> parent_;
  std::u16string message_, text_;
};

// Makes the messengers of the search modules and the sibling tools: TMessageBoxMessenger until a program puts its
// own message dialog in place with SetMessengerFactory (an empty factory restores the message box).
using TMessengerFactory =
    std::function<std::unique_ptr<IMessenger>(const QString& Title, bool EditLine, QWidget* Parent)>;
std::unique_ptr<IMessenger> MakeMessenger(const QString& Title, bool EditLine, QWidget* Parent = nullptr);
void SetMessengerFactory(TMessengerFactory Factory);

// The editor that a search module works on.
class ISearchTarget {
 public:
  virtual ~ISearchTarget() = default;
  // The window whose editor is searched (an editor control's shown view); null when none is shown.
  virtual TVQEditorView* ShownView() const = 0;
};

// A target over one fixed window, or over whatever window a function names (an editor control that switches
// between its text and hexadecimal views). A destroyed fixed window is no longer shown.
class TViewSearchTarget : public ISearchTarget {
 public:
  explicit TViewSearchTarget(TVQEditorView* View);
  explicit TViewSearchTarget(std::function<TVQEditorView*()> Shown) : shown_(std::move(Shown)) {}
  TVQEditorView* ShownView() const override;

 private:
  QPointer<TVQEditorView> view_;
  std::function<TVQEditorView*()> shown_;
};

}  // namespace edsvc
