/*
 * Renders either the undo panel attached to a history file or one of the copy, move and delete
 * dialogs, and prints what they list. UndoShotMain parses the arguments into plain values and
 * gives RenderAndSave a callback, so that widgets are created only once the application exists.
 * The callback calls UndoShot for the scene "undo" and DialogShot for any other name. The panel
 * gets its file through settings in memory, while the dialogs get theirs as items looked up on a
 * drive object.
 */
#include "tvshot_undo.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "mainwindow/FormCopyFiles.h"
#include "mainwindow/FormDeleteFiles.h"
#include "mainwindow/FrameUndo.h"
#include "model/TarvexFSItems.h"
#include "platform/eventloop.h"
#include "platform/qteventhost.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"

namespace {

// Gives the panel the host it requires without a main window: actions are ignored, and opening a
// file in an editor is answered with false.
class TShotUndoHost : public TFrameUndoHost {
 public:
  void UseAction(const TUndoAction&) override {}
  bool OpenInEditor(const std::u16string&) override { return false; }
};

int UndoUsage() {
  std::fprintf(stderr,
               "usage: tvshot undo FILE.tvu [--select ROW[,ROW...]] [--size WxH] [--font FAMILY:PT] -o OUT.png\n"
               "       tvshot copyfiles|movefiles|deletefiles PATH... [--backup TYPE] [--size WxH]\n"
               "                    [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

bool UndoShot(const std::string& File, const std::vector<int>& Rows, QSize Size, const std::string& Font,
              QPixmap& Shot) {
  // The order of these locals matters: the panel refers to the loop and its host, so it is
  // declared last and destroyed first.
  plat::TEventLoop Loop;
  plat::TQtEventLoopHost Host(Loop);
  TShotUndoHost PanelHost;
  TFrameUndo Panel(Loop, PanelHost);
  if (!Font.empty()) Panel.setFont(tvshot::ShotFont(Font));
  Panel.resize(Size.isValid() ? Size : QSize(640, 480));
  TMemIniFile Ini;
  // The file name goes in by way of the settings, as the panel loads them, so it must be written
  // before LoadSettings and the connection made below.
  Ini.WriteString(kUndoSection, kUndoFileKey, plat::FileNameToUnicode(File));
  Panel.LoadSettings(Ini);
  // No dialog waits for a click here: errors are printed and nothing more is asked.
  Panel.AskUndoError = [](const std::u16string& Text, bool) {
    std::fprintf(stderr, "tvshot: %s\n", plat::Utf16ToUtf8(Text).c_str());
    return int(TFrameUndo::aCancel);
  };
  // Both questions get the same answer, cancel. They and the timeout are set before EnsureClient,
  // which may already need them.
  Panel.AskUndoFail = Panel.AskUndoError;
  Panel.WaitTimeout = std::chrono::milliseconds(5000);
  Panel.show();
  try {
    Panel.EnsureClient(true);
  } catch (const Exception& E) {
    // A file that is no history, or no manager: the panel is shown as it is then.
    if (!E.Message().empty()) std::fprintf(stderr, "tvshot: %s\n", E.what());
  }
  // Without --select the panel keeps the selection it made itself. Otherwise that one is cleared
  // first, so that just the given rows are selected.
  if (!Rows.empty()) {
    Panel.List->clearSelection();
    for (int Row : Rows)
      if (QTreeWidgetItem* Item = Panel.List->topLevelItem(Row)) Item->setSelected(true);
    // A row out of range gives a null item and is passed over. NoUpdate makes the first row
    // current without touching the selection, which a plain setCurrentItem would change, losing
    // the other rows.
    if (QTreeWidgetItem* First = Panel.List->topLevelItem(Rows.front()))
      Panel.List->setCurrentItem(First, 0, QItemSelectionModel::NoUpdate);
  }
  // The wait comes after the selection, and the pending events after the wait, so that the grab
  // and the printed id follow both.
  Panel.Client()->WaitIdle(std::chrono::milliseconds(5000));
  QApplication::processEvents();
  Shot = GrabShot(Panel);
  std::printf("actions: %d\nshown: %d\n", Panel.List->topLevelItemCount(), Panel.ShownActionId());
  return true;
}

// A template because the delete form and the copy form are used only through their List member. A
// path for which FindPath gives null is left out, and the lines are printed from the list itself,
// so they show what the dialog really holds.
template <class Form>
void ListPaths(Form& Dialog, TFSDrive& Drive, const std::vector<std::string>& Paths) {
  for (const std::string& P : Paths)
    if (TFSItem* Item = Drive.FindPath(plat::FileNameToUnicode(P), true, false, true, true, true))
      Dialog.List->addItem(QString::fromStdU16String(FileItemListText(*Item)));
  for (int I = 0; I < Dialog.List->count(); ++I)
    std::printf("%s\n", Dialog.List->item(I)->text().toStdString().c_str());
}

QPixmap DialogShot(const std::string& Scene, const std::vector<std::string>& Paths, int Backup, QSize Size,
                   const std::string& Font) {
  // The drive is given a pointer to the selection, so the selection is set up before it and
  // outlives it.
  TFSSelectionBase Selection;
  Selection.SearchArchives = true;
  TFSDrive Drive(&Selection);
  std::unique_ptr<QDialog> Dialog;
  if (Scene == "deletefiles") {
    auto Form = std::make_unique<TFormDeleteFiles>();
    ListPaths(*Form, Drive, Paths);
    Dialog = std::move(Form);
  } else {
    // The move form is handled as a copy form, so the backup choice and the list are filled by the
    // same lines. The list is filled before the move into Dialog, because a plain QDialog has no
    // List.
    std::unique_ptr<TFormCopyFiles> Form =
        Scene == "movefiles" ? std::make_unique<TFormMoveFiles>() : std::make_unique<TFormCopyFiles>();
    // -1 means that --backup was not given, and the dialog's own choice stays.
    if (Backup >= 0) Form->ComboBackupType->setCurrentIndex(Backup);
    ListPaths(*Form, Drive, Paths);
    Dialog = std::move(Form);
  }
  if (!Font.empty()) Dialog->setFont(tvshot::ShotFont(Font));
  if (Size.isValid()) Dialog->resize(Size);
  Dialog->show();
  QApplication::processEvents();
  return GrabShot(*Dialog);
}

}  // namespace

int UndoShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  const std::string Scene = Args.empty() ? std::string() : Args[0];
  std::vector<std::string> Paths;
  std::vector<int> Rows;
  std::string Font, Out;
  int Width = 0, Height = 0, Backup = -1;
  for (size_t I = 1; I < Args.size(); ++I) {
    switch (tvshot::ParseSharedArg(Args, I, Width, Height, Font, Out)) {
      // This continue belongs to the for loop and goes to the next argument, while the break below
      // leaves only the switch and lets the scene's own options be tried.
      case tvshot::TSharedArg::Taken: continue;
      case tvshot::TSharedArg::Bad: return UndoUsage();
      case tvshot::TSharedArg::NotShared: break;
    }
    if (Args[I] == "--select" && I + 1 < Args.size()) {
      std::stringstream List(Args[++I]);
      // "0,2,5" gives the rows 0, 2 and 5, counted from 0. The first one matters, as UndoShot
      // makes it current.
      for (std::string Row; std::getline(List, Row, ',');) Rows.push_back(std::atoi(Row.c_str()));
      continue;
    }
    if (Args[I] == "--backup" && I + 1 < Args.size()) {
      Backup = std::atoi(Args[++I].c_str());
      continue;
    }
    // An unknown option ends here, and so does --select or --backup without a value. A lone "-" is
    // taken as a path.
    if (Args[I].size() > 1 && Args[I][0] == '-') return UndoUsage();
    Paths.push_back(Args[I]);
  }
  // The panel needs exactly one file, while the dialogs accept any number of paths.
  if (Out.empty() || (Scene == "undo" && Paths.size() != 1)) return UndoUsage();
  // ParseSharedArg accepts only positive sizes, so a width of 0 means that none was given. QSize()
  // is invalid and leaves the default size in place, whereas QSize(0, 0) would count as valid.
  const QSize Size = Width > 0 ? QSize(Width, Height) : QSize();
  return tvshot::RenderAndSave(argc, argv, Out, [&](QPixmap& Shot) {
    if (Scene == "undo") return UndoShot(Paths[0], Rows, Size, Font, Shot);
    Shot = DialogShot(Scene, Paths, Backup, Size, Font);
    return true;
  });
}
