// The main window's attach commands: each writes what one panel holds, in that panel's stored format, to a stream
// and hands it to the forum panel for its current message, named after the panel's file (a default name when the
// panel's document has none) and typed as the forum knows it. A command is enabled while the forum panel can take
// an attachment and its panel has something to give; the attach menu checks again each time it opens.
//
// The file selection, the action, the sequence (with or without its results), the library and the results go as
// their stored documents; the editor's file goes as stored on disk (its byte-order mark included when it has one): as
// bytes when the editor shows it as hexadecimal, else as text described by the name of its data format.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <exception>
#include <memory>
#include <optional>

#include "mainwindow/ActionPanel.h"
#include "mainwindow/EditorPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/ForumHost.h"
#include "mainwindow/LibraryPanel.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/SequencePanel.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "model/TarvexTargetControl.h"
#include "panels/FrameAction.h"
#include "panels/FrameFileSelector.h"
#include "panels/FrameLibrary.h"
#include "panels/FrameSequence.h"
#include "platform/stream.h"
#include "text/VQEditDataFormats.h"

namespace {

using wb::TPanelId;

// What an attach command hands to the forum panel.
struct TAttachment {
  std::unique_ptr<TMemoryStream> Stream = std::make_unique<TMemoryStream>();
  std::u16string Name, Description;
  int32_t Type = 0;
};

// The last part of Path; Default when the panel's document has no file. With Extension, the name's extension
// becomes Extension (a sequence file with results attached without them).
std::u16string NameFor(const std::u16string& Path, const std::u16string& Default, const char16_t* Extension = nullptr) {
  if (Path.empty()) return Default;
  std::u16string name = Path.substr(Path.find_last_of(u'/') + 1);
  if (Extension) {
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos && dot > 0) name.resize(dot);
    name += Extension;
  }
  return name;
}

template <class TPanel>
TPanel* PanelOf(const TFormTarvex& Window, TPanelId Id) {
  return dynamic_cast<TPanel*>(&Window.PanelCalls(Id));
}

TFrameFileSelector* SelectorOf(const TFormTarvex& W) {
  auto* panel = PanelOf<TFileSelectorPanel>(W, TPanelId::FileSelector);
  return panel ? panel->Selector() : nullptr;
}
panels::TFrameAction* ActionOf(const TFormTarvex& W) {
  auto* panel = PanelOf<TActionPanel>(W, TPanelId::Action);
  return panel ? panel->Action() : nullptr;
}
panels::TFrameSequence* SequenceOf(const TFormTarvex& W) {
  auto* panel = PanelOf<TSequencePanel>(W, TPanelId::Sequence);
  return panel ? panel->Sequence() : nullptr;
}
panels::TFrameLibrary* LibraryOf(const TFormTarvex& W) {
  auto* panel = PanelOf<TLibraryPanel>(W, TPanelId::Library);
  return panel ? panel->Library() : nullptr;
}
// Results are read whole: not while a run may still add to them.
bool SequenceResultsAtRest(const TFormTarvex& W) {
  return !W.IsRunActive() && SequenceOf(W) && SequenceOf(W)->FirstStepHasResults();
}
TFrameResults* ResultsOf(const TFormTarvex& W) {
  auto* panel = PanelOf<TResultsPanel>(W, TPanelId::Results);
  return panel ? panel->Results() : nullptr;
}
bool ResultsAtRest(const TFormTarvex& W) {
  TFrameResults* results = ResultsOf(W);
  return !W.IsRunActive() && results && results->HasResults() && results->Action();
}
TFrameEditor* EditorOf(const TFormTarvex& W) {
  auto* panel = PanelOf<TEditorPanel>(W, TPanelId::Editor);
  return panel ? panel->Editor() : nullptr;
}
bool EditorHasText(const TFormTarvex& W) {
  TFrameEditor* editor = EditorOf(W);
  return editor && editor->Editor->Core().Data().Size > 0;
}

std::optional<TAttachment> SelectionAttachment(const TFormTarvex& W) {
  TFrameFileSelector* selector = SelectorOf(W);
  if (!selector) return std::nullopt;
  TAttachment a;
  selector->WriteSelectionFile(*a.Stream, true);
  a.Name = NameFor(selector->FileName(), std::u16string(u"File Selection") + kSelectionFileExt);
  a.Type = kForumAttachSelection;
  return a;
}

std::optional<TAttachment> ActionAttachment(const TFormTarvex& W) {
  panels::TFrameAction* action = ActionOf(W);
  if (!action) return std::nullopt;
  TAttachment a;
  action->SaveActionFile(*a.Stream);
  a.Name = NameFor(action->ActionFileName(), std::u16string(u"Action") + panels::kActionFileExt);
  a.Type = kForumAttachAction;
  return a;
}

// The sequence as a sequence file, with the results its steps hold (WithResults) or without them.
std::optional<TAttachment> SequenceFileAttachment(const TFormTarvex& W, bool WithResults) {
  panels::TFrameSequence* sequence = SequenceOf(W);
  if (!sequence || !(WithResults ? SequenceResultsAtRest(W) : sequence->HasSteps())) return std::nullopt;
  const char16_t* extension = WithResults ? panels::kSequenceResultsFileExt : panels::kSequenceFileExt;
  TAttachment a;
  sequence->WriteSequence(*a.Stream, WithResults, true);
  a.Name = NameFor(sequence->FileName(), u"Sequence" + std::u16string(extension), extension);
  a.Type = WithResults ? kForumAttachSequenceResults : kForumAttachSequence;
  return a;
}
std::optional<TAttachment> SequenceAttachment(const TFormTarvex& W) { return SequenceFileAttachment(W, false); }
std::optional<TAttachment> SequenceResultsAttachment(const TFormTarvex& W) { return SequenceFileAttachment(W, true); }

std::optional<TAttachment> ResultsAttachment(const TFormTarvex& W) {
  if (!ResultsAtRest(W)) return std::nullopt;
  TFrameResults& results = *ResultsOf(W);
  TAttachment a;
  results.WriteResults(*a.Stream);
  a.Name = NameFor(results.FileName(), u"Results.tvr");
  a.Type = kForumAttachResults;
  return a;
}

std::optional<TAttachment> LibraryAttachment(const TFormTarvex& W) {
  panels::TFrameLibrary* library = LibraryOf(W);
  if (!library || !library->HasItems()) return std::nullopt;
  TAttachment a;
  library->Library().SaveToStream(*a.Stream);
  a.Name = NameFor(library->FileName(), std::u16string(u"Library") + panels::kLibraryFileExt);
  a.Type = kForumAttachLibrary;
  return a;
}

std::optional<TAttachment> EditorAttachment(const TFormTarvex& W) {
  if (!EditorHasText(W)) return std::nullopt;
  TFrameEditor& editor = *EditorOf(W);
  TTarvexEditorCore& core = editor.Editor->Core();
  TAttachment a;
  WriteEditorData(core.Data(), core.FileDataFormat, core.Data().HasSignature, *a.Stream);
  a.Name = NameFor(editor.FileName(), u"Untitled");
  if (editor.Editor->HexShown()) {
    a.Type = kForumAttachBytes;
  } else {
    a.Type = kForumAttachText;
    a.Description = std::u16string(DataFormatNames[core.FileDataFormat]);
  }
  return a;
}

struct TAttachCommand {
  const char* Name;
  const char* Title;  // of the error box when writing fails
  std::optional<TAttachment> (*Make)(const TFormTarvex&);
  // Whether the panel is there and has something to give.
  bool (*Has)(const TFormTarvex&);
};

const TAttachCommand kAttachCommandRows[] = {
    {"ActionAttachFileSelector", "Attach File Selection", SelectionAttachment,
     [](const TFormTarvex& W) { return SelectorOf(W) != nullptr; }},
    {"ActionAttachAction", "Attach Action", ActionAttachment,
     [](const TFormTarvex& W) { return ActionOf(W) != nullptr; }},
    {"ActionAttachSequenceAction", "Attach Sequence", SequenceAttachment,
     [](const TFormTarvex& W) { return SequenceOf(W) && SequenceOf(W)->HasSteps(); }},
    {"ActionAttachResults", "Attach Results", ResultsAttachment, ResultsAtRest},
    {"ActionAttachSequenceResults", "Attach Sequence with Results", SequenceResultsAttachment, SequenceResultsAtRest},
    {"ActionAttachLibrary", "Attach Library", LibraryAttachment,
     [](const TFormTarvex& W) { return LibraryOf(W) && LibraryOf(W)->HasItems(); }},
    {"ActionAttachEditor", "Attach Editor File", EditorAttachment, EditorHasText},
};

// Runs one attach command: a failure to write is shown, and nothing is attached then.
void RunAttach(TFormTarvex& W, const TAttachCommand& Row) {
  if (!W.Forum()) return;
  std::optional<TAttachment> a;
  try {
    a = Row.Make(W);
  } catch (const std::exception& e) {
    QMessageBox::critical(&W, TFormTarvex::tr(Row.Title), QString::fromUtf8(e.what()));
    return;
  }
  if (a) W.Forum()->AttachStream(std::move(a->Stream), a->Name, a->Description, a->Type);
}

}  // namespace

void TFormTarvex::ConnectAttachCommands() {
  for (const TAttachCommand& row : kAttachCommandRows)
    connect(Command(row.Name), &QAction::triggered, this, [this, &row] { RunAttach(*this, row); });
  connect(MenuNamed("MenuAttach"), &QMenu::aboutToShow, this, [this] { UpdateAttachCommands(); });
}

void TFormTarvex::UpdateAttachCommands() {
  const bool can = forum_ && forum_->CanAttach();
  for (const TAttachCommand& row : kAttachCommandRows) Command(row.Name)->setEnabled(can && row.Has(*this));
}
