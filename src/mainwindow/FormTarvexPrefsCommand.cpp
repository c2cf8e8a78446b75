// The main window's preferences command: the dialog made once, and what follows its OK.
#include <QDialog>

#include "convert/TarvexConvertClient.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "mainwindow/FrameAssistant.h"
#include "mainwindow/FrameUndo.h"
#include "mainwindow/UndoPanel.h"
#include "platform/exceptions.h"
#include "windowbase/TarvexPrefs.h"

void TFormTarvex::ShowPrefs() {
  if (!prefsDialog_) prefsDialog_ = new TFormTarvexPrefs(*prefs_, this);
  // The dialog shows its own hints while it is open; the assistant takes the hooks back afterwards.
  assistant_->UnhookEvents();
  int result = QDialog::Rejected;
  try {
    result = ExecutePrefs ? ExecutePrefs(*prefsDialog_) : prefsDialog_->Execute();
  } catch (const Exception& E) {
    // The desktop integration failed: the program's preferences were left as they were.
    assistant_->HookEvents();
    ShowAssistantError(u"Preferences", E.Message());
    return;
  }
  if (result == QDialog::Accepted) {
    try {
      SaveState();
    } catch (const Exception& E) {
      ShowAssistantError(u"Preferences", E.Message());
    }
    if (auto* undo = dynamic_cast<TUndoPanel*>(&PanelCalls(wb::TPanelId::Undo)); undo && undo->Undo()) {
      try {
        undo->Undo()->NotifyPrefsChanged();
      } catch (const Exception& E) {
        ShowAssistantError(u"Undo History", E.Message());
      }
    }
    if (NotifyConversionPrefs) {
      NotifyConversionPrefs();
    } else if (IsConversionManagerRunning()) {
      try {
        TTarvexConvertClient client;
        client.WaitForManager();
        client.NotifyPrefsChanged();
      } catch (const std::exception&) {
        // The manager reads the settings file again when it next starts.
      }
    }
    ApplyPrefs();
    // The panels have relisted what the changed exclusions or archive settings affect.
    prefs_->ArchivesChanged = false;
  }
  assistant_->HookEvents();
}
