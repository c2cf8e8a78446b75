// What the file selector panel needs of the window that docks it. The window implements it; tests fake it.
// Commands that belong to later panels (copy, move, delete, the editors, the library) are not here: they register
// on the panel itself (TFrameFileSelector's command slots) and stay disabled until they do.
#pragma once

#include <functional>
#include <string>

class TTarvexFileSelection;
class TTarvexPrefs;

class TFileSelectorHost {
 public:
  virtual ~TFileSelectorHost() = default;

  // The assistant panel: an error with its title (Text may hold a link to the tree), or no error any more.
  virtual void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) = 0;
  virtual void ClearAssistantError() = 0;
  // The window's caption names the open selection file: called after it changes.
  virtual void UpdateCaption() = 0;
  // Shows the panel's dock (a selection was opened).
  virtual void ShowFileSelector() = 0;
  // Whether a focus request may move the focus into the tree: the panel's dock is the active one, no bar control
  // is active, the focus is not already inside the panel and the window is visible.
  virtual bool MayTakeFocus() = 0;
  // Hands the selection to the run controller for the next run, which copies it, perhaps on a thread of its own:
  // Taken runs once the copy is made (on any thread, perhaps before this returns), and the selection stays
  // unchanged until then.
  virtual void SetRunSelection(TTarvexFileSelection& Selection, std::function<void()> Taken) = 0;
  // "%s does not seem to exist any longer": true to try again (Retry), false to give up.
  virtual bool AskRetryMissingFile(const std::u16string& Text) = 0;
  // Preferences the panel reads: what is kept from one start to the next (0 nothing, 1 the selection itself,
  // 2 its file), and where file dialogs start.
  virtual int RememberSearchTerms() = 0;
  virtual std::u16string DocumentsFolder() = 0;  // empty: start in the last folder used
  // The program's preferences (the look of the mask boxes); none while the window has none.
  virtual TTarvexPrefs* Prefs() { return nullptr; }
};
