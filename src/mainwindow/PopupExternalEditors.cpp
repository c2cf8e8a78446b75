/*
 * Builds a popup menu of commands that open a file, a folder or the files of a results list in
 * other programs, and runs the command picked. A Build call resets the state, Add collects the
 * commands, and Populate turns them into menu actions whose tag leads Run to the right starter. A
 * file inside an archive, written as archive::member, is first extracted to a temporary copy for
 * the program to open. Processes started singly are collected by a timer, while a batch of files
 * is started from a worker thread that hands its remaining processes back to the same timer.
 */
#include "mainwindow/PopupExternalEditors.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <utility>

#include "editorservices/QtText.h"
#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "platform/dirlist.h"
#include "platform/exceptions.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/privatefolders.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "text/DesktopEntry.h"
#include "text/VQWinShell.h"
#include "windowbase/ActionHints.h"
#include "windowbase/QueuedCall.h"
#include "windowbase/TarvexPrefs.h"

namespace {

using edsvc::ToQ;

// A name shown inside a caption: its "&" is no hot-key marker.
std::u16string Shown(std::u16string_view Name) {
  std::u16string out;
  for (char16_t c : Name) {
    if (c == u'&') out += u'&';
    out += c;
  }
  return out;
}

// The pattern with "%0:s", "%1:s" replaced by the arguments and each "%s" by the next one.
std::u16string Fmt(std::u16string_view Pattern, std::initializer_list<std::u16string_view> Args) {
  // Inserted arguments are not scanned again, so a file name containing "%s" stays as it is, and a
  // placeholder without an argument is copied unchanged. For example "&Edit %0:s with %1:s" with
  // a.txt and Ed gives "&Edit a.txt with Ed". Numbered placeholders do not move the counter that
  // "%s" uses.
  std::u16string out;
  size_t next = 0;
  const std::vector<std::u16string_view> args(Args);
  for (size_t i = 0; i < Pattern.size(); ++i) {
    if (Pattern[i] == u'%' && i + 1 < Pattern.size() && Pattern[i + 1] == u's' && next < args.size()) {
      out += args[next++];
      ++i;
    } else if (Pattern[i] == u'%' && i + 3 < Pattern.size() && Pattern[i + 2] == u':' && Pattern[i + 3] == u's' &&
               Pattern[i + 1] >= u'0' && static_cast<size_t>(Pattern[i + 1] - u'0') < args.size()) {
      out += args[Pattern[i + 1] - u'0'];
      i += 3;
    } else {
      out += Pattern[i];
    }
  }
  return out;
}

std::u16string HtmlEscaped(std::u16string_view Text) { return ToQ(Text).toHtmlEscaped().toStdU16String(); }

// The icon of a program: the theme's icon of its name, or the file an absolute icon path names.
QIcon ProgramIcon(std::u16string_view ProgramOrIcon) {
  if (ProgramOrIcon.empty()) return {};
  const QString name = ToQ(ProgramOrIcon);
  // Only an absolute path to a PNG is loaded as a file. Other names are reduced to their base name
  // for the theme, so /usr/bin/gedit looks up "gedit".
  if (plat::IsAbsolutePath(ProgramOrIcon) && QFileInfo(name).suffix().compare("png", Qt::CaseInsensitive) == 0)
    return QIcon(name);
  return QIcon::fromTheme(QFileInfo(name).completeBaseName());
}

// The archive a file item lies in, when that archive is a document or help file opened as a folder.
TFSArchive* DocumentOf(TFSItem* Item) {
  // The search starts at the parent and stops at the nearest enclosing archive: a plain archive
  // there gives null, even when a document lies further out.
  for (TFSFolder* f = Item ? Item->Parent : nullptr; f; f = f->Parent)
    if (TFSArchive* archive = f->ArchiveOfFolder(); archive && archive != Item)
      return archive->IsDocument() ? archive : nullptr;
  return nullptr;
}

// The name of a file, of a member inside an archive its own name.
std::u16string NameOf(const std::u16string& Path) {
  // The last "::" counts here and the first one in OnDisk: for /a/x.zip::in.zip::d/y.txt this
  // gives y.txt, while OnDisk gives /a/x.zip.
  const size_t split = Path.rfind(u"::");
  return plat::ExtractFileName(split == std::u16string::npos ? Path : Path.substr(split + 2));
}

// The part of a path that lies on disk: the outermost archive of a path inside archives.
std::u16string OnDisk(const std::u16string& Path) { return Path.substr(0, Path.find(u"::")); }

constexpr char16_t kDescribeEditor[] = u"Edit the file %0:s with %1:s.";
constexpr char16_t kDescribeMatched[] =
    u"Use %s to edit all files in which search matches were found during the Tarvex action that is presently "
    u"displayed on the Results panel.";
constexpr char16_t kDescribeTargets[] =
    u"Use %s to edit all files that were created or overwritten during the Tarvex action that is presently displayed "
    u"on the Results panel.";
constexpr char16_t kDescribeOpen[] =
    u"Open the file %0:s with %1:s which is the default application for opening such files on your computer.";
constexpr char16_t kDescribeEdit[] =
    u"Edit the file %0:s with %1:s which is the default application for editing such files on your computer.";
constexpr char16_t kDescribeExplore[] = u"Open folder %s in the file manager";
constexpr char16_t kDescribeFolder[] = u"Edit all the files in the folder %s with Kelvaro Pro";
constexpr char16_t kDescribePanel[] = u"Edit %s on the Editor panel in Tarvex";

}  // namespace

// ---- Member copies

TMemberCopies::~TMemberCopies() {
  // Copies stay until this object goes, not until the program that opened them ends.
  for (const auto& [path, copy] : copies_) Remove(copy);
}

void TMemberCopies::Remove(const TCopy& Copy) {
  // Only what was made here goes: the file (a link is removed as a link) and its private folder.
  if (!Copy.File.empty()) plat::RemoveFile(Copy.File);
  // The file has to go first, since this call is meant for an empty folder.
  if (!Copy.Folder.empty()) plat::RemoveEmptyFolder(Copy.Folder);
}

// A path without "::" comes back unchanged. For a member the result is the path of its extracted
// copy, or empty with Error filled in. Copies are remembered by full path, so opening the same
// member again gives the same file, with any changes an editor saved in it.
std::u16string TMemberCopies::CopyOf(const std::u16string& Path, std::u16string& Error) {
  const size_t split = Path.rfind(u"::");
  if (split == std::u16string::npos) return Path;
  if (auto it = copies_.find(Path); it != copies_.end()) {
    // A remembered copy is reused only while it is still a regular file; one that was deleted or
    // replaced by a link is dropped and extracted again.
    plat::TDirEntry entry;
    if (plat::GetEntryKind(it->second.File, entry) && entry.Kind == plat::TDirEntryKind::File && !entry.IsLink)
      return it->second.File;
    Remove(it->second);
    copies_.erase(it);
  }
  // Cutting at the last "::" leaves nested archives in the archive part: /a/x.zip::in.zip::y.txt
  // becomes the archive /a/x.zip::in.zip and the member y.txt.
  const std::u16string archivePath = Path.substr(0, split), member = Path.substr(split + 2);
  TListedArchive* archive = nullptr;
  // Declared outside the try so that the handler can remove a half-made copy; Remove skips
  // whichever of the two paths is still empty.
  TCopy copy;
  try {
    archive = ArchiveList.AcquireArchive(archivePath, false);
    if (!archive) {
      Error = archivePath + u" does not exist.";
      return {};
    }
    // The index is -1 both for an archive that did not open and for a missing member, so Opened is
    // asked again to choose the message. The text is taken before the archive is released.
    const int index = archive->Opened ? archive->IndexOfItem(member) : -1;
    if (index < 0) {
      Error = archive->Opened ? member + u" is not in " + archivePath + u"." : archive->ErrorText;
      ArchiveList.ReleaseArchive(archive, false, true);
      return {};
    }
    copy.Folder = plat::CreatePrivateTempSubfolder(plat::kTempPrefixArchive);
    copy.File = copy.Folder + u"/" + plat::ExtractFileName(member);
    archive->ExtractItemTo(index, copy.File);
    ArchiveList.ReleaseArchive(archive, false, true);
  } catch (const Exception& E) {
    if (archive) ArchiveList.ReleaseArchive(archive, false, true);
    Remove(copy);
    Error = E.Message();
    return {};
  }
  // Recorded only after a successful extraction, so a failed one is tried afresh next time.
  copies_[Path] = copy;
  return copy.File;
}

// ---- The menu

TPopupExternalEditors::TPopupExternalEditors(QWidget* Parent) : QMenu(Parent), reapTimer_(new QTimer(this)) {
  setToolTipsVisible(true);
  // The timer is only set up here; Keep starts it with the first process and Reap stops it after
  // the last.
  reapTimer_->setInterval(kReapPollMs);
  connect(reapTimer_, &QTimer::timeout, this, [this] { Reap(); });
  // A failed start arrives as an exception, which StartProgram and the batch's Start hook turn
  // into an error text.
  Spawn = [](const TEditorLaunch& Launch) {
    plat::TSpawnOptions options;
    options.WorkingFolder = Launch.WorkingFolder;
    return plat::SpawnProcess(Launch.Argv, options);
  };
  OnShowEditorAdvert = [this] {
    QMessageBox::information(parentWidget(), ToQ(kTextEditorName),
                             ToQ(std::u16string(kTextEditorName) +
                                 u" is not installed on this computer. Its commands need the text editor itself."));
  };
}

// The worker uses members of this object, and destroying a thread that is still joinable would end
// the program, so it is stopped and joined first.
TPopupExternalEditors::~TPopupExternalEditors() { StopBatch(); }

// Leaves position_ alone, so a place set by SetMatch or SetContext survives a rebuild of the menu.
// The paths are emptied here, so a builder must fill them in afterwards.
void TPopupExternalEditors::Reset(TFSItem* Item, TTarvexResults* Results) {
  clear();
  commands_.clear();
  item_ = Item;
  results_ = Results;
  filePath_.clear();
  folderPath_.clear();
  app_ = {};
}

void TPopupExternalEditors::Add(int Tag, std::u16string Caption, std::u16string_view Description, QIcon Icon,
                                bool BeginGroup) {
  // Has to be computed before Caption is moved away below. The hint holds the short text, then
  // "|", then the HTML description; Populate uses the part before the bar as the tooltip and the
  // whole as the status tip.
  const std::u16string plain = wb::PlainCaption(ToQ(Caption)).toStdU16String();
  TCommand c;
  c.Tag = Tag;
  c.Hint = plain + u"|<b>" + HtmlEscaped(plain) + u"</b><br><br>" + HtmlEscaped(Description);
  c.Caption = std::move(Caption);
  c.Icon = std::move(Icon);
  c.BeginGroup = BeginGroup;
  commands_.push_back(std::move(c));
}

// The list is fetched anew on each call, so an index remembered by the menu may no longer exist in
// it; that gives null, which callers must check.
const TTarvexEditorPrefs* TPopupExternalEditors::Editor(int Index) const {
  const TEditors* editors = Editors ? Editors() : nullptr;
  if (!editors || Index < 0 || static_cast<size_t>(Index) >= editors->size()) return nullptr;
  return (*editors)[static_cast<size_t>(Index)].get();
}

void TPopupExternalEditors::AddEditorItems(const std::u16string& Path) {
  const std::u16string name = NameOf(Path);
  const TEditors* editors = Editors ? Editors() : nullptr;
  for (size_t n = 0; editors && n < editors->size(); ++n) {
    const TTarvexEditorPrefs& e = *(*editors)[n];
    if (!e.Matches(Path, name)) continue;
    // The tag is the index in the full list, not in the menu: when only editors 0 and 2 match, the
    // tags are 0 and 2, and Run can use them directly.
    Add(static_cast<int>(n), Fmt(u"&Edit %0:s with %1:s", {Shown(name), Shown(e.Caption)}),
        Fmt(kDescribeEditor, {name, e.Caption}), ProgramIcon(ExtractProgramFromCommand(e.CommandLine)), false);
  }
  // Remembered in app_ because StartDesktopApp later runs what was found here, without asking the
  // desktop again.
  app_ = Desktop.DefaultApp ? Desktop.DefaultApp(Path) : TDesktopApp{};
  if (!app_.Valid()) return;
  const std::u16string appName = app_.Name.empty() ? ExtractProgramFromCommand(app_.Exec) : app_.Name;
  Add(eecOpenProgram, Fmt(u"&Open %0:s with %1:s", {Shown(name), Shown(appName)}), Fmt(kDescribeOpen, {name, appName}),
      ProgramIcon(app_.Icon), true);
  if (!app_.EditExec.empty())
    Add(eecEditProgram, Fmt(u"&Edit %0:s with %1:s", {Shown(name), Shown(appName)}),
        Fmt(kDescribeEdit, {name, appName}), ProgramIcon(app_.Icon), false);
}

// With Targets every target file counts, otherwise only source files that have matches; entries
// without a file item are skipped. The paths are copied out as strings, so the caller needs no
// lock to use them.
std::vector<std::u16string> TPopupExternalEditors::ResultsPaths(bool Targets) const {
  std::vector<std::u16string> paths;
  if (!results_) return paths;
  TTarvexResults& r = *results_;
  // The path order is brought up to date under the write lock, then read under the read lock.
  r.Lock.BeginWrite();
  if (Targets)
    r.TargetFiles.PrepareSortOrder(rsfAlphaInc);
  else
    r.SourceFiles.PrepareSortOrder(rsfAlphaInc);
  // Downgrading, instead of unlocking and locking again, leaves no gap in which another thread
  // could change the list after its order was prepared.
  r.Lock.DowngradeToRead();
  const auto collect = [&](const auto& List, bool MatchedOnly) {
    for (int32_t i = 0; i < List.Count(); ++i) {
      const TResultsFile* f = List.GetItemInSortOrder(i, rsfAlphaInc);
      if (MatchedOnly && !f->HasMatches()) continue;
      if (const TFSItem* item = f->FSItem()) paths.push_back(item->GetPath(false));
    }
  };
  if (Targets)
    collect(r.TargetFiles, false);
  else
    collect(r.SourceFiles, true);
  r.Lock.EndRead();
  return paths;
}

// Editors qualify only when marked AllFiles and when they accept each path of the list concerned;
// a single file that does not match removes the command.
void TPopupExternalEditors::AddAllFilesItems() {
  const TEditors* editors = Editors ? Editors() : nullptr;
  if (!editors || !results_) return;
  const std::vector<std::u16string> matched = ResultsPaths(false), targets = ResultsPaths(true);
  const auto takesAll = [](const TTarvexEditorPrefs& e, const std::vector<std::u16string>& Paths) {
    for (const std::u16string& p : Paths)
      if (!e.Matches(p, NameOf(p))) return false;
    // An empty list passes the loop above, so it is ruled out here; otherwise there would be a
    // command with nothing to open.
    return !Paths.empty();
  };
  bool first = true;
  for (size_t n = 0; n < editors->size(); ++n) {
    const TTarvexEditorPrefs& e = *(*editors)[n];
    if (!e.AllFiles) continue;
    const QIcon icon = ProgramIcon(ExtractProgramFromCommand(e.CommandLine));
    if (takesAll(e, matched)) {
      // The base added to the index tells Run which list is meant, and Run subtracts it again to
      // get the editor.
      Add(kTagMatchedFiles + static_cast<int>(n), Fmt(u"Edit &matched files with %s", {Shown(e.Caption)}),
          Fmt(kDescribeMatched, {e.Caption}), icon, first);
      // Only the first command added, whichever list it is for, begins a group, so both kinds
      // stand under one separator.
      first = false;
    }
    if (takesAll(e, targets)) {
      Add(kTagTargetFiles + static_cast<int>(n), Fmt(u"Edit &target files with %s", {Shown(e.Caption)}),
          Fmt(kDescribeTargets, {e.Caption}), icon, first);
      first = false;
    }
  }
}

void TPopupExternalEditors::Populate() {
  for (const TCommand& c : commands_) {
    // A command that begins a group gets no separator when it is the first in the menu.
    if (c.BeginGroup && !actions().isEmpty()) addSeparator();
    QAction* a = addAction(c.Icon, ToQ(c.Caption));
    a->setData(c.Tag);
    const QString hint = ToQ(c.Hint);
    a->setStatusTip(hint);
    a->setToolTip(hint.left(hint.indexOf(u'|')));
    const int tag = c.Tag;
    // The tag is captured by value, so the action does not depend on commands_, which the next
    // Reset clears.
    connect(a, &QAction::triggered, this, [this, tag] { Run(tag); });
  }
}

void TPopupExternalEditors::BuildFile(const std::u16string& Path, TFSItem* Item, TTarvexResults* Results, int64_t Start,
                                      int64_t Stop) {
  // Must come before the assignments below, as it clears both paths.
  Reset(Item, Results);
  start_ = Start;
  stop_ = Stop;
  filePath_ = Path;
  // This is a folder on disk even for a member: /a/x.zip::d/y.txt gives /a.
  folderPath_ = plat::ExcludeTrailingPathDelimiter(plat::ExtractFilePath(OnDisk(Path)));
  const std::u16string name = NameOf(Path);
  AddEditorItems(Path);
  if (results_) AddAllFilesItems();
  Add(eecTextEditor, Fmt(u"E&dit %s with Kelvaro Pro", {Shown(name)}), Fmt(kDescribeEditor, {name, kTextEditorName}),
      {}, true);
  if (results_) {
    if (!ResultsPaths(false).empty())
      Add(eecTextEditorMatched, u"Edit m&atched files with Kelvaro Pro", Fmt(kDescribeMatched, {kTextEditorName}), {},
          false);
    if (!ResultsPaths(true).empty())
      Add(eecTextEditorTargets, u"Edit tar&get files with Kelvaro Pro", Fmt(kDescribeTargets, {kTextEditorName}), {},
          false);
  }
  Add(eecExploreFolder, Fmt(u"E&xplore folder %s", {Shown(folderPath_)}), Fmt(kDescribeExplore, {folderPath_}),
      QIcon::fromTheme(QStringLiteral("system-file-manager")), true);
  // The handler has to be set before the menu is built, or this command is left out.
  if (OnEditInPanel)
    Add(eecEditorPanel, Fmt(u"Edit %s in &Tarvex", {Shown(name)}), Fmt(kDescribePanel, {name}), {}, true);
  Populate();
}

void TPopupExternalEditors::BuildForFile(TFSItem* Item, TTarvexResults* Results, int64_t Start, int64_t Stop) {
  if (!Item) return ShowNoEditors();
  // A part of a zipped document or help file is edited as the whole document.
  const TFSArchive* document = DocumentOf(Item);
  // The path of the whole document goes to the editors, while item_ remains the part itself; the
  // panel command in Run uses the item's own path.
  BuildFile((document ? static_cast<const TFSItem*>(document) : Item)->GetPath(false), Item, Results, Start, Stop);
}

void TPopupExternalEditors::BuildForPath(const std::u16string& Path, TTarvexResults* Results, int64_t Start,
                                         int64_t Stop) {
  BuildFile(Path, nullptr, Results, Start, Stop);
}

// An archive is handled as both file and folder: editors are offered for it, and exploring points
// to it within its own folder. For an ordinary folder filePath_ stays empty, which is how Run
// knows to open the folder itself.
void TPopupExternalEditors::BuildForFolder(TFSItem* Item) {
  if (!Item) return ShowNoEditors();
  Reset(Item, nullptr);
  results_ = nullptr;
  start_ = stop_ = 0;
  const auto* folder = dynamic_cast<const TFSFolder*>(Item);
  if (folder && folder->IsArchive()) {
    filePath_ = Item->GetPath(false);
    folderPath_ = Item->Parent ? Item->Parent->GetPath(false) : plat::ExtractFilePath(OnDisk(filePath_));
    AddEditorItems(filePath_);
  } else {
    folderPath_ = Item->GetPath(false);
  }
  folderPath_ = plat::ExcludeTrailingPathDelimiter(folderPath_);
  Add(eecExploreFolder, Fmt(u"E&xplore folder %s", {Shown(folderPath_)}), Fmt(kDescribeExplore, {folderPath_}),
      QIcon::fromTheme(QStringLiteral("system-file-manager")), true);
  Add(eecTextEditorFolder, Fmt(u"Edit files in &folder %s with Kelvaro Pro", {Shown(folderPath_)}),
      Fmt(kDescribeFolder, {folderPath_}), {}, true);
  Populate();
}

void TPopupExternalEditors::ShowNoEditors() {
  Reset(nullptr, nullptr);
  addAction(QStringLiteral("No editors available"))->setEnabled(false);
}

QAction* TPopupExternalEditors::ActionOf(int Tag) const {
  // Data must be valid because an unset value reads as 0, and the disabled "No editors available"
  // entry would then pass for editor 0.
  for (QAction* a : actions())
    if (!a->isSeparator() && a->data().isValid() && a->data().toInt() == Tag) return a;
  return nullptr;
}

// ---- The location

void TPopupExternalEditors::SetMatch(const TResultsMatch& Match) {
  // A match over several lines ends on the line of its last context; without one it ends on the
  // line where it starts.
  position_.Line = Match.ContextNumber;
  position_.Col = Match.ContextStart;
  position_.LineStop = Match.LastContext ? Match.LastContext->ContextNumber : Match.ContextNumber;
  position_.ColStop = Match.ContextStop;
}

void TPopupExternalEditors::SetContext(const TResultsContext& Context) {
  // Covers the line from column 0 to its full length: 12 characters in Text and an empty Bytes
  // give columns 0 to 12.
  position_.Line = position_.LineStop = Context.ContextNumber;
  position_.Col = 0;
  position_.ColStop = static_cast<int32_t>(Context.Text.size() + Context.Bytes.size());
}

void TPopupExternalEditors::ClearMatch() {
  position_.Line = position_.Col = position_.LineStop = position_.ColStop = 0;
}

// ---- Commands

void TPopupExternalEditors::Run(int Tag) {
  // Tags fall into ranges: from 0 single editors, from kTagMatchedFiles editors for matched files,
  // from kTagTargetFiles editors for target files. So kTagMatchedFiles + 2 starts editor 2 on the
  // matched files. These ranges are tested before the plain Tag >= 0, which would take them too.
  // The paths are read now, not when the menu was built.
  if (Tag >= kTagTargetFiles || (Tag >= kTagMatchedFiles && Tag < kTagTargetFiles)) {
    const bool targets = Tag >= kTagTargetFiles;
    StartBatch(Tag - (targets ? kTagTargetFiles : kTagMatchedFiles), ResultsPaths(targets));
    return;
  }
  if (Tag >= 0) {
    // The line and column come from SetMatch or SetContext, the start and stop from the last
    // build.
    TEditorPosition at = position_;
    at.Start = start_;
    at.Stop = stop_;
    StartEditor(Tag, filePath_, at);
    return;
  }
  switch (Tag) {
    case eecEditorPanel:
      if (OnEditInPanel) OnEditInPanel(item_ ? item_->GetPath(false) : filePath_, item_, results_);
      break;
    case eecTextEditor: OpenWithKelvaro(item_ ? item_->GetPath(false) : filePath_, false, start_, stop_); break;
    case eecTextEditorMatched:
    case eecTextEditorTargets: {
      // Each file in turn until one cannot be handed over: here the first one already cannot.
      const std::vector<std::u16string> paths = ResultsPaths(Tag == eecTextEditorTargets);
      for (const std::u16string& p : paths)
        if (!OpenWithKelvaro(p, false, 0, 0)) break;
      break;
    }
    case eecOpenProgram:
    case eecEditProgram: StartDesktopApp(Tag == eecEditProgram); break;
    case eecExploreFolder:
      if (filePath_.empty())
        Explore(folderPath_, true);
      else
        Explore(OnDisk(filePath_), false);
      break;
    case eecTextEditorFolder: OpenWithKelvaro(folderPath_, true, 0, 0); break;
    default: break;
  }
}

void TPopupExternalEditors::ShowStartError(const std::u16string& Caption, const std::u16string& Text) {
  if (OnShowError) OnShowError(Fmt(kUnableToRunTitle, {Caption}), Text);
}

// An ended child stays in the process table until it is waited for, so each process started has to
// come through here or belong to a batch.
void TPopupExternalEditors::Keep(pid_t Pid) {
  unreaped_.push_back(Pid);
  if (!reapTimer_->isActive()) reapTimer_->start();
}

void TPopupExternalEditors::Reap() {
  std::erase_if(unreaped_, [](pid_t p) {
    int code = 0;
    try {
      return plat::TryWaitProcess(p, code);
    } catch (const Exception&) {
      // Dropping the entry keeps a process that cannot be waited for from holding the timer on
      // forever.
      return true;  // not ours any longer
    }
  });
  if (unreaped_.empty()) reapTimer_->stop();
}

// True means the process was started, not that it managed to open the file.
bool TPopupExternalEditors::StartProgram(const std::u16string& Caption, const TEditorLaunch& Launch) {
  if (Launch.Argv.empty()) {
    ShowStartError(Caption, EditorStartErrorText(Launch, u"The command line names no program."));
    return false;
  }
  try {
    Keep(Spawn(Launch));
    return true;
  } catch (const Exception& E) {
    ShowStartError(Caption, EditorStartErrorText(Launch, E.Message()));
    return false;
  }
}

bool TPopupExternalEditors::StartEditor(int Index, const std::u16string& Path, const TEditorPosition& Position) {
  const TTarvexEditorPrefs* e = Editor(Index);
  if (!e) return false;
  std::u16string error;
  const std::u16string file = copies_.CopyOf(Path, error);
  // An empty path is how CopyOf reports failure, for instance when the member is no longer in its
  // archive.
  if (file.empty()) {
    ShowStartError(e->Caption, error);
    return false;
  }
  return StartProgram(e->Caption, BuildEditorLaunch(e->CommandLine, e->WorkingFolder, file, Position));
}

void TPopupExternalEditors::StartDesktopApp(bool Edit) {
  if (!app_.Valid()) return;
  std::u16string error;
  const std::u16string file = copies_.CopyOf(filePath_, error);
  if (file.empty()) {
    ShowStartError(app_.Name, error);
    return;
  }
  TEditorLaunch launch;
  launch.Argv = DesktopAppArguments(Edit ? app_.EditExec : app_.Exec, file);
  StartProgram(app_.Name, launch);
}

// False means that no default editor fits and nothing was tried. Once one is chosen the result is
// true even if it fails to start, as StartEditor has then reported the error.
bool TPopupExternalEditors::OpenWithDefaultEditor(const std::u16string& FileName, TFSItem* Item,
                                                  TTarvexResults* Results, int64_t Start, int64_t Stop) {
  item_ = Item;
  results_ = Results;
  start_ = Start;
  stop_ = Stop;
  filePath_ = FileName;
  folderPath_ = plat::ExcludeTrailingPathDelimiter(plat::ExtractFilePath(OnDisk(FileName)));
  const TEditors* editors = Editors ? Editors() : nullptr;
  if (!editors) return false;
  const std::u16string name = NameOf(FileName);
  int chosen = -1;
  // A default that names the file's type wins over one that takes every file, whatever their order.
  for (size_t n = 0; n < editors->size() && chosen < 0; ++n)
    if ((*editors)[n]->Default && (*editors)[n]->HasMasks() && (*editors)[n]->Matches(FileName, name))
      chosen = static_cast<int>(n);
  // Runs only if the first loop found nothing. With default 0 without masks and default 1 for
  // *.txt, a.txt goes to 1 and a.png falls back to 0.
  for (size_t n = 0; n < editors->size() && chosen < 0; ++n)
    if ((*editors)[n]->Default && !(*editors)[n]->HasMasks()) chosen = static_cast<int>(n);
  if (chosen < 0) return false;
  TEditorPosition at = position_;
  at.Start = Start;
  at.Stop = Stop;
  StartEditor(chosen, FileName, at);
  return true;
}

// Takes the first match in list order without regard to the Default flag, and passes a blank
// position instead of the one set by SetMatch.
bool TPopupExternalEditors::OpenWithFirstEditor(const std::u16string& FileName, TFSItem* Item) {
  const TEditors* editors = Editors ? Editors() : nullptr;
  const std::u16string name = NameOf(FileName);
  for (size_t n = 0; editors && n < editors->size(); ++n) {
    if (!(*editors)[n]->Matches(FileName, name)) continue;
    item_ = Item;
    filePath_ = FileName;
    StartEditor(static_cast<int>(n), FileName, TEditorPosition{});
    return true;
  }
  return false;
}

bool TPopupExternalEditors::OpenWithKelvaro(const std::u16string& Path, bool IsFolder, int64_t Start, int64_t Stop) {
  // The arguments it would get; the editor is not installed, so its information is shown instead.
  (void)TextEditorArguments(Path, IsFolder, Start, Stop);
  if (OnShowEditorAdvert) OnShowEditorAdvert();
  return false;
}

void TPopupExternalEditors::Explore(const std::u16string& Path, bool IsFolder) {
  const std::u16string folder = IsFolder ? Path : plat::ExcludeTrailingPathDelimiter(plat::ExtractFilePath(Path));
  // Holds its own copies of the handler and the folder, so it does not depend on this menu if it
  // is called later. It is both handed to ShowInFileManager and called here when that is unset or
  // returns false.
  const auto open = [open = Desktop.Open, folder] {
    if (open) open(folder);
  };
  if (!Desktop.ShowInFileManager || !Desktop.ShowInFileManager(Path, IsFolder, open)) open();
}

// ---- Batches

void TPopupExternalEditors::StopBatch() {
  // Also true for a worker that has finished but whose queued BatchFinished has not run yet; it is
  // joined here in its place.
  if (!batchWorker_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(batchLock_);
    // Set under the lock the worker holds while testing it, so the wake-up cannot fall between its
    // test and its wait.
    batchStop_ = true;
  }
  batchWake_.notify_all();
  // The lock must be free by now, because the worker takes it again after each Poll; joining while
  // holding it would hang. After the join nothing else uses batch_, so its list can be read.
  batchWorker_.join();
  // Its editors still running are reaped with the others.
  for (pid_t p : batch_->Running()) Keep(p);
  batchRunning_ = false;
}

void TPopupExternalEditors::StartBatch(int Editor, const std::vector<std::u16string>& Paths) {
  const TTarvexEditorPrefs* e = this->Editor(Editor);
  if (!e) return;
  // Must precede the replacement of batch_, to which the old worker holds a plain pointer. Files
  // the old batch had not started yet are given up.
  StopBatch();
  std::vector<TEditorLaunch> launches;
  // Copies are made here on the calling thread, before the worker exists, because copies_ has no
  // lock.
  for (const std::u16string& path : Paths) {
    std::u16string error;
    const std::u16string file = copies_.CopyOf(path, error);
    // A member that cannot be extracted is left out; the others still open.
    if (!file.empty()) launches.push_back(BuildEditorLaunch(e->CommandLine, e->WorkingFolder, file, kBatchPosition));
  }
  batchCaption_ = e->Caption;
  batchStarted_ = 0;
  TEditorBatchLauncher::THooks hooks;
  // Called through the launcher from the worker, so it uses its own copy of Spawn and shows no
  // message; it returns -1 with the text in Error, and BatchFinished shows the launcher's error
  // later.
  hooks.Start = [this, spawn = Spawn](const TEditorLaunch& Launch, std::u16string& Error) -> pid_t {
    if (Launch.Argv.empty()) {
      Error = EditorStartErrorText(Launch, u"The command line names no program.");
      return -1;
    }
    try {
      const pid_t pid = spawn(Launch);
      ++batchStarted_;
      return pid;
    } catch (const Exception& E) {
      Error = EditorStartErrorText(Launch, E.Message());
      return -1;
    }
  };
  hooks.Ended = [](pid_t Pid) {
    int code = 0;
    try {
      return plat::TryWaitProcess(Pid, code);
    } catch (const Exception&) {
      // A process that can no longer be waited for counts as ended, so the batch does not go on
      // tracking it.
      return true;
    }
  };
  batch_ = std::make_unique<TEditorBatchLauncher>(std::move(launches), std::move(hooks));
  batchStop_ = false;
  batchRunning_ = true;
  // Numbers the batches so that a finish call still queued from an earlier one can be told apart.
  const uint64_t generation = ++batchGeneration_;
  batchWorker_ = std::thread([this, generation, batch = batch_.get()] {
    std::unique_lock<std::mutex> hold(batchLock_);
    while (!batchStop_) {
      // Unlocked while polling, so StopBatch can set its flag without waiting for a program to
      // start.
      hold.unlock();
      const bool more = batch->Poll();
      hold.lock();
      if (!more) break;
      // Pauses between polls, but a stop request ends the wait at once.
      batchWake_.wait_for(hold, std::chrono::milliseconds(kBatchPollMs), [this] { return batchStop_; });
    }
    if (batchStop_) return;  // stopped by the window, which takes over itself
    hold.unlock();
    // A queued call: dropped when the menu is gone by the time the window's loop comes to it. Handed over under
    // the shared hand-over lock, which orders the worker's copy of the call with the window thread's run of it.
    wb::PostQueued(this, [this, generation] { BatchFinished(generation); });
  });
}

void TPopupExternalEditors::BatchFinished(uint64_t Generation) {
  // Ignores a call from a batch that was replaced, or one that StopBatch has already joined;
  // joining a second time would throw.
  if (Generation != batchGeneration_ || !batchRunning_) return;
  batchWorker_.join();
  batchRunning_ = false;
  // The launcher has no more to do, but editors it started may still be open, so the timer takes
  // over waiting for them.
  for (pid_t p : batch_->Running()) Keep(p);
  if (!batch_->Error().empty()) ShowStartError(batchCaption_, batch_->Error());
}

bool TPopupExternalEditors::BatchRunning() const { return batchRunning_; }

size_t TPopupExternalEditors::BatchStarted() const { return batchStarted_; }
