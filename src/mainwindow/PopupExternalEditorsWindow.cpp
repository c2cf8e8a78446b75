/*
 * Connects the two external editors menus to the file selector and to the results view. The
 * selector's menu is never shown there itself: it is rebuilt for the selected item and its
 * commands are copied into a menu of the panel, whose entries call back into Run. The results menu
 * is shown directly as a submenu and rebuilt each time it is about to open. The callbacks hold the
 * menus through QPointer, because the window owns them and a panel may outlive them.
 */
#include "mainwindow/PopupExternalEditorsWindow.h"

#include <QAction>
#include <QTreeWidget>

#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FrameResults.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/TarvexData.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/TarvexPrefs.h"

namespace {

// The menu's commands as the file selector lists them: a group begins with an entry without caption.
TFrameFileSelector::TEditorEntries EntriesOf(TPopupExternalEditors& Menu) {
  // Each entry keeps the tag by value and no reference to the command, since the next build
  // empties the command list. The first group gets no empty entry before it, which would put a
  // separator at the top.
  TFrameFileSelector::TEditorEntries entries;
  QPointer<TPopupExternalEditors> menu(&Menu);
  for (const TPopupExternalEditors::TCommand& c : Menu.Commands()) {
    if (c.BeginGroup && !entries.empty()) entries.emplace_back(std::u16string(), nullptr);
    entries.emplace_back(c.Caption, [menu, tag = c.Tag] {
      if (menu) menu->Run(tag);
    });
  }
  return entries;
}

// The file selector has neither results nor a match, hence the null and the empty range.
void BuildForItem(TPopupExternalEditors& Menu, TFSItem& Item) {
  if (Item.IsFolder())
    Menu.BuildForFolder(&Item);
  else
    Menu.BuildForFile(&Item, nullptr, 0, 0);
}

}  // namespace

bool PrepareResultsExternalEditors(TPopupExternalEditors& Menu, TFrameResults& Frame) {
  // The match or context is set below only when the caret stands on one; without this call the
  // position of an earlier opening would remain.
  Menu.ClearMatch();
  // The messages view gets its turn when the results view is empty or its caret belongs to no
  // file.
  for (TTarvexResultsView* view : {Frame.ResultsView, Frame.MessagesView}) {
    const TTarvexData& text = view->Data();
    if (text.Count() == 0) continue;
    const int64_t caret = view->ResultsEditor().GetCaretOffset();
    const int32_t piece = text.PieceAt(caret);
    const TResultsFile* file = piece >= 0 ? text.ResultsFileOfItem(piece, false) : nullptr;
    if (!file) continue;
    // An archive gets the folder menu, and no position is needed for it.
    if (file->ArchiveItem) {
      Menu.BuildForFolder(file->ArchiveItem);
      return true;
    }
    int64_t start = 0, stop = 0;
    const TTarvexItem item = text.ItemAtPosition(caret, true);
    if (item.Kind == tikMatch) {
      const auto* match = static_cast<const TResultsMatch*>(item.Object);
      Menu.SetMatch(*match);
      // A match has one range in the searched file and another in the target; the one that belongs
      // to the file being opened must be taken. On a context line or a file's heading both offsets
      // stay 0.
      start = file->IsTarget() ? match->TargetStart : match->FileStart;
      stop = file->IsTarget() ? match->TargetStop : match->FileStop;
    } else if (item.Kind == tikContext) {
      Menu.SetContext(*static_cast<const TResultsContext*>(item.Object));
    }
    if (file->FileItem)
      Menu.BuildForFile(file->FileItem, Frame.Results(), start, stop);
    else
      Menu.BuildForPath(file->FileName, Frame.Results(), start, stop);
    return true;
  }
  Menu.ShowNoEditors();
  return false;
}

TExternalEditorsMenus InstallExternalEditors(TFormTarvex& Window, TFileSelectorPanel& Selector,
                                             TResultsPanel& Results) {
  TExternalEditorsMenus menus;
  for (QPointer<TPopupExternalEditors>* made : {&menus.FileSelector, &menus.Results}) {
    auto* menu = new TPopupExternalEditors(&Window);
    menu->setTitle(QObject::tr("Edit &With"));
    // The preferences are asked at each call, so edited definitions count without installing the
    // menus again.
    menu->Editors = [&Window] { return &Window.Prefs().Editors; };
    menu->OnShowError = [&Window](const std::u16string& Title, const std::u16string& Text) {
      Window.ShowAssistantError(Title, Text);
    };
    *made = menu;
  }

  if (TFrameFileSelector* frame = Selector.Selector()) {
    QPointer<TPopupExternalEditors> menu = menus.FileSelector;
    // The panel fills a menu of its own with the commands for the selected item, each time it opens.
    auto* entries = new QMenu(QObject::tr("Edit &With"), frame);
    auto* open = new QAction(entries->title(), frame->Tree);
    open->setMenu(entries);
    frame->Tree->addAction(open);
    // Building and copying happen in one call, so the entries and the menu's current file belong
    // together when an entry runs.
    frame->OnExternalEditorsFor = [menu](TFSItem& Item) {
      if (!menu) return TFrameFileSelector::TEditorEntries();
      BuildForItem(*menu, Item);
      return EntriesOf(*menu);
    };
    frame->SetExternalEditors(entries);
    // Open in Editor: the first editor that takes the file, else the editor panel; a folder in the file manager.
    frame->OnEditor = [menu](TFSItem& Item) {
      if (!menu) return;
      const std::u16string path = Item.GetPath(false);
      if (Item.IsFolder())
        menu->Explore(path, true);
      else if (!menu->OpenWithFirstEditor(path, &Item) && menu->OnEditInPanel)
        menu->OnEditInPanel(path, &Item, nullptr);
    };
    frame->OnKelvaro = [menu](TFSItem& Item) {
      if (menu) menu->OpenWithKelvaro(Item.GetPath(false), Item.IsFolder(), 0, 0);
    };
    frame->UpdateActions();
  }

  if (TFrameResults* frame = Results.Results()) {
    QPointer<TPopupExternalEditors> menu = menus.Results;
    QPointer<TFrameResults> results(frame);
    // The frame is the connection's context object, so the connection ends with it.
    QObject::connect(menu, &QMenu::aboutToShow, frame, [menu, results] {
      if (menu && results) PrepareResultsExternalEditors(*menu, *results);
    });
    auto* context = new QMenu(frame);
    context->setObjectName(QStringLiteral("PopupResults"));
    context->addAction(frame->ActionEditor);
    context->addMenu(menu);
    context->addAction(frame->ActionFileSel);
    context->addSeparator();
    context->addActions({frame->ActionCopy, frame->ActionSelectAll});
    frame->ResultsView->PopupMenu = context;
  }
  return menus;
}
