// The action: defaults, copying, the predicates the rest of the system asks, the preparation of a run's copy,
// and the "action"/"actionfile" XML form.
#include "model/TarvexAction.h"

#include "model/TarvexFileSelection.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/SafeFileWriter.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "text/VQStringTools.h"

// Holds one action's settings and decides which of them count, since many fields keep values that
// the current ActionType or TargetType ignores. The predicates work that out from the action type,
// target type, backup type and sectioning, and the XML writer and CollectGroupNames ask them
// before touching an optional part. Loading runs the other way: ReadFromXML resets the object,
// takes attributes, then child elements, and only then settles the replacement lists, because that
// step depends on everything read before. PrepareForRun rewrites fields in place, so it belongs on
// a copy made by Clone, not on the action that will be saved.
TTarvexAction::TTarvexAction() = default;

void TTarvexAction::Reset() {
  TTarvexActionPart::Reset();
  ActionType = atSimple;
  FindAll = GroupMatches = GroupFiles = false;
  CollectSort = rsmAlphaInc;
  CollectMinimum = 1;
  FileFilter.Reset();
  Sectioning.Reset();
  ExtraProcessing.Reset();
  Context.Reset();
  CollectBetweenType = cbtLineBreak;
  CollectHeaderFooter = false;
  // Both the text fields and their byte twins are cleared, because either set can be the one in
  // use, depending on whether the search is binary.
  for (auto* S : {&CollectTextBetween, &CollectTextBetweenFiles, &CollectTextHeaderSource, &CollectTextFooterSource,
                  &CollectTextHeaderTarget, &CollectTextFooterTarget})
    S->clear();
  for (auto* S : {&CollectBytesBetween, &CollectBytesBetweenFiles, &CollectBytesHeaderSource, &CollectBytesFooterSource,
                  &CollectBytesHeaderTarget, &CollectBytesFooterTarget})
    S->clear();
  TargetType = ttNone;
  TargetDest = tdSingleFolder;
  TargetLocation.clear();
  TargetLineBreakStyle = lbsSame;
  TargetEncoding = kOriginalTargetEncoding;
  TargetOrder = toNone;
  // Backup settings start from the user's preferences when these are available. ReadFromXML also
  // calls Reset, so a document without backup attributes ends up with these values too.
  if (HasSearchPrefs()) {
    BackupType = SearchPrefs().BackupType;
    BackupDest = SearchPrefs().BackupDest;
    BackupLocation = SearchPrefs().BackupLocation;
  } else {
    BackupType = btNone;
    BackupDest = bdSameFolder;
    BackupLocation.clear();
  }
  Comments.clear();
}

// Accepts any action part. A source that is not a whole action gives only the shared part, and the
// fields that belong to the action alone keep their present values.
void TTarvexAction::Assign(const TTarvexActionPart& SourcePart) {
  auto* Source = dynamic_cast<const TTarvexAction*>(&SourcePart);
  if (!Source) {
    AssignPart(SourcePart);
    return;
  }
  // Self-assignment stops here, before AssignPart and the nested Assign calls would get the same
  // object as source and target.
  if (Source == this) return;
  ActionType = Source->ActionType;
  PathPart = Source->PathPart;
  DeleteType = Source->DeleteType;
  FindAll = Source->FindAll;
  GroupMatches = Source->GroupMatches;
  GroupFiles = Source->GroupFiles;
  CollectSort = Source->CollectSort;
  CollectMinimum = Source->CollectMinimum;
  CollectBetweenType = Source->CollectBetweenType;
  CollectHeaderFooter = Source->CollectHeaderFooter;
  CollectTextBetween = Source->CollectTextBetween;
  CollectTextBetweenFiles = Source->CollectTextBetweenFiles;
  CollectTextHeaderSource = Source->CollectTextHeaderSource;
  CollectTextFooterSource = Source->CollectTextFooterSource;
  CollectTextHeaderTarget = Source->CollectTextHeaderTarget;
  CollectTextFooterTarget = Source->CollectTextFooterTarget;
  CollectBytesBetween = Source->CollectBytesBetween;
  CollectBytesBetweenFiles = Source->CollectBytesBetweenFiles;
  CollectBytesHeaderSource = Source->CollectBytesHeaderSource;
  CollectBytesFooterSource = Source->CollectBytesFooterSource;
  CollectBytesHeaderTarget = Source->CollectBytesHeaderTarget;
  CollectBytesFooterTarget = Source->CollectBytesFooterTarget;
  // The part copy sees the new action type and the old target type when it sizes the replacement lists.
  AssignPart(*Source);
  FileFilter.Assign(Source->FileFilter);
  ExtraProcessing.Assign(Source->ExtraProcessing);
  Sectioning.Assign(Source->Sectioning);
  Context.Assign(Source->Context);
  // The place of this line matters for atMerge: HasReplacement and UsesCommonReplacement can
  // answer differently before and after it, so moving it above AssignPart changes what that call
  // sees.
  TargetType = Source->TargetType;
  TargetDest = Source->TargetDest;
  TargetLocation = Source->TargetLocation;
  TargetLineBreakStyle = Source->TargetLineBreakStyle;
  TargetEncoding = Source->TargetEncoding;
  TargetOrder = Source->TargetOrder;
  BackupType = Source->BackupType;
  BackupDest = Source->BackupDest;
  BackupLocation = Source->BackupLocation;
  Comments = Source->Comments;
}

// The copy is a default-constructed action filled by Assign, so a new field must also be added to
// Assign, or clones will silently carry its default.
std::unique_ptr<TTarvexAction> TTarvexAction::Clone() const {
  auto Copy = std::make_unique<TTarvexAction>();
  Copy->Assign(*this);
  return Copy;
}

// --- Predicates -----------------------------------------------------------------------------------------------

bool TTarvexAction::HasReplacement() const {
  switch (ActionType) {
    case atCollect:
    case atRename:
    case atReplace:
    case atSplit: return true;
    // Merging has replacement text only when that text is the target; with any other target type
    // the replacement fields are ignored.
    case atMerge: return TargetType == ttReplacement;
    default: return false;
  }
}

// True when one replacement serves all search terms instead of one per term: inverted sections,
// sections that must match all terms and are replaced whole, or a multi-term merge into the
// replacement. ReadFromXML uses this to bring the replacement lists into line with the terms.
bool TTarvexAction::UsesCommonReplacement() const {
  return (Sectioning.InvertResults && Sectioning.SectionType != sctWholeFile) ||
         (SectionsMatchAllTerms() && Sectioning.ReplaceSections) ||
         (ActionType == atMerge && TargetType == ttReplacement && IsMultiTerm());
}

// Actions on file names have no sections, so a section type left over from another action type is
// ignored for them.
bool TTarvexAction::IsSectioning() const {
  return ActionType != atFindName && ActionType != atRename && Sectioning.SectionType != sctWholeFile;
}

bool TTarvexAction::SectionsMatchAllTerms() const { return Sectioning.FindAll && IsMultiTerm() && IsSectioning(); }

// FindAll may stay set while the action type or a single term makes it meaningless; this gives the
// effective answer, while the XML writer saves the raw flag.
bool TTarvexAction::FindAllApplies() const {
  return FindAll && ActionType != atReplace && ActionType != atDelete && IsMultiTerm();
}

// A true result also switches context off in ContextApplies for the action types listed here.
bool TTarvexAction::GroupsIdenticalMatches() const {
  return GroupMatches && (ActionType == atSimple || ActionType == atSearch || ActionType == atCollect);
}

// Tells whether context is measured in lines. Section context follows the kind of section, so
// ctSection with sctLineBreaks gives true, while the types not named here are decided by
// Context.Extra alone.
bool TTarvexAction::ContextInLines() const {
  switch (Context.ContextType) {
    case ctLine: return true;
    case ctSection: return Sectioning.SectionType == sctLine || Sectioning.SectionType == sctLineBreaks;
    case ctNone: return false;
    default: return Context.Extra == ceLines;
  }
}

bool TTarvexAction::HasTargetOptions() const { return ActionType != atSimple && ActionType != atSplit; }

// Looks only at the target type and the rename case; the XML writer asks HasTargetOptions first,
// which rules out atSimple and atSplit.
bool TTarvexAction::HasTargetDest() const {
  return (TargetType == ttCopyModified || TargetType == ttCopyAll || TargetType == ttSingle || TargetType == ttMove) &&
         ActionType != atRename;
}

// Says what kind of value TargetLocation holds, tltNone meaning that it is unused and not saved.
// The target type decides first and TargetDest only afterwards: ttSingle with tdArchive still
// gives tltFile, while ttCopyAll with tdArchive gives tltArchive.
TTargetLocationType TTarvexAction::TargetLocationType() const {
  if (!HasTargetOptions()) return tltNone;
  switch (TargetType) {
    case ttPlaceholders: return tltPlaceholders;
    case ttDelete:
    case ttReplacement: return tltNone;
    case ttSingle: return tltFile;
    case ttSame:
    case ttNone: return tltNone;
    default: break;
  }
  if (ActionType == atRename) return tltNone;
  switch (TargetDest) {
    case tdSingleFolder:
    case tdFolderTree: return tltFolder;
    case tdArchive:
    case tdNumberedArchive: return tltArchive;
    default: return tltPlaceholders;
  }
}

// The backup twin of TargetLocationType: the type decides first, then the destination. btMultiBak
// with bdSubfolder gives bltSubFolder, but btHistory gives bltNone whatever the destination says.
// Destinations not named in the second switch count as archives.
TBackupLocationType TTarvexAction::BackupLocationType() const {
  switch (BackupType) {
    case btNone:
    case btHistory: return bltNone;
    case btPlaceholders: return bltPlaceholders;
    default: break;
  }
  switch (BackupDest) {
    case bdSameFolder: return bltNone;
    case bdSubfolder: return bltSubFolder;
    case bdSingleFolder:
    case bdFolderTree: return bltFolder;
    default: return bltArchive;
  }
}

// Splitting is tested by itself because HasTargetOptions is false for it. The answer decides
// whether backup settings are written to XML.
bool TTarvexAction::ModifiesFiles() const {
  return ActionType == atSplit || (HasTargetOptions() && TargetType != ttNone && TargetType != ttDelete);
}

// Broader than TargetCombinesFiles: atSearch with ttCopyModified has a collected target, yet does
// not combine files. The collect, encoding, line break and order settings are saved only when this
// is true.
bool TTarvexAction::HasCollectedTarget() const {
  return ((ActionType == atSearch || ActionType == atCollect || ActionType == atMerge) && TargetType != ttNone) ||
         ((ActionType == atFind || ActionType == atFindName) && TargetType == ttSingle) || ActionType == atSplit;
}

// True when results from several source files can meet in one target. atFindName with ttSingle is
// left out here although HasCollectedTarget accepts it, so its between-files text is not saved.
bool TTarvexAction::TargetCombinesFiles() const {
  if (ActionType == atSplit) return true;
  const bool Collecting = ActionType == atSearch || ActionType == atCollect || ActionType == atMerge;
  if ((TargetType == ttReplacement || TargetType == ttPlaceholders) && Collecting) return true;
  return TargetType == ttSingle && (Collecting || ActionType == atFind);
}

// TargetDest counts only for the copy and move types. A tdPlaceholders left over from an earlier
// choice has no effect once the target type is, say, ttSingle.
bool TTarvexAction::TargetUsesPlaceholders() const {
  return ActionType == atRename || ActionType == atSplit || TargetType == ttReplacement ||
         TargetType == ttPlaceholders ||
         (TargetDest == tdPlaceholders &&
          (TargetType == ttCopyModified || TargetType == ttCopyAll || TargetType == ttMove));
}

bool TTarvexAction::UsesPathPlaceholders() const { return BackupType == btPlaceholders || TargetUsesPlaceholders(); }

bool TTarvexAction::ContextApplies() const {
  switch (ActionType) {
    case atSimple:
    case atSearch:
    case atCollect:
    case atReplace:
    case atDelete:
    case atSplit: return !GroupsIdenticalMatches();
    default: return false;
  }
}

bool TTarvexAction::ExtraProcessingApplies() const { return HasReplacement() && ExtraProcessing.Enabled; }

// UpToPart is a cumulative stop: 0 takes the file filter, 1 adds sectioning, 2 the main part, 3
// extra processing, and 4 or more the context. Parts that do not apply to the action are skipped,
// so their leftover terms add no names.
void TTarvexAction::CollectGroupNames(int UpToPart, std::vector<std::u16string>& List) const {
  if (ActionType != atSimple && FileFilter.FilterType != ftOff) FileFilter.CollectGroupNames(List);
  if (UpToPart == 0) return;
  if (ActionType != atFindName && ActionType != atRename && Sectioning.UsesTerms()) Sectioning.CollectGroupNames(List);
  if (UpToPart == 1) return;
  TTarvexActionPart::CollectGroupNames(List);
  if (UpToPart == 2) return;
  if (ExtraProcessingApplies()) ExtraProcessing.CollectGroupNames(List);
  if (UpToPart >= 4 && ContextApplies() && Context.UsesTerms()) Context.CollectGroupNames(List);
}

// --- Preparing a run ------------------------------------------------------------------------------------------

void TTarvexAction::PrepareForRun() {
  // Normalization comes first because the steps below read the normalized fields and then override
  // some of them.
  NormalizeOptions();
  FileFilter.NormalizeOptions();
  Sectioning.NormalizeOptions();
  ExtraProcessing.NormalizeOptions();
  Context.NormalizeOptions();
  // Whole sections searched without a regular expression and without a replacement always run with
  // Concurrent set, whatever the action held before.
  if (ActionType != atFindName && ActionType != atRename && Sectioning.SectionType != sctWholeFile &&
      Sectioning.WholeSections && !IsRegexSearchType(SearchType) && !HasReplacement())
    Concurrent = true;
  // A simple action is cut down to what it supports, so that values left from another action type
  // cannot influence the run. It returns early, and none of the target or record size steps below
  // apply to it.
  if (ActionType == atSimple) {
    GroupFiles = false;
    CollectSort = rsmAlphaInc;
    CollectMinimum = 1;
    // Read before SectionType is overwritten: both line kinds become sctLine, and every other kind
    // becomes sctWholeFile.
    const bool Lines = Sectioning.SectionType == sctLine || Sectioning.SectionType == sctLineBreaks;
    Sectioning.SectionType = Lines ? sctLine : sctWholeFile;
    Sectioning.WholeSections = Sectioning.ReplaceSections = false;
    // Here ctSection becomes ctLine whatever the section type was, every type other than ctSection
    // and ctLine becomes ctNone, and numbering is on exactly when line context remains.
    const bool LineContext = Context.ContextType == ctSection || Context.ContextType == ctLine;
    Context.ContextType = LineContext ? ctLine : ctNone;
    Context.Numbering = LineContext;
    TargetType = ttNone;
    return;
  }
  if (ActionType == atRename) {
    // Renaming knows two targets: ttCopyModified is kept, and any other value, ttNone included,
    // turns into ttMove.
    if (TargetType != ttCopyModified) TargetType = ttMove;
    return;
  }
  // Caps the context record size at the user's limit; a smaller value stays as it is.
  if (HasSearchPrefs() && Context.RecordSize > SearchPrefs().ContextLimit)
    Context.RecordSize = SearchPrefs().ContextLimit;
  // Splitting has no target options of its own, so the run gets a fixed target type here.
  // TargetCombinesFiles is true for atSplit from the action type alone and does not depend on this
  // assignment.
  if (ActionType == atSplit) {
    TargetType = ttReplacement;
    GroupMatches = GroupFiles = false;
  }
  // Replaces toNone by toNoneGroup when the collected output depends on the source file of an
  // item. An order that was chosen explicitly is left alone.
  if ((ActionType == atSearch || ActionType == atCollect || ActionType == atSplit) && TargetCombinesFiles() &&
      TargetOrder == toNone) {
    // The bracketed test is the same condition as SectionsMatchAllTerms: FindAll asks for grouping
    // unless the sections already require all terms.
    bool Group = FindAll && !(Sectioning.FindAll && IsMultiTerm() && IsSectioning());
    if (!Group) {
      if (!IsBinary()) {
        // Source headers or footers and a non-empty separator tied to the file also ask for
        // grouping. With cbtDual only a difference counts: ", " between matches and "; " between
        // files need grouping, but ", " for both do not.
        Group = (CollectHeaderFooter && (!CollectTextHeaderSource.empty() || !CollectTextFooterSource.empty())) ||
                (CollectBetweenType == cbtSame && !CollectTextBetween.empty()) ||
                (CollectBetweenType == cbtFile && !CollectTextBetweenFiles.empty()) ||
                (CollectBetweenType == cbtDual && CollectTextBetween != CollectTextBetweenFiles);
      } else {
        // The same tests on the byte fields; a change to one branch belongs in the other as well.
        Group = (CollectHeaderFooter && (!CollectBytesHeaderSource.empty() || !CollectBytesFooterSource.empty())) ||
                (CollectBetweenType == cbtSame && !CollectBytesBetween.empty()) ||
                (CollectBetweenType == cbtFile && !CollectBytesBetweenFiles.empty()) ||
                (CollectBetweenType == cbtDual && CollectBytesBetween != CollectBytesBetweenFiles);
      }
    }
    if (Group) TargetOrder = toNoneGroup;
  }
  // Only the text fields are converted; the byte fields go out exactly as entered. This changes
  // the stored strings, one more reason to run it on a copy.
  if (TargetLineBreakStyle != lbsSame) {
    for (auto* S : {&CollectTextBetween, &CollectTextBetweenFiles, &CollectTextHeaderSource, &CollectTextFooterSource,
                    &CollectTextHeaderTarget, &CollectTextFooterTarget}) {
      switch (TargetLineBreakStyle) {
        case lbsCRLF: *S = LineBreaksToCRLF(*S); break;
        case lbsLF: *S = LineBreaksToLF(*S); break;
        default: *S = LineBreaksToCR(*S);
      }
    }
  }
}

// --- XML ------------------------------------------------------------------------------------------------------

void TTarvexAction::WriteXMLAttributes(TTarvexXMLWriter& Writer) const {
  Writer.WriteWordAttribute("actiontype", ActionTypeTable, ActionType);
  if ((ActionType == atFind || ActionType == atFindName || ActionType == atRename) && PathPart != ppName)
    Writer.WriteWordAttribute("pathpart", PathPartTable, PathPart);
  if (ActionType == atDelete && DeleteType != dtAll)
    Writer.WriteWordAttribute("deletetype", DeleteTypeTable, DeleteType);
  // Flags are written only when set, since Reset makes them false before a document is read.
  if (FindAll) Writer.WriteRawAttribute("findall", "1");
  if (GroupMatches) {
    Writer.WriteRawAttribute("groupmatches", "1");
    // GroupFiles is saved only together with GroupMatches, so the flag on its own does not survive
    // saving and loading.
    if (GroupFiles) Writer.WriteRawAttribute("groupfiles", "1");
  }
  if (ActionType == atSearch || ActionType == atCollect) {
    Writer.WriteWordAttribute("collectsort", ResultsSortMatchesOptionTable, CollectSort);
    // A minimum of 1 is what Reset sets, so leaving it out loses nothing.
    if (CollectMinimum > 1) Writer.WriteRawAttribute("collectminimum", std::to_string(CollectMinimum));
  }
  TTarvexActionPart::WriteXMLAttributes(Writer);
  const bool Collected = HasCollectedTarget();
  if (Collected) Writer.WriteWordAttribute("collectbetweentype", CollectBetweenTypeTable, CollectBetweenType);
  if (HasTargetOptions()) {
    Writer.WriteWordAttribute("targettype", TargetTypeTable, TargetType);
    if (HasTargetDest()) Writer.WriteWordAttribute("targetdest", TargetDestTable, TargetDest);
    if (TargetLocationType() != tltNone) Writer.WriteAttribute("targetlocation", TargetLocation);
  }
  if (Collected) {
    // TargetEncoding is used directly as an index into the name table, and ReadXMLAttribute turns
    // the name back into a number.
    Writer.WriteRawAttribute("targetencoding", DataFormatNamesUTF8[TargetEncoding]);
    Writer.WriteWordAttribute("targetlinebreakstyle", LineBreakStyleTable, TargetLineBreakStyle);
    Writer.WriteWordAttribute("targetorder", TargetOrderTable, TargetOrder);
  }
  if (ModifiesFiles()) {
    Writer.WriteWordAttribute("backuptype", BackupTypeTable, BackupType);
    // These types store backups at a chosen destination. btPlaceholders is not among them, but it
    // still writes a location below, because BackupLocationType gives bltPlaceholders for it.
    if (BackupType == btSingleBak || BackupType == btSingleTilde || BackupType == btMultiBak ||
        BackupType == btMultiName || BackupType == btSame)
      Writer.WriteWordAttribute("backupdest", BackupDestTable, BackupDest);
    if (BackupLocationType() != bltNone) Writer.WriteAttribute("backuplocation", BackupLocation);
  }
}

// The two find actions use the text fields even when the search is binary.
bool TTarvexAction::UsesCollectBytes() const { return IsBinary() && ActionType != atFind && ActionType != atFindName; }

// The caller must already have opened the ElementName tag; this method adds the content and closes
// it. WriteXMLContent must stay first, because attributes have to be written before any child
// element.
void TTarvexAction::SaveToXML(TTarvexXMLWriter& Writer, std::string_view ElementName) const {
  WriteXMLContent(Writer);
  if (ActionType != atSimple && FileFilter.FilterType != ftOff) {
    Writer.WriteOpeningTag("filterfile");
    FileFilter.WriteXMLContent(Writer);
    Writer.WriteClosingTag("filterfile");
  }
  if (ActionType == atFindName) {
    // For atFindName the inverted result is the only sectioning setting kept; atRename writes no
    // sectioning element at all.
    if (Sectioning.InvertResults) {
      Writer.WriteOpeningTag("sectioning");
      Writer.WriteRawAttribute("invertresults", "1");
      Writer.WriteClosingTag("sectioning");
    }
  } else if (ActionType != atRename) {
    Writer.WriteOpeningTag("sectioning");
    Sectioning.WriteXMLElement(Writer);
    Writer.WriteClosingTag("sectioning");
  }
  if (ExtraProcessingApplies()) {
    Writer.WriteOpeningTag("extraprocessing");
    ExtraProcessing.WriteXMLContent(Writer);
    Writer.WriteClosingTag("extraprocessing");
  }
  if (ContextApplies()) {
    Writer.WriteOpeningTag("context");
    Context.WriteXMLElement(Writer);
    Writer.WriteClosingTag("context");
  }
  if (HasCollectedTarget()) {
    // One text or bytes element, when its value is not empty.
    auto Write = [&](bool Bytes, std::string_view TextName, const std::u16string& Text, std::string_view BytesName,
                     const std::string& Data) {
      if (Bytes) {
        if (!Data.empty()) Writer.WriteHexElement(BytesName, Data);
      } else if (!Text.empty()) {
        Writer.WriteTextElement(TextName, Text);
      }
    };
    const bool Bytes = UsesCollectBytes();
    // cbtNone, cbtLineBreak and cbtFile use no text between matches, so a value left in the field
    // is not saved for them.
    if (CollectBetweenType == cbtAll || CollectBetweenType == cbtSame || CollectBetweenType == cbtDual)
      Write(Bytes, "collecttextbetween", CollectTextBetween, "collectbytesbetween", CollectBytesBetween);
    // With cbtDual both texts are wanted, but the one between files is dropped when the target
    // does not combine files, as for atSearch with ttCopyModified.
    if ((CollectBetweenType == cbtFile || CollectBetweenType == cbtDual) && TargetCombinesFiles())
      Write(Bytes, "collecttextbetweenfiles", CollectTextBetweenFiles, "collectbytesbetweenfiles",
            CollectBytesBetweenFiles);
    // CollectHeaderFooter has no attribute of its own; ReadFromXML sets it on meeting one of these
    // elements. If all the texts are empty, nothing is written and the flag loads as false.
    if (CollectHeaderFooter) {
      const bool FindFiles = ActionType == atFind || ActionType == atFindName;
      if (!FindFiles) {
        // Gives the same value as Bytes, because the find actions, the only ones where the two
        // could differ, are excluded here.
        const bool SourceBytes = IsBinary();
        Write(SourceBytes, "collecttextheadersource", CollectTextHeaderSource, "collectbytesheadersource",
              CollectBytesHeaderSource);
        Write(SourceBytes, "collecttextfootersource", CollectTextFooterSource, "collectbytesfootersource",
              CollectBytesFooterSource);
      }
      const bool Collecting = ActionType == atSearch || ActionType == atCollect || ActionType == atMerge;
      // Headers and footers of the target are written only for results collected into a target, so
      // atCollect with ttCopyAll saves the source pair but not this one.
      if (FindFiles || ActionType == atSplit ||
          ((TargetType == ttReplacement || TargetType == ttPlaceholders || TargetType == ttSingle) && Collecting)) {
        Write(Bytes, "collecttextheadertarget", CollectTextHeaderTarget, "collectbytesheadertarget",
              CollectBytesHeaderTarget);
        Write(Bytes, "collecttextfootertarget", CollectTextFooterTarget, "collectbytesfootertarget",
              CollectBytesFooterTarget);
      }
    }
  }
  if (!Comments.empty()) Writer.WriteTextElement("comments", Comments);
  Writer.WriteClosingTag(ElementName);
}

// Handles the action's own attributes and passes any other name to the shared part, whose result
// tells the caller whether the attribute is known. Each attribute is stored independently; checks
// that need several of them wait until ReadFromXML has read the children.
bool TTarvexAction::ReadXMLAttribute(TTarvexXMLReader& Reader) {
  const std::u16string& N = Reader.Name;
  if (N == u"actiontype")
    ActionType = static_cast<TActionType>(Reader.ValueAsWord(ActionTypeTable));
  else if (N == u"pathpart")
    PathPart = static_cast<TPathPart>(Reader.ValueAsWord(PathPartTable));
  else if (N == u"deletetype")
    DeleteType = static_cast<TDeleteType>(Reader.ValueAsWord(DeleteTypeTable));
  else if (N == u"collectsort")
    CollectSort = static_cast<TResultsSortMatchesOption>(Reader.ValueAsWord(ResultsSortMatchesOptionTable));
  else if (N == u"collectbetweentype")
    CollectBetweenType = static_cast<TCollectBetweenType>(Reader.ValueAsWord(CollectBetweenTypeTable));
  else if (N == u"targettype")
    TargetType = static_cast<TTargetType>(Reader.ValueAsWord(TargetTypeTable));
  else if (N == u"targetdest")
    TargetDest = static_cast<TTargetDest>(Reader.ValueAsWord(TargetDestTable));
  else if (N == u"targetlinebreakstyle")
    TargetLineBreakStyle = static_cast<TLineBreakStyle>(Reader.ValueAsWord(LineBreakStyleTable));
  else if (N == u"targetorder")
    TargetOrder = static_cast<TTargetOrder>(Reader.ValueAsWord(TargetOrderTable));
  else if (N == u"backuptype")
    BackupType = static_cast<TBackupType>(Reader.ValueAsWord(BackupTypeTable));
  else if (N == u"backupdest")
    BackupDest = static_cast<TBackupDest>(Reader.ValueAsWord(BackupDestTable));
  else if (N == u"findall")
    FindAll = Reader.ValueAsBoolean();
  else if (N == u"groupmatches")
    GroupMatches = Reader.ValueAsBoolean();
  else if (N == u"groupfiles")
    GroupFiles = Reader.ValueAsBoolean();
  else if (N == u"collectminimum") {
    CollectMinimum = ValueAsInteger(Reader);
  } else if (N == u"targetlocation")
    TargetLocation = Reader.Value;
  else if (N == u"backuplocation")
    BackupLocation = Reader.Value;
  else if (N == u"targetencoding")
    TargetEncoding = static_cast<uint8_t>(DataFormatFromName(Reader.Value));
  else if (N == u"targetdelimiter") {
    // Older documents kept one delimiter between collected items.
    CollectTextBetween = Reader.Value;
    // Both the text and the byte field are filled, so the old delimiter works for text and binary
    // searches alike.
    CollectBytesBetween = TextToAnsiBytes(Reader.Value);
    // An empty delimiter gives cbtNone, a CR LF pair gives cbtLineBreak, and anything else, such
    // as "; ", gives cbtAll. For cbtLineBreak the copied text stays in the field but is not
    // written on the next save.
    CollectBetweenType = Reader.Value.empty() ? cbtNone : Reader.Value == u"\r\n" ? cbtLineBreak : cbtAll;
  } else
    return TTarvexActionPart::ReadXMLAttribute(Reader);
  return true;
}

void TTarvexAction::ReadFromXML(TTarvexXMLReader& Reader) {
  // A copy is needed because Reader.Name changes as the reader moves on, while the name of this
  // element is still needed to find its end.
  const std::u16string Element = Reader.Name;
  Reset();
  // The callback receives the base reader type, so it uses the captured Reader, which has the type
  // ReadXMLAttribute expects.
  ReadXMLAttributes(Reader, u"Action", [&](TVQXMLReader&) { return ReadXMLAttribute(Reader); });
  ReadXMLChildren(Reader, Element, u"Action", [&](TTarvexXMLReader& R) {
    // Also a copy, for the same reason: N is handed to the element readers while they advance R.
    const std::u16string N = R.Name;
    if (N == u"filterfile")
      ReadFilterFileElement(FileFilter, R);
    else if (N == u"sectioning")
      ReadSectioningElement(Sectioning, R, Context);
    else if (N == u"extraprocessing")
      ReadExtraElement(ExtraProcessing, R);
    else if (N == u"context")
      ReadContextElement(Context, R);
    else if (N == u"collecttextbetween")
      R.ReadTextElement(N, CollectTextBetween);
    else if (N == u"collecttextbetweenfiles")
      R.ReadTextElement(N, CollectTextBetweenFiles);
    else if (N == u"collectbytesbetween")
      R.ReadHexElement(N, CollectBytesBetween);
    else if (N == u"collectbytesbetweenfiles")
      R.ReadHexElement(N, CollectBytesBetweenFiles);
    else if (N == u"collecttextheadersource")
      R.ReadTextElement(N, CollectTextHeaderSource), CollectHeaderFooter = true;
    else if (N == u"collecttextfootersource")
      R.ReadTextElement(N, CollectTextFooterSource), CollectHeaderFooter = true;
    else if (N == u"collecttextheadertarget")
      R.ReadTextElement(N, CollectTextHeaderTarget), CollectHeaderFooter = true;
    else if (N == u"collecttextfootertarget")
      R.ReadTextElement(N, CollectTextFooterTarget), CollectHeaderFooter = true;
    else if (N == u"collectbytesheadersource")
      R.ReadHexElement(N, CollectBytesHeaderSource), CollectHeaderFooter = true;
    else if (N == u"collectbytesfootersource")
      R.ReadHexElement(N, CollectBytesFooterSource), CollectHeaderFooter = true;
    else if (N == u"collectbytesheadertarget")
      R.ReadHexElement(N, CollectBytesHeaderTarget), CollectHeaderFooter = true;
    else if (N == u"collectbytesfootertarget")
      R.ReadHexElement(N, CollectBytesFooterTarget), CollectHeaderFooter = true;
    else if (N == u"comments")
      R.ReadTextElement(N, Comments);
    else
      return ReadXMLChild(R);
    // Reports the element as handled; unknown names are left to ReadXMLChild.
    return true;
  });
  // Must follow the children, because UsesCommonReplacement depends on the sectioning element and
  // on the number of terms.
  if (IsListSearchType(SearchType)) {
    if (UsesCommonReplacement()) {
      // The first listed replacement becomes the common one, and the lists are then sized to the
      // terms so that the count check can pass. With three search texts and one replacement,
      // ReplaceText takes that one and ReplaceTexts grows to three entries, the last two empty.
      if (!ReplaceTexts.empty()) ReplaceText = ReplaceTexts.front();
      if (!ReplaceBytesList.empty()) ReplaceBytes = ReplaceBytesList.front();
      ReplaceTexts.resize(SearchTexts.size());
      ReplaceBytesList.resize(SearchBytesList.size());
    }
    CheckTermCounts(true,
                    u"The number of search terms and replacement texts in the main part of a Tarvex action must be "
                    u"identical.");
  }
}

std::unique_ptr<TTarvexAction> TTarvexAction::CreateFromXML(TTarvexXMLReader& Reader) {
  auto Action = std::make_unique<TTarvexAction>();
  Action->ReadFromXML(Reader);
  return Action;
}

void TTarvexAction::SaveToStream(TStream& Stream) const {
  // The action document: an "action" child in "actionfile" (the loaders also accept a "fileselection" before it).
  TTarvexXMLWriter Writer(Stream, true);
  WriteXMLFileStart(Writer, "actionfile");
  // Only the opening tag is written here, since SaveToXML closes it.
  Writer.WriteOpeningTag("action");
  SaveToXML(Writer, "action");
  WriteXMLFileEnd(Writer, "actionfile");
}

// A file selection in the document is loaded as well but dropped on return. The action starts as
// null and is returned as LoadActionFile leaves it.
std::unique_ptr<TTarvexAction> TTarvexAction::LoadFromStream(TStream& Stream, std::u16string_view FileName) {
  std::unique_ptr<TTarvexFileSelection> Selection;
  std::unique_ptr<TTarvexAction> Action;
  LoadActionFile(std::u16string(FileName), &Stream, Selection, Action);
  return Action;
}

void TTarvexAction::SaveToFile(const std::u16string& FileName) const {
  plat::SafeFileWriter Writer(FileName);
  SaveToStream(Writer);
  // Commit comes only after the whole document has been written; an exception in SaveToStream
  // skips it.
  Writer.Commit();
}

std::unique_ptr<TTarvexAction> TTarvexAction::LoadFromFile(const std::u16string& FileName) {
  // The stream lives only for this call, so loading must be finished before the method returns.
  TFileStream Stream(FileName, TFileStream::fmOpenRead);
  return LoadFromStream(Stream, FileName);
}
