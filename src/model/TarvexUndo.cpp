// Undo records and histories: creating the records of a run, numbering and statuses when an action joins a
// history, their titles and descriptions, and the "undofile" document.
#include "model/TarvexUndo.h"

#include "model/TarvexDescriptions.h"
#include "model/TarvexLoaders.h"
#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"

namespace {

using namespace std::literals;

void WriteDateAttribute(TTarvexXMLWriter& Writer, std::string_view Name, TDateTime Value) {
  Writer.WriteAttribute(Name, TVQXMLWriter::DateTimeToXML(Value));
}

// The text is digits with at most a leading minus sign, so nothing in it needs XML escaping and
// the raw call is enough.
void WriteNumberAttribute(TTarvexXMLWriter& Writer, std::string_view Name, int64_t Value) {
  Writer.WriteRawAttribute(Name, std::to_string(Value));
}

TDateTime ValueAsDateTime(const TVQXMLReader& Reader) { return TVQXMLReader::XMLToDateTime(Reader.Value); }

// The first file record's source without its folder.
std::u16string FirstFileName(const TUndoAction& Action) {
  // GetTitle asks for this name without first checking that an editor record has a file, so an
  // empty list must give an empty string; front() on an empty vector would be undefined.
  return Action.Files.empty() ? std::u16string() : plat::ExtractFileName(Action.Files.front()->SourceFile);
}

std::u16string WithName(std::u16string_view Before, const std::u16string& Name, std::u16string_view After) {
  return std::u16string(Before) + Name + std::u16string(After);
}

// Reads a child that is a whole element of its own and checks its end tag.
template <class TRead>
void ReadChecked(TTarvexXMLReader& Reader, TRead&& Read) {
  // The name is copied before Read runs, because Read moves the reader on through the child and
  // Reader.Name can then hold something else.
  const std::u16string Name = Reader.Name;
  Read();
  CheckChildEndTag(Reader, Name);
}

}  // namespace

// --- File records ------------------------------------------------------------------------------------------

TUndoFile::~TUndoFile() { Unindex(); }

// Each path serves as the key of its tree, so TargetFile and BackupFile must not change while the
// record is indexed, or it could not be found again. Clearing the pointers makes a second call do
// nothing, which matters because the destructor calls this too.
void TUndoFile::Unindex() {
  if (TargetDrive) TargetDrive->Unindex(TUndoTree::Target, TargetFile, this);
  if (BackupDrive) BackupDrive->Unindex(TUndoTree::Backup, BackupFile, this);
  TargetDrive = nullptr;
  BackupDrive = nullptr;
}

// Attributes may come in any order and each fills one field; those that are absent leave the
// member defaults. An unknown name is reported to ReadXMLAttributes by returning false. Owner is
// kept as a plain pointer, so the action must outlive the record.
std::unique_ptr<TUndoFile> TUndoFile::CreateFromXML(TUndoAction* Owner, TTarvexXMLReader& Reader) {
  auto File = std::make_unique<TUndoFile>(Owner);
  bool HaveBackupFile = false;
  ReadXMLAttributes(Reader, u"UndoFile", [&](TVQXMLReader& R) {
    const std::u16string& N = R.Name;
    if (N == u"sourcefile")
      File->SourceFile = R.Value;
    else if (N == u"targetfile")
      File->TargetFile = R.Value;
    else if (N == u"backupfile") {
      File->BackupFile = R.Value;
      // Notes that the attribute was there, whatever its text. The check against backupneeded has
      // to wait until all attributes are read, since either one may come first.
      HaveBackupFile = true;
    } else if (N == u"targetage")
      File->TargetAge = ValueAsDateTime(R);
    else if (N == u"backupage")
      File->BackupAge = ValueAsDateTime(R);
    else if (N == u"targetsize")
      File->TargetSize = XMLValueAsInt64(R);
    else if (N == u"backupsize")
      File->BackupSize = XMLValueAsInt64(R);
    else if (N == u"backupdevice")
      File->BackupDevice = uint64_t(XMLValueAsInt64(R));
    else if (N == u"backupinode")
      File->BackupInode = uint64_t(XMLValueAsInt64(R));
    else if (N == u"undostatus")
      File->UndoStatus = TUndoStatusFile(Reader.ValueAsWord(UndoStatusFileTable));
    else if (N == u"movedfile")
      File->MovedFile = R.ValueAsBoolean();
    else if (N == u"backupneeded")
      File->BackupNeeded = R.ValueAsBoolean();
    else if (N == u"hexadecimal")
      File->Hexadecimal = R.ValueAsBoolean();
    else
      return false;
    return true;
  });
  // Overrides any undostatus that was read. A record with backupneeded="true" and no backupfile
  // becomes usfNoBackupCreated, the same status AddFile gives to a needed backup with an empty
  // path.
  if (File->BackupNeeded && !HaveBackupFile) File->UndoStatus = usfNoBackupCreated;
  if (Reader.HasContent) {
    // An element written with separate start and end tags is accepted as long as it is empty; a
    // child inside it is refused.
    if (Reader.ReadTag()) RaiseXMLMustBeEmpty(u"UndoFile");
  }
  return File;
}

// Leaves out what equals the member defaults (an empty source, flags that are false, an unknown
// identity), and CreateFromXML relies on those defaults when it reads the record back. Backup
// details are written for records with BackupNeeded set, so a path on any other record is not
// stored.
void TUndoFile::WriteXML(TTarvexXMLWriter& Writer) const {
  Writer.WriteOpeningTag("file");
  if (!SourceFile.empty()) Writer.WriteAttribute("sourcefile", SourceFile);
  Writer.WriteAttribute("targetfile", TargetFile);
  WriteDateAttribute(Writer, "targetage", TargetAge);
  WriteNumberAttribute(Writer, "targetsize", TargetSize);
  if (BackupNeeded) {
    Writer.WriteBoolAttribute("backupneeded", true);
    // A needed backup that was not made is stored as backupneeded alone; the missing backupfile is
    // what tells the reader so.
    if (!BackupFile.empty()) {
      Writer.WriteAttribute("backupfile", BackupFile);
      WriteDateAttribute(Writer, "backupage", BackupAge);
      WriteNumberAttribute(Writer, "backupsize", BackupSize);
      // Inode 0 means the identity is not known. Device and inode are written as a pair, because
      // an inode number identifies a file only within its device.
      if (BackupInode != 0) {
        Writer.WriteRawAttribute("backupdevice", std::to_string(BackupDevice));
        Writer.WriteRawAttribute("backupinode", std::to_string(BackupInode));
      }
    }
  }
  if (MovedFile) Writer.WriteBoolAttribute("movedfile", true);
  if (Hexadecimal) Writer.WriteBoolAttribute("hexadecimal", true);
  Writer.WriteWordAttribute("undostatus", UndoStatusFileTable, UndoStatus);
  Writer.CloseEmptyTag();
}

// --- Actions -----------------------------------------------------------------------------------------------

TUndoAction::TUndoAction() : ActionDate(plat::Now()) {}

// Members are destroyed in reverse order of declaration, so without this line the files would go
// after Action and Sequence. Clearing the vector runs each record's destructor, which takes it out
// of its drive trees.
TUndoAction::~TUndoAction() { Files.clear(); }

// The record gets its own copy of the selection and a clone of the action, so it does not depend
// on the caller's objects afterwards. Kind keeps its default, uakAction, and the constructor has
// already set the date. File records are added later through AddFile, which reads the cloned
// action's TargetType.
std::unique_ptr<TUndoAction> TUndoAction::CreateForAction(TTarvexFileSelection& FileSelection,
                                                          const TTarvexAction& SourceAction) {
  auto Undo = std::make_unique<TUndoAction>();
  Undo->FileSelection = TTarvexFileSelection::CreateCopy(FileSelection, false, false, fcmMarks);
  Undo->Action = SourceAction.Clone();
  return Undo;
}

// The selection may be null, and the record then has none. Kind is still uakAction on return;
// until it is changed to uakSequence, GetTitle and GetDescription look at the null Action and give
// empty texts.
std::unique_ptr<TUndoAction> TUndoAction::CreateForSequence(TTarvexFileSelection* FileSelection,
                                                            const TTarvexSequence& SourceSequence) {
  auto Undo = std::make_unique<TUndoAction>();
  if (FileSelection) Undo->FileSelection = TTarvexFileSelection::CreateCopy(*FileSelection, false, false, fcmMarks);
  Undo->Sequence = SourceSequence.Clone();
  return Undo;
}

std::unique_ptr<TUndoAction> TUndoAction::CreateFileOperation(bool Move) {
  auto Undo = std::make_unique<TUndoAction>();
  // Must be set before files are added, since AddFile derives each record's MovedFile flag from
  // Kind.
  Undo->Kind = Move ? uakMove : uakCopy;
  return Undo;
}

std::unique_ptr<TUndoAction> TUndoAction::CreateWithFile(TUndoActionKind Kind, const std::u16string& SourceFile,
                                                         const std::u16string& TargetFile,
                                                         const std::u16string& BackupFile, bool Hexadecimal,
                                                         bool BackupNeeded, int64_t TargetSize, TDateTime TargetAge,
                                                         int64_t BackupSize, TDateTime BackupAge) {
  auto Undo = std::make_unique<TUndoAction>();
  // Comes before AddFile for the same reason: with uakMove the new record is flagged as moved,
  // with uakCopy or uakEditor it is not.
  Undo->Kind = Kind;
  Undo->AddFile(SourceFile, TargetFile, BackupFile, Hexadecimal, BackupNeeded, TargetSize, TargetAge, BackupSize,
                BackupAge);
  return Undo;
}

// The returned reference stays valid while more files are added: the vector holds pointers, so its
// growth moves those and not the records.
TUndoFile& TUndoAction::AddFile(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                const std::u16string& BackupFile, bool Hexadecimal, bool BackupNeeded,
                                int64_t TargetSize, TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge) {
  auto File = std::make_unique<TUndoFile>(this);
  File->SourceFile = SourceFile;
  File->TargetFile = TargetFile;
  File->BackupFile = BackupFile;
  File->Hexadecimal = Hexadecimal;
  File->BackupNeeded = BackupNeeded;
  File->TargetSize = TargetSize;
  File->TargetAge = TargetAge;
  File->BackupSize = BackupSize;
  File->BackupAge = BackupAge;
  // The backup was made just before it is recorded: its identity now is the file the run made.
  plat::TFileStatus Made;
  bool Link = false;
  // A path with "::" names a member inside an archive, which has no inode of its own. Links and
  // anything but regular files are passed over as well, and a failed status call is tolerated; in
  // all these cases the identity stays 0, meaning unknown.
  if (BackupNeeded && !BackupFile.empty() && BackupFile.find(u"::") == std::u16string::npos &&
      plat::GetLinkStatus(BackupFile, Made, Link) && !Link && Made.IsRegular) {
    File->BackupDevice = uint64_t(Made.Identity.Device);
    File->BackupInode = uint64_t(Made.Identity.Inode);
  }
  File->MovedFile = Kind == uakMove || (Action && Action->TargetType == ttMove);
  // AddAction later counts the records with this status to settle how far the whole action can be
  // undone.
  if (BackupNeeded && BackupFile.empty()) File->UndoStatus = usfNoBackupCreated;
  Files.push_back(std::move(File));
  return *Files.back();
}

std::u16string TUndoAction::GetDescription() const {
  const int64_t Count = FileCount();
  switch (Kind) {
    case uakSequence: return Sequence ? Sequence->GetDescription() : std::u16string();
    case uakResults: return u"Files modified by making and/or reverting replacements on the Results panel:";
    case uakEditor: return u"File saved in Tarvex's built-in editor:";
    case uakCopy:
      return Count == 1 ? u"One file copied using one of the Copy Files commands in the File Selector or Results menus:"
                        : FormatCount(
                              u"%d files copied using one of the Copy Files commands in the File Selector or "
                              u"Results menus:",
                              Count);
    case uakMove:
      return Count == 1 ? u"One file moved using one of the Move Files commands in the File Selector or Results menus:"
                        : FormatCount(
                              u"%d files moved using one of the Move Files commands in the File Selector or "
                              u"Results menus:",
                              Count);
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no argument.
    case uakAction: return Action ? ::GetDescription(*Action) : std::u16string();
  }
  return {};
}

// One file is named, any other count is given as a number: a copy of /a/b.txt has the title "Copy
// file b.txt", three copies have "Copy 3 files", and a record without files falls in the plural
// form too. An editor record names its first file whatever the count.
std::u16string TUndoAction::GetTitle() const {
  const int64_t Count = FileCount();
  switch (Kind) {
    case uakSequence: return Sequence ? Sequence->GetTitle() : std::u16string();
    case uakResults:
      return Count == 1 ? WithName(u"Make and/or revert replacements in file \"", FirstFileName(*this), u"\"")
                        : FormatCount(u"Make and/or revert replacements in %d files", Count);
    case uakEditor: return WithName(u"Edit file \"", FirstFileName(*this), u"\"");
    case uakCopy:
      return Count == 1 ? WithName(u"Copy file ", FirstFileName(*this), u"") : FormatCount(u"Copy %d files", Count);
    case uakMove:
      return Count == 1 ? WithName(u"Move file ", FirstFileName(*this), u"") : FormatCount(u"Move %d files", Count);
    case uakAction: return Action ? ::GetTitle(*Action) : std::u16string();
  }
  return {};
}

std::unique_ptr<TUndoAction> TUndoAction::CreateFromXML(TTarvexXMLReader& Reader) {
  auto Undo = std::make_unique<TUndoAction>();
  // The constructor has dated the record now. The date is reset so that the check after the
  // attributes can tell a missing actiondate; a stored date that converts to 0 counts as missing
  // too.
  Undo->ActionDate = 0;
  ReadXMLAttributes(Reader, u"UndoAction", [&](TVQXMLReader& R) {
    if (R.Name == u"id")
      Undo->Id = ValueAsInteger(Reader);
    else if (R.Name == u"kind")
      Undo->Kind = TUndoActionKind(Reader.ValueAsWord(UndoActionKindTable));
    else if (R.Name == u"actiondate")
      Undo->ActionDate = ValueAsDateTime(R);
    else if (R.Name == u"undostatus")
      Undo->UndoStatus = TUndoStatusAction(Reader.ValueAsWord(UndoStatusActionTable));
    else
      return false;
    return true;
  });
  if (Undo->ActionDate == 0) RaiseXMLMissingAttribute(u"actiondate", u"UndoAction");
  // 0: the first child is due; 1: an action or sequence must follow a file selection; 2: only file records.
  int State = 0;
  ReadXMLChildren(Reader, u"undoaction", u"UndoAction", [&](TTarvexXMLReader& R) {
    if (State == 1) {
      State = 2;
      if (R.Name == u"action") {
        // The child element decides the kind, over any kind attribute read before. SaveToXML
        // therefore writes no such attribute for these records.
        Undo->Kind = uakAction;
        ReadChecked(R, [&] { Undo->Action = TTarvexAction::CreateFromXML(R); });
      } else if (R.Name == u"sequence") {
        Undo->Kind = uakSequence;
        ReadChecked(R, [&] { Undo->Sequence = TTarvexSequence::CreateFromXML(R, false); });
      } else {
        RaiseXMLMissingChild(u"action", u"UndoAction");
      }
      return true;
    }
    if (State == 0) {
      // The selection is optional, but once it is there State 1 demands an action or a sequence as
      // the very next child.
      if (R.Name == u"fileselection") {
        ReadChecked(R, [&] { Undo->FileSelection = TTarvexFileSelection::CreateFromXML(R); });
        State = 1;
        return true;
      }
      State = 2;
      if (R.Name == u"action") {
        Undo->Kind = uakAction;
        ReadChecked(R, [&] { Undo->Action = TTarvexAction::CreateFromXML(R); });
        return true;
      }
      if (R.Name == u"sequence") {
        Undo->Kind = uakSequence;
        ReadChecked(R, [&] { Undo->Sequence = TTarvexSequence::CreateFromXML(R, false); });
        return true;
      }
      // The first child is neither a selection, an action nor a sequence, so there is no action
      // for this kind to describe. Kinds such as uakCopy or uakResults that came from the
      // attribute are kept. Control then goes on to read this same child as a file record.
      if (Undo->Kind == uakAction) Undo->Kind = uakEditor;
    }
    if (R.Name != u"file") return false;
    // The address stays good after the function returns, because handing over the unique_ptr does
    // not move the action itself.
    TUndoAction* Owner = Undo.get();
    ReadChecked(R, [&] { Undo->Files.push_back(TUndoFile::CreateFromXML(Owner, R)); });
    return true;
  });
  // State 0 means there were no children, State 1 a selection with nothing after it. An action or
  // sequence without file records ends in State 2 and is accepted.
  if (State == 0) RaiseXMLMissingChild(u"file", u"UndoAction");
  if (State == 1) RaiseXMLMissingChild(u"action", u"UndoAction");
  return Undo;
}

void TUndoAction::SaveToXML(TTarvexXMLWriter& Writer) const {
  Writer.WriteOpeningTag("undoaction");
  Writer.WriteRawAttribute("id", std::to_string(Id));
  Writer.WriteAttribute("actiondate", TVQXMLWriter::DateTimeToXML(ActionDate));
  Writer.WriteWordAttribute("undostatus", UndoStatusActionTable, UndoStatus);
  // A selection is written just when an action or sequence follows it, as CreateFromXML refuses
  // one that stands alone.
  if (Action || Sequence) {
    if (FileSelection) {
      Writer.WriteOpeningTag("fileselection");
      FileSelection->SaveToXML(Writer, fssMarks);
      Writer.WriteClosingTag("fileselection");
    }
    if (Action) {
      Writer.WriteOpeningTag("action");
      // No closing tag is written here, unlike for a sequence: the action is given the element
      // name and ends the element itself.
      Action->SaveToXML(Writer, "action");
    } else {
      Writer.WriteOpeningTag("sequence");
      Sequence->WriteSteps(Writer, false);
      Writer.WriteClosingTag("sequence");
    }
  } else {
    // Without an action or sequence child the reader cannot derive the kind, so it has to be
    // stored.
    Writer.WriteWordAttribute("kind", UndoActionKindTable, Kind);
  }
  for (const auto& File : Files) File->WriteXML(Writer);
  Writer.WriteClosingTag("undoaction");
}

// --- Histories ---------------------------------------------------------------------------------------------

void TTarvexUndo::AddAction(std::unique_ptr<TUndoAction> Action) {
  Action->StatusCurrent = true;
  size_t Lacking = 0;
  for (auto& File : Action->Files) {
    File->StatusCurrent = true;
    if (File->UndoStatus == usfNoBackupCreated) ++Lacking;
  }
  // With three files, one lacking its backup gives usaPartially and three give usaNo. When none
  // lacks one, or there are no files, the status the action came with stays.
  if (Lacking > 0) Action->UndoStatus = Lacking == Action->Files.size() ? usaNo : usaPartially;
  // The counter is raised first, so after 7 the new action gets 8. It is stored with the history,
  // so numbers are not given again even if the newest action is removed.
  Action->Id = ++MaxActionId;
  Actions.insert(Actions.begin(), std::move(Action));
}

std::unique_ptr<TTarvexUndo> TTarvexUndo::CreateFromXML(TTarvexXMLReader& Reader) {
  auto Undo = std::make_unique<TTarvexUndo>();
  // The file element takes no attributes at all.
  if (Reader.ReadAttribute()) throw EVQXMLReader(u"Elements of type \"undofile\" must not have any attributes");
  ReadXMLChildren(Reader, u"undofile", u"undofile", [&](TTarvexXMLReader& R) {
    if (R.Name == u"maxactionid") {
      std::u16string Text;
      R.ReadTextElement(u"maxactionid", Text);
      // ValueAsInteger parses the reader's Value, so the element's text is put there first.
      R.Value = Text;
      Undo->MaxActionId = ValueAsInteger(R);
    } else if (R.Name == u"undoaction") {
      // Appending keeps the order of the document, which WriteXML writes newest first; nothing is
      // sorted here.
      ReadChecked(R, [&] { Undo->Actions.push_back(TUndoAction::CreateFromXML(R)); });
    } else {
      return false;
    }
    return true;
  });
  // A counter that is absent or 0 means the actions are numbered afresh by position, replacing any
  // ids they had. Three actions get 3, 2 and 1, the oldest being 1, and the next one added becomes
  // 4. An empty history stays at 0.
  if (Undo->MaxActionId == 0) {
    const int32_t Count = Undo->ActionCount();
    for (int32_t I = 0; I < Count; ++I) Undo->Actions[size_t(I)]->Id = Count - I;
    Undo->MaxActionId = Count;
  }
  return Undo;
}

std::unique_ptr<TTarvexUndo> TTarvexUndo::CreateFromStream(std::u16string_view FileName, TStream& Stream) {
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, FileName);
  // The root element's name is checked before its attributes or children are read, so another kind
  // of document gets a message about its type and not a complaint about its content.
  if (Reader.Name != u"undofile")
    throw ETarvexUndo(
        StoredFileRefusalText(Reader.Name, std::u16string(FileName), u"Please select a Tarvex Undo file (*.tvu)."));
  return CreateFromXML(Reader);
}

std::unique_ptr<TTarvexUndo> TTarvexUndo::CreateFromFile(const std::u16string& FileName) {
  TFileStream Stream(FileName, TFileStream::fmOpenRead);
  return CreateFromStream(FileName, Stream);
}

void TTarvexUndo::WriteXML(TTarvexXMLWriter& Writer) const {
  // Decimal digits have the same codes in char and char16_t, so the text can be widened character
  // by character.
  const std::string Max = std::to_string(MaxActionId);
  Writer.WriteTextElement("maxactionid", std::u16string(Max.begin(), Max.end()));
  for (const auto& Action : Actions) Action->SaveToXML(Writer);
}

void TTarvexUndo::SaveToStream(TStream& Stream) const {
  TTarvexXMLWriter Writer(Stream, true);
  WriteXMLFileStart(Writer, "undofile");
  WriteXML(Writer);
  WriteXMLFileEnd(Writer, "undofile");
}

void TTarvexUndo::SaveToFile(const std::u16string& FileName) const {
  // The whole document is built in memory first, so an exception while it is being written out as
  // XML leaves the file on disk untouched.
  TMemoryStream Bytes;
  SaveToStream(Bytes);
  WriteUndoHistoryFile(FileName, Bytes.Bytes());
}

void WriteUndoHistoryFile(const std::u16string& FileName, std::string_view Bytes) {
  // A history names files that an undo overwrites and deletes: it is the user's alone (0600), and a link that
  // someone planted at its name is replaced, never written through.
  plat::SafeFileWriter Writer(FileName, plat::TLinkAtName::Replace);
  Writer.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // The mode is set before Commit, so the history does not appear under its final name with wider
  // permissions first.
  Writer.SetMode(0600);
  Writer.Commit();
}
