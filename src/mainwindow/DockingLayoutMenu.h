// Named arrangements of the main window, kept as a pair of files each, and the menu that lists them.
//
// A saved layout is the toolbars' file "Bars<n>.ini" and the docking panels' file "Dock<n>.ini" in the layout
// folder (the settings folder, which is the program's folder in portable mode). The settings file lists the
// layouts in section "DockingLayouts": "Count" and "DL0", "DL1", ... each "name:number". The menu shows one
// command per layout (sorted by name, letter case ignored), then "&Save Layout..." and, when layouts exist,
// "&Delete Layout...". Numbers only grow while the program runs; at the next start the highest listed number is
// found again.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editorservices/DMSearchSeams.h"

class QListWidget;
class QMenu;
class TMemIniFile;

inline constexpr char16_t kDockingLayoutsSection[] = u"DockingLayouts";

// The dialog that lists the layouts for deleting (several rows may be chosen; a double click is OK).
class TFormDockingLayoutMenu : public QDialog {
 public:
  explicit TFormDockingLayoutMenu(QWidget* Parent = nullptr);
  QListWidget* List = nullptr;
  // Rows chosen, in list order.
  std::vector<int> SelectedRows() const;
};

class TDockingLayoutMenu : public QObject {
 public:
  explicit TDockingLayoutMenu(QObject* Parent = nullptr);
  ~TDockingLayoutMenu() override;

  // The folder of the layout files, with a trailing "/".
  std::u16string Folder;
  // Writing and reading the window's two files (toolbars, docking panels); set by the window.
  std::function<void(const std::u16string&BarsFile, const std::u16string&DockFile)> SaveFiles, LoadFiles;
  std::function<void()> OnLayoutLoaded;
  // Asks for a layout's name (edit line; 1 is OK) and whether to replace a layout of that name (a message with
  // one "%s"; wb::mrYes, wb::mrNo, anything else cancels). Made on first use unless a test set its own.
  std::unique_ptr<edsvc::IMessenger> MsgAdd, MsgOverwrite;
  // Chooses the layouts to delete from their names; nullopt when cancelled. The dialog unless a test set one.
  std::function<std::optional<std::vector<int>>(const QStringList& Names)> ChooseToDelete;

  // The sub-menu to fill (rebuilt at once).
  void SetMenu(QMenu* Menu);
  QMenu* Menu() const { return menu_.data(); }

  // Reads the list; with Discard the listed layouts' files are deleted instead and nothing is listed.
  void LoadState(TMemIniFile& Ini, bool Discard);
  void SaveState(TMemIniFile& Ini) const;
  void RebuildMenu();
  void LoadLayout(int Number);
  void SaveLayout();
  void DeleteLayouts();

  // The entries "name:number", sorted by text with letter case ignored.
  const std::vector<std::u16string>& Layouts() const { return layouts_; }
  int HighestNumber() const { return highest_; }
  std::u16string BarsFile(int Number) const;
  std::u16string DockFile(int Number) const;

  // Cuts an entry at its last ":": the name before it, the number after it (-1 when that is no number; an empty
  // name without ":").
  static void SplitEntry(const std::u16string& Entry, std::u16string& Name, int& Number);

 private:
  // Adds an entry unless one equal to it (ignoring case) is listed; keeps the order.
  void AddEntry(const std::u16string& Entry);
  void DeleteFiles(int Number) const;

  QPointer<QMenu> menu_;
  std::vector<std::u16string> layouts_;
  int highest_ = 0;
  bool loading_ = false;
  QString overwriteQuestion_;
};
