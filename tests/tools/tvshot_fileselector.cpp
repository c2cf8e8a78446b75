/*
 * Renders either the file selector panel or the folder selection dialog and prints what is
 * selected in it. The main function parses the arguments for both and picks the scene by the first
 * word. The panel can load a stored selection or look up a path, mark it and save the result, all
 * before it is shown. It waits for its listing explicitly, whereas the dialog is given a fixed
 * time to fill its tree.
 */
#include "tvshot_fileselector.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>

#include "panels/FrameFileSelector.h"
#include "platform/strings.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"
#include "windowbase/FormDirSel.h"

namespace {

// The window side of the scene: errors go to standard error, nothing else is asked.
class TShotFileselectorHost : public TFileSelectorHost {
 public:
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    std::fprintf(stderr, "%s: %s\n", plat::Utf16ToUtf8(Title).c_str(), plat::Utf16ToUtf8(Text).c_str());
  }
  void ClearAssistantError() override {}
  void UpdateCaption() override {}
  void ShowFileSelector() override {}
  bool MayTakeFocus() override { return false; }
  // Reports the selection as taken at once, so a caller that waits for the callback goes on
  // although nothing is run.
  void SetRunSelection(TTarvexFileSelection&, std::function<void()> Taken) override {
    if (Taken) Taken();
  }
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
  int RememberSearchTerms() override { return 0; }
  std::u16string DocumentsFolder() override { return {}; }
};

int FileselectorUsage() {
  std::fprintf(stderr,
               "usage: tvshot fileselector [PATH|FILE.tvf] [--mark] [--save FILE.tvf] [--size WxH] [--font FAMILY:PT]\n"
               "                    -o OUT.png\n"
               "       tvshot dirsel [PATH] [--size WxH] [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

// The length is compared first, because S.size() - End.size() would wrap around for a shorter S.
// Case matters: "a.TVF" does not end with ".tvf".
bool EndsWith(const std::string& S, const std::string& End) {
  return S.size() >= End.size() && S.compare(S.size() - End.size(), End.size(), End) == 0;
}

// Used by the file selector scene only.
struct TSceneOptions {
  bool Mark = false;   // mark the shown item with its subfolders
  std::string SaveTo;  // then save the selection there
};

// A path ending in ".tvf" is loaded as a stored selection, any other non-empty path is looked up
// and selected, and an empty one leaves the panel as created. Marking applies only to a path that
// was looked up.
QPixmap FileSelectorShot(const std::string& Path, QSize Size, const std::string& Font, const TSceneOptions& O) {
  TShotFileselectorHost host;
  TFrameFileSelector panel(host);
  if (!Font.empty()) panel.setFont(tvshot::ShotFont(Font));
  panel.resize(Size.isValid() ? Size : QSize(360, 640));
  const std::u16string path = plat::FileNameToUnicode(Path);
  if (EndsWith(Path, ".tvf")) {
    panel.LoadSelectionFile(path, nullptr);
  } else if (!Path.empty()) {
    TFSItem* item = panel.Selection().FindPath(path, true, false, true, true);
    // Without a tree node for the path, marking and expanding are both skipped and the scene still
    // renders.
    if (QTreeWidgetItem* node = panel.SelectItem(item)) {
      // Marking with subfolders is preferred; where that action is disabled for the item, the
      // plain mark is used instead.
      if (O.Mark)
        panel.ActionMarkRecurse->isEnabled() ? panel.ActionMarkRecurse->trigger() : panel.ActionMark->trigger();
      if (item->IsFolder()) node->setExpanded(true);
      panel.UpdateDetails();
    }
  }
  // Comes after the marking, so the saved file contains the mark made by --mark.
  if (!O.SaveTo.empty()) panel.SaveSelectionFile(plat::FileNameToUnicode(O.SaveTo));
  panel.show();
  // The listing has to be complete before the grab, or the picture could show a half-filled panel.
  panel.WaitForListing();
  QApplication::processEvents();
  const QPixmap shot = GrabShot(panel);
  TFSItem* current = TFrameFileSelector::ItemOf(panel.Tree->currentItem());
  std::printf("selected: %s\n", current ? plat::Utf16ToUtf8(current->GetPath(false)).c_str() : "(none)");
  std::printf("marks: %s\n", panel.Selection().HasMarks() ? "yes" : "no");
  return shot;
}

QPixmap DirSelShot(const std::string& Path, QSize Size, const std::string& Font) {
  // A reference to a form that is not owned here: the font and size set below stay on it after the
  // call, and it is hidden at the end instead of destroyed.
  TFormDirSel& form = DirSelForm();
  if (!Font.empty()) form.setFont(tvshot::ShotFont(Font));
  if (Size.isValid()) form.resize(Size);
  form.show();
  form.Edit->setText(QString::fromStdU16String(plat::FileNameToUnicode(Path)));
  // The tree reads its folders in the background: give it a second and a half to settle.
  QElapsedTimer waited;
  // The loop always runs for the full 1500 ms, without leaving early; 50 ms is the limit for a
  // single round of events.
  waited.start();
  while (waited.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 50);
  // Brings the selected folder into the picture; with no current folder the tree is left where it
  // is.
  if (form.ShellTree->currentIndex().isValid()) form.ShellTree->scrollTo(form.ShellTree->currentIndex());
  QApplication::processEvents();
  const QPixmap shot = GrabShot(form);
  // Read after the wait, so it is the folder the tree settled on, which need not be the path that
  // was asked for.
  std::printf("selected: %s\n", form.TreePath().toStdString().c_str());
  form.hide();
  return shot;
}

}  // namespace

// Any scene name other than "dirsel" leads to the file selector. The path may be left out, but
// without -o the usage is printed and 2 returned.
int FileSelectorShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  const std::string scene = Args.empty() ? std::string() : Args[0];
  std::string path, font, out;
  TSceneOptions options;
  int width = 0, height = 0;
  for (size_t i = 1; i < Args.size(); ++i) {
    switch (tvshot::ParseSharedArg(Args, i, width, height, font, out)) {
      case tvshot::TSharedArg::Taken: continue;
      case tvshot::TSharedArg::Bad: return FileselectorUsage();
      case tvshot::TSharedArg::NotShared: break;
    }
    if (Args[i] == "--mark") {
      options.Mark = true;
      continue;
    }
    if (Args[i] == "--save" && i + 1 < Args.size()) {
      options.SaveTo = Args[++i];
      continue;
    }
    // At most one path is taken. An option without its value, such as a trailing --save, ends up
    // here and is refused for its dash.
    if (!path.empty() || (Args[i].size() > 1 && Args[i][0] == '-')) return FileselectorUsage();
    path = Args[i];
  }
  if (out.empty()) return FileselectorUsage();
  // Width 0 means that no --size was given; the invalid QSize then lets each scene use its own
  // size.
  const QSize size = width > 0 ? QSize(width, height) : QSize();
  return tvshot::RenderAndSave(argc, argv, out, [&](QPixmap& Shot) {
    Shot = scene == "dirsel" ? DirSelShot(path, size, font) : FileSelectorShot(path, size, font, options);
    return true;
  });
}
