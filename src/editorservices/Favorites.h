// Favourites: a sorted tree of folders and entries, its cascading menu, its INI form and its import and export
// files.
//
// Every folder keeps its sub-folders sorted by name and its entries by their own order, with no two equal: a
// folder of a name already there is not added, an entry equal to one already there replaces it. File entries
// compare by the platform's file-name rule, so two of them are one favourite exactly when they name one file.
// The INI form of a folder in section S is "Caption", "FolderCount" and "ItemCount", sub-folder n in section
// S + "F" + n and entry n in S + "I" + n; saving a smaller tree erases the sections of what it no longer holds.
// Reading stops at the first missing section and honours at most kMaxFavoritesCount children per folder and
// kMaxFavoritesDepth levels, so a damaged or hostile file cannot make it loop or recurse without end.
//
// Import merges a tree stored in another file into a folder (folders of one name are merged); export writes a
// folder into a file as UTF-8, keeping the file's other sections. Freshen drops file entries whose file is
// gone, and folders left empty by that, checking the files per mount off the GUI thread.
#pragma once

#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editorservices/ExistenceCheck.h"
#include "platform/exceptions.h"
#include "text/MemIniFile.h"

class QIcon;

namespace edsvc {

// Most children read per folder, and deepest nesting read, added or moved into.
inline constexpr int kMaxFavoritesCount = 100000;
inline constexpr int kMaxFavoritesDepth = 64;

class TFavoritesData;
class TFavoritesFolder;
using TFavoritesImageEvent = std::function<int(const TFavoritesData& Sender)>;

// Raised when an import file holds no favourites of the component's kind.
class EFavoritesImportError : public Exception {
 public:
  using Exception::Exception;
};

class TFavoritesData {
 public:
  TFavoritesImageEvent OnGetImageIndex;

  virtual ~TFavoritesData() = default;
  virtual std::unique_ptr<TFavoritesData> Clone() const = 0;
  virtual int Compare(const TFavoritesData& Other) const = 0;
  virtual std::u16string GetCaption() const = 0;
  virtual int GetImageIndex() const { return OnGetImageIndex ? OnGetImageIndex(*this) : -1; }
  virtual bool IsFolder() const { return false; }
  TFavoritesFolder* Parent() const { return parent_; }

 private:
  friend class TFavoritesFolder;
  TFavoritesFolder* parent_ = nullptr;
};

class TFavoritesEntry : public TFavoritesData {
 public:
  // Import and export files of this kind use the escaping INI class.
  virtual bool UsesEscapedIni() const { return false; }
  virtual void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) = 0;
  virtual void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const = 0;
  // The path whose existence decides whether the entry is still valid; empty: always valid.
  virtual std::u16string ExistencePath() const { return {}; }
  // Invalid whatever the file system says (a file entry without a name).
  virtual bool AlwaysInvalid() const { return false; }
  // Entries the user may rename (a stored search); the others keep their caption.
  virtual bool CanRename() const { return false; }
  virtual void Rename(const std::u16string& /*Caption*/) {}
  std::unique_ptr<TFavoritesEntry> CloneEntry() const;
};

class TFavoritesFile : public TFavoritesEntry {
 public:
  std::u16string FileName;

  TFavoritesFile() = default;
  explicit TFavoritesFile(std::u16string fileName) : FileName(std::move(fileName)) {}
  std::unique_ptr<TFavoritesData> Clone() const override;
  int Compare(const TFavoritesData& Other) const override;
  std::u16string GetCaption() const override { return FileName; }
  void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) override;
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const override;
  std::u16string ExistencePath() const override { return FileName; }
  bool AlwaysInvalid() const override { return FileName.empty(); }
};

// Makes an empty entry of the owner's entry class (for loading and importing).
using TFavoritesEntryFactory = std::function<std::unique_ptr<TFavoritesEntry>()>;

class TFavoritesFolder : public TFavoritesData {
 public:
  std::u16string Name;

  explicit TFavoritesFolder(std::u16string name = {}) : Name(std::move(name)) {}
  std::unique_ptr<TFavoritesData> Clone() const override;
  std::unique_ptr<TFavoritesFolder> CloneFolder() const;
  int Compare(const TFavoritesData& Other) const override;
  std::u16string GetCaption() const override { return Name; }
  bool IsFolder() const override { return true; }

  int FolderCount() const { return static_cast<int>(folders_.size()); }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  TFavoritesFolder& Folder(int I) const { return *folders_.at(I); }
  TFavoritesEntry& Item(int I) const { return *items_.at(I); }
  bool Empty() const { return folders_.empty() && items_.empty(); }

  // Sorted insertion; an equal entry is replaced. Returns the entry now in the list.
  TFavoritesEntry* AddItem(std::unique_ptr<TFavoritesEntry> Entry);
  // Sorted insertion; a folder whose name is there already is discarded (nullptr returned).
  TFavoritesFolder* AddFolder(std::unique_ptr<TFavoritesFolder> Folder);
  // Removes and frees a direct child; false when Node is none of them.
  bool Remove(const TFavoritesData* Node);
  // Takes a direct child out of the folder without freeing it (nullptr when Node is none of them).
  std::unique_ptr<TFavoritesData> Take(const TFavoritesData* Node);
  void Clear();
  bool Contains(const TFavoritesData* Node) const;
  TFavoritesFile* FindFile(const std::u16string& FileName) const;
  TFavoritesFolder* FindFolder(const std::u16string& Name) const;
  void Resort(const TFavoritesData* Node);
  void SetImageEvent(const TFavoritesImageEvent& Event);
  // Levels of folders below this one (0 without sub-folders).
  int Depth() const;
  // Nesting of this folder from the top (0 for a folder without parent).
  int Level() const;

  void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section, const TFavoritesEntryFactory& Factory,
                   int Depth = 0);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const;
  // Merges the tree stored in Section into this folder (folders of one name merged, equal entries kept).
  void MergeFromIni(TMemIniFile& Ini, const std::u16string& Section, const TFavoritesEntryFactory& Factory,
                    int Depth = 0);
  // Removes the entries that are no longer valid and the folders left empty by that; true when this folder is
  // then empty. Existence is checked per mount, off the calling thread (see CheckExistence).
  bool Purge(const TExistenceOptions& Options = {});
  // Every entry below this folder, depth first.
  void CollectEntries(std::vector<TFavoritesEntry*>& Out) const;

 private:
  bool PurgeChecked(const std::vector<TFavoritesEntry*>& Entries, const std::vector<bool>& Valid);

  std::vector<std::unique_ptr<TFavoritesFolder>> folders_;
  std::vector<std::unique_ptr<TFavoritesEntry>> items_;
};

// Erases the stored tree of section S (its sub-folders' and entries' sections, then S).
void EraseFavoritesTree(TMemIniFile& Ini, const std::u16string& Section);

class TCustomFavorites : public QObject {
 public:
  TFavoritesEntryFactory ItemClass = [] { return std::make_unique<TFavoritesFile>(); };
  std::u16string SAdd, SAddHint, SEmpty, FileSection, SErrImportID, SFreshen, SFreshenHint, SMaintain, SMaintainHint;
  QKeySequence ShortCutMaintain;
  bool TrimEntryCaptions = false;
  std::function<bool(TCustomFavorites& Sender)> OnCanAddItem;
  std::function<std::unique_ptr<TFavoritesData>(TCustomFavorites& Sender)> OnGetItemToAdd;
  std::function<void(TCustomFavorites& Sender, const TFavoritesEntry& Item)> OnSelectItem;
  std::function<void(TCustomFavorites& Sender)> OnMaintainFavorites;
  std::vector<QIcon>* Images = nullptr;
  TExistenceOptions FreshenOptions;

  explicit TCustomFavorites(QObject* Parent = nullptr);
  ~TCustomFavorites() override;

  TFavoritesFolder& Root() const { return *root_; }
  const TFavoritesImageEvent& OnGetImageIndex() const { return root_->OnGetImageIndex; }
  void SetOnGetImageIndex(const TFavoritesImageEvent& Event) { root_->OnGetImageIndex = Event; }

  void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const;
  std::unique_ptr<TFavoritesFolder> CopyRoot() const { return root_->CloneFolder(); }
  void ReplaceRoot(std::unique_ptr<TFavoritesFolder> Folder);
  virtual void ExportToFile(const std::u16string& FileName, const TFavoritesFolder& Folder);
  virtual void ImportFromFile(const std::u16string& FileName, TFavoritesFolder& Folder);
  void AddToFolder(TFavoritesFolder& Folder);
  void Freshen();

  QMenu* PopupMenu() const { return menu_; }
  void SetPopupMenu(QMenu* Menu);
  virtual void BuildMenu(QMenu* Menu);
  void FillFolder(QMenu* Menu, TFavoritesFolder& Folder);

 private:
  bool EscapedIni() const;
  std::unique_ptr<TFavoritesFolder> root_;
  QPointer<QMenu> menu_;
  QMetaObject::Connection popupConnection_;
};

class TFavorites : public TCustomFavorites {
 public:
  explicit TFavorites(QObject* Parent = nullptr) : TCustomFavorites(Parent) { TrimEntryCaptions = true; }
  // File names of every entry that start with Old (letter case ignored) get New in place of that start.
  void ReplacePathPrefix(const std::u16string& Old, const std::u16string& New);
};

}  // namespace edsvc
