// Most-recently-used lists shown at the end of a popup menu and kept in the settings file.
//
// A history menu keeps a list of texts, newest first, each with an optional object that the list owns. When the
// attached QMenu is about to show, its entries after the first MinMenuCount fixed ones are rebuilt: one numbered
// entry per item (at most MaxMenuCount), then the Maintain, Freshen and Clear commands whose captions are set.
// Choosing an entry calls OnHistory; with DeleteAfterOpen the item then goes, unless the handler itself changed
// the list. The INI form is section S with "Count" and "Item0".."Item<Count-1>", newest first; keys of a longer
// older list are deleted on save.
//
// TFileHistoryMenu holds file names: long names keep their ends in captions, stored paths follow a portable
// program to its current mount point, two names are one item by the platform's file-name rule, and Freshen drops
// the files that are gone (checked per mount, off the GUI thread, with a time-out). TFolderHistoryMenu does the
// same for folders.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editorservices/ExistenceCheck.h"
#include "text/MemIniFile.h"

class QIcon;

namespace edsvc {

// An object carried by a history item (a search's options, ...); the list owns it.
class THistoryObject {
 public:
  virtual ~THistoryObject() = default;
};

// The caption of a menu entry: Text shortened to MaxLength characters with "..." (keeping its end with
// TrimLeft), control characters below U+001F removed, "&" doubled, and the accelerator "&0 ".."&9 ", "&A ".."&Z "
// for Index 0..35 in front.
std::u16string MakeMenuCaption(std::u16string_view Text, int Index, int MaxLength, bool TrimLeft);

// Largest stored "Count" honoured when loading, whatever MaxSavedCount says.
inline constexpr int kMaxHistoryLoadCount = 10000;

class TCustomHistoryMenu : public QObject {
 public:
  using TItemsToOpen = std::vector<std::pair<std::u16string, const THistoryObject*>>;
  std::function<void(TCustomHistoryMenu& Sender, int Index)> OnHistory;
  std::function<int(TCustomHistoryMenu& Sender, int Index)> OnGetImageIndex;
  std::function<void(TCustomHistoryMenu& Sender)> OnFreshen;
  std::function<bool(TCustomHistoryMenu& Sender, const THistoryObject* A, const THistoryObject* B)> OnCompare;
  std::function<void(TCustomHistoryMenu& Sender)> OnMaintain;
  std::function<void(TCustomHistoryMenu& Sender, const TItemsToOpen& Items)> OnMaintainOpen;
  std::function<std::unique_ptr<THistoryObject>(TCustomHistoryMenu& Sender, const THistoryObject* Source)>
      OnMaintainCloneObject;
  std::function<std::unique_ptr<THistoryObject>(TMemIniFile& Ini, const std::u16string& Section, int Index)>
      OnLoadObjectFromIni;
  std::function<void(TMemIniFile& Ini, const std::u16string& Section, int Index, const THistoryObject* Obj)>
      OnSaveObjectToIni;
  std::function<void(TMemIniFile& Ini, const std::u16string& Section, int Index)> OnEraseObjectFromIni;

  bool DeleteAfterOpen = false;
  int MinMenuCount = 0;
  int MaxMenuCount = 16;
  int MaxSavedCount = 16;
  int MaxCaptionLength = 80;
  bool TrimLeft = false;
  bool CaseSensitive = false;
  std::u16string SItemHint, SEmpty, SClear, SClearHint, SFreshen, SFreshenHint, SMaintain, SMaintainHint;
  // Icons by image index for the menu entries (none: no icons).
  std::vector<QIcon>* Images = nullptr;
  // How Freshen checks existence (tests lower the time-out and give a probe).
  TExistenceOptions FreshenOptions;

  explicit TCustomHistoryMenu(QObject* Parent = nullptr);
  ~TCustomHistoryMenu() override;

  void Add(const std::u16string& Text);
  void AddObject(const std::u16string& Text, std::unique_ptr<THistoryObject> Obj);
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  const std::u16string& GetItem(int Index) const { return items_.at(Index).Text; }
  const THistoryObject* GetObject(int Index) const { return items_.at(Index).Object.get(); }
  void MoveToTop(int Index);
  void CopyToStrings(QStringList& Strings) const;
  void ReplacePrefix(const std::u16string& Old, const std::u16string& New);
  int IndexOf(const std::u16string& Text) const;

  void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const;
  void EraseFromIni(TMemIniFile& Ini, const std::u16string& Section) const;

  void Open(int Index);

  QMenu* PopupMenu() const { return menu_; }
  void SetPopupMenu(QMenu* Menu);
  // Rebuilds the component's entries of the attached menu (run when the menu is about to show).
  void BuildMenu();

  virtual void AfterLoad() {}
  virtual void Freshen();

 protected:
  // Whether two texts are one item.
  virtual bool SameText(const std::u16string& A, const std::u16string& B) const;
  void RenameItem(int Index, const std::u16string& Text);
  // Removes the items whose path no longer exists (as a folder with Folders).
  void FreshenPaths(bool Folders);

 private:
  struct TItem {
    std::u16string Text;
    std::unique_ptr<THistoryObject> Object;
  };
  void TrimForInsert();
  void RemoveOwnEntries(QMenu* Menu);

  std::vector<TItem> items_;
  QPointer<QMenu> menu_;
  QMetaObject::Connection popupConnection_;
};

class THistoryMenu : public TCustomHistoryMenu {
 public:
  using TCustomHistoryMenu::TCustomHistoryMenu;
};

class TFileHistoryMenu : public TCustomHistoryMenu {
 public:
  explicit TFileHistoryMenu(QObject* Parent = nullptr);
  void AfterLoad() override;
  void Freshen() override;

 protected:
  bool SameText(const std::u16string& A, const std::u16string& B) const override;
};

class TFolderHistoryMenu : public TFileHistoryMenu {
 public:
  using TFileHistoryMenu::TFileHistoryMenu;
  void Freshen() override;
};

}  // namespace edsvc
