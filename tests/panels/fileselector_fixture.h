// What the file selector tests share: a window side that records what the panel asks of it, a panel over a
// folder tree the test builds, and helpers to find nodes and wait for listings.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editorservices/HistoryMenus.h"
#include "panels/FrameFileSelector.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace fstest {

namespace fs = std::filesystem;

inline std::u16string W(const std::string& s) { return plat::FileNameToUnicode(s); }

class TFakeHost : public TFileSelectorHost {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> Errors;
  int Cleared = 0, Captions = 0, Shown = 0, RetryAnswers = 0, Asked = 0;
  int Remember = 0;
  bool FocusAllowed = true;
  TTarvexFileSelection* RunSelection = nullptr;

  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    Errors.emplace_back(Title, Text);
  }
  void ClearAssistantError() override { ++Cleared; }
  void UpdateCaption() override { ++Captions; }
  void ShowFileSelector() override { ++Shown; }
  bool MayTakeFocus() override { return FocusAllowed; }
  // With KeepTaken the run's copy stays under way until the test calls Taken.
  bool KeepTaken = false;
  std::function<void()> Taken;
  void SetRunSelection(TTarvexFileSelection& Selection, std::function<void()> RunTaken) override {
    RunSelection = &Selection;
    if (KeepTaken)
      Taken = std::move(RunTaken);
    else if (RunTaken)
      RunTaken();
  }
  bool AskRetryMissingFile(const std::u16string&) override {
    ++Asked;
    return RetryAnswers-- > 0;
  }
  int RememberSearchTerms() override { return Remember; }
  std::u16string DocumentsFolder() override { return {}; }
};

inline void WriteFile(const fs::path& Path, const std::string& Bytes = "x") {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Bytes;
}

class FileSelector : public ::testing::Test {
 protected:
  void SetUp() override { Panel = std::make_unique<TFrameFileSelector>(Host); }
  void TearDown() override { Panel.reset(); }

  fs::path Root() const { return root_.Path(); }
  std::u16string P(const std::string& Leaf = {}) const {
    return W(Leaf.empty() ? Root().string() : (Root() / Leaf).string());
  }
  TFSItem* Item(const std::string& Leaf) { return Panel->Selection().FindPath(P(Leaf), true, true, true, true); }
  // Whether the folder's listing is kept, read under its drive's lock: the drive's watcher thread clears it.
  static bool Scanned(TFSItem* Folder) {
    auto* folder = static_cast<TFSFolder*>(Folder);
    TFSReadHold hold(folder->DriveLock(), false);
    return folder->Scanned;
  }
  // Shows and selects the item (its folders listed on the way).
  QTreeWidgetItem* Show(const std::string& Leaf) { return Panel->SelectItem(Item(Leaf)); }
  // The captions of a node's children, in tree order.
  static std::vector<std::string> Captions(QTreeWidgetItem* Node) {
    std::vector<std::string> out;
    for (int i = 0; i < Node->childCount(); ++i) out.push_back(Node->child(i)->text(0).toStdString());
    return out;
  }
  static int State(QTreeWidgetItem* Node) { return Node->data(0, TFrameFileSelector::kStateRole).toInt(); }
  QTreeWidgetItem* Node(const std::string& Leaf) {
    TFSItem* item = Item(Leaf);
    return item ? Panel->NodeOf(item) : nullptr;
  }
  void Select(const std::vector<std::string>& Leaves) {
    Panel->Tree->clearSelection();
    for (const std::string& l : Leaves) {
      QTreeWidgetItem* n = Show(l);
      ASSERT_TRUE(n) << l;
    }
    Panel->Tree->clearSelection();
    for (const std::string& l : Leaves) Node(l)->setSelected(true);
    Panel->Tree->setCurrentItem(Node(Leaves.back()), 0, QItemSelectionModel::NoUpdate);
  }

  // Shows the panel: the mask boxes place their caret only once laid out on screen, as the user types into them.
  void ShowPanel() {
    Panel->resize(400, 900);
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
  }

  TFakeHost Host;
  std::unique_ptr<TFrameFileSelector> Panel;
  testsupport::TTempFolder root_;
};

}  // namespace fstest
