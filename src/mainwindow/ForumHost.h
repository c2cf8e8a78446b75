// What the main window needs of the forum panel. The window comes before the forum in the library order, so it
// cannot name the panel's class: the forum panel implements this interface, the program creates the panel and
// hands it to the window, and the window's forum commands (show, attach, filter, the support dialog's sign-in, a
// forum link handed over by another instance) and its shutdown go through it.
//
// Every call is made on the window thread.
#pragma once

#include <QList>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QWidget;
class TMemIniFile;
class TMemoryStream;
class TTarvexPrefs;

// The attachment types of the window's attach commands.
inline constexpr int32_t kForumAttachText = 1;               // text, described by its data format's name
inline constexpr int32_t kForumAttachBytes = 2;              // bytes shown as hexadecimal, no description
inline constexpr int32_t kForumAttachSelection = 302;        // a file selection
inline constexpr int32_t kForumAttachAction = 303;           // an action
inline constexpr int32_t kForumAttachLibrary = 304;          // a library
inline constexpr int32_t kForumAttachResults = 305;          // results
inline constexpr int32_t kForumAttachSequence = 313;         // a sequence without results
inline constexpr int32_t kForumAttachSequenceResults = 315;  // a sequence with its results

// A forum link as the copy commands write it: prefix ":forum/view/" forum "/" conversation ["/" message]. Parsed
// by ParseForumLink; a link without a conversation may carry a link name and a subject to start one with.
struct TForumViewTarget {
  int32_t Forum = 0;  // 0: no target
  int32_t Conversation = 0;
  int32_t Message = 0;
  std::u16string LinkName;
  std::u16string Subject;
};

// The window's three forum toolbars, each docked above the list its commands work on.
enum class TForumBar { Conversation, Message, Attachment };

class IForumHost {
 public:
  virtual ~IForumHost() = default;

  // The panel's widget, for the window's forum dock, and the three places the window docks its forum toolbars
  // into (conversation, message, attachment; any may be null when the panel keeps its own buttons).
  virtual QWidget* DockContent() = 0;
  virtual QWidget* ConversationBarDock() = 0;
  virtual QWidget* MessageBarDock() = 0;
  virtual QWidget* AttachmentBarDock() = 0;
  // The commands of one of the window's forum toolbars.
  virtual QList<QAction*> BarCommands(TForumBar Bar) = 0;

  // True when an attachment can be taken now (signed in and a message current): the window enables its attach
  // commands with it.
  virtual bool CanAttach() = 0;
  // Attaches bytes the window produced (a selection, an action, a sequence, a library, results, an editor's text)
  // to the current message. The panel takes the stream; it refuses (and frees it) when it cannot take it.
  virtual void AttachStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& FileName,
                            const std::u16string& Description, int32_t Type) = 0;

  // The forum filter box's text (trimmed and lower-cased by the panel; the refill waits for a short pause).
  virtual void SetFilter(const std::u16string& Text) = 0;
  // Shows the conversation or message a forum link names (or offers to start the conversation it names), once
  // the forum copy is at hand.
  virtual void SetViewTarget(const TForumViewTarget& Target) = 0;
  // The path of a "tarvex:" address as another start hands it over (what follows "tarvex:forum/", such as
  // "view/3/12/40"): true when it is a forum link the panel can show. ShowLink sets it as the view target.
  virtual bool IsForumLink(std::u16string_view Path) = 0;
  virtual bool ShowLink(std::u16string_view Path) = 0;
  // The support dialog's "ask in the forum": the sign-in unless signed in already.
  virtual void SignIn() = 0;

  // The settings the panel keeps in the settings file (the sign-in's server address and user name), and the
  // preferences it follows (the body editor's layout, the proxy of its requests).
  virtual void LoadState(TMemIniFile& Ini) = 0;
  virtual void SaveState(TMemIniFile& Ini) = 0;
  virtual void ApplyPrefs(TTarvexPrefs& Prefs) = 0;

  // Stops every request thread (within a bound) and writes the forum copy: called when the window closes.
  virtual void Close() = 0;
};
