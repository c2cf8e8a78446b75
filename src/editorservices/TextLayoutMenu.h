// The text layout sub-menu: one checkable entry per layout (exactly one checked, the selected layout), then, after
// a separator, the entry that opens the layout configuration.
//
// The component fills a QMenu it is given and owns only the entries it put there: attaching another menu removes
// its entries from the former one and empties the new one; destroying the component removes its entries. The
// layout and caret lists are the caller's (the preferences'); Fill remembers them and they must outlive the menu's
// use of them, or Fill must be called again.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class TVQEditorBaseView;

namespace edsvc {

class TTextLayoutConfigList;
class TCaretConfigList;

class TTextLayoutMenu : public QObject {
 public:
  using TSelectEvent = std::function<void(TTextLayoutMenu& Sender, int Index)>;
  using TNotifyEvent = std::function<void(TTextLayoutMenu& Sender)>;

  explicit TTextLayoutMenu(QObject* Parent = nullptr);
  ~TTextLayoutMenu() override;

  // The view that a chosen layout is applied to when OnSelect is not set.
  QPointer<TVQEditorBaseView> Editor;
  std::u16string HintSelect, CaptionConfig = u"Configure Text Layouts...", HintConfig;
  int HelpContext = 0;  // carried by every entry as the property "HelpContext"
  int ImageIndex = -1;  // the configuration entry's icon in Images
  const std::vector<QIcon>* Images = nullptr;
  // A layout entry was chosen (Index: the layout's); unset, the layout is applied to Editor (LayoutClick).
  TSelectEvent OnSelect;
  TNotifyEvent OnConfig;

  QMenu* Menu() const { return menu_; }
  void SetMenu(QMenu* Menu);

  // Remembers the lists and rebuilds the attached menu with Selected checked.
  void Fill(const TTextLayoutConfigList* Layouts, const TCaretConfigList* Carets, int Selected);
  // Applies layout Index to Editor with the remembered caret list (nothing without an editor or such a layout).
  void LayoutClick(int Index);

 private:
  void RemoveOwnEntries();
  void Rebuild(int Selected);

  QPointer<QMenu> menu_;
  std::vector<QPointer<QAction>> own_;
  QActionGroup* group_ = nullptr;
  const TTextLayoutConfigList* layouts_ = nullptr;
  const TCaretConfigList* carets_ = nullptr;
};

}  // namespace edsvc
