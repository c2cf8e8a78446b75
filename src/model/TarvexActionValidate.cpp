// Validation of an action before it runs: the rules in the order they are checked, and their messages.
//
// Every message is an HTML fragment whose links name controls of the action panel; the assistant panel
// shows them with their links and the command line without tags. The texts are kept exactly as users know
// them, slips of the pen included. Labels come from stored documents and are escaped before they enter a
// message.
#include "model/TarvexAction.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "platform/strings.h"

namespace {

// Raised by rule 2 when an action other than atFind or atMerge has no search text, under the title
// kSearchTextBlank.
constexpr std::u16string_view M0 =
    u"In the <A HREF=\"Action.Main.EditSearchText\">Search box</A>, please enter the text or regular expression that "
    u"Tarvex should search for inside the files. If you do not want to search inside the files, change the <A "
    u"HREF=\"Action.ComboActionType\">Action Type</A> to \"Find files\".";
// Rule 5 also covers atFind and atMerge, which rule 2 lets through without search text. That is
// why this text names a way out for them: a non-list search type with the search text blanked out.
constexpr std::u16string_view M1 =
    u"Please enable one or more steps in the <A HREF=\"Action.Main.ListSearch\">Search List</A>. If you do not want "
    u"to search inside the files, change the <A HREF=\"Action.ComboActionType\">Action Type</A> to \"Find files\" "
    u"and set the <A HREF=\"Action.Main.ComboSearchType\">Search Type</A> to a non-list type and blank out the "
    u"search text.";
// The "%s" is a marker that WithStep replaces with the step name. The other step messages, S2, E2
// and C2, need the marker too, or the user would not learn which term is blank.
constexpr std::u16string_view M2 =
    u"You did not enter any text to search for step %s in the search list.  Either enter a search term in the <A "
    u"HREF=\"Action.Main.EditSearchText\">Search Box</A>, or disable the step in the <A "
    u"HREF=\"Action.Main.ListSearch\">Search List</A>.";
constexpr std::u16string_view D1 =
    u"You selected to delete duplicate matches or to delete second and following matches tracking the matches <a "
    u"href=\"Action.ComboDeleteType\">separately per search term</a>.  You also selected to <a "
    u"href=\"Action.Section.CheckReplaceSections\">delete whole sections</a> and to <a "
    u"href=\"Action.Section.CheckSectionFindAll\">delete only sections matching all search terms</a>.  This "
    u"combination of options is not supported.  Tarvex cannot track duplicates per search term after all search "
    u"terms have matched.To delete only duplicate sections if all search terms can be found in the section, set "
    u"\"<a href=\"Action.ComboDeleteType\">what to delete</a>\" to \"duplicate matches\" or to \"second and "
    u"following matches\".";
constexpr std::u16string_view S1 =
    u"Please enable one or more steps in the <A HREF=\"Action.Section.ListSearch\">sectioning list</A>. If you do "
    u"not want to customize file sectioning, change the <A HREF=\"Action.Section.ComboSectionType\">File "
    u"Sectioning option</A> to \"Do not section files\" or to \"Line by line\".";
constexpr std::u16string_view S2 =
    u"You did not enter any text to search for step %s in the section search list.  Either enter a search term in "
    u"the <A HREF=\"Action.Section.EditReplaceText\">section search box</A>, or disable the step in the <A "
    u"HREF=\"Action.Section.ListSearch\">sectioning list</A>.";
constexpr std::u16string_view S3 =
    u"In the <A HREF=\"Action.Section.EditSearchText\">Section Search box</A>, please enter the text or regular "
    u"expression to use to split each file into sections. If you do not want to customize file sectioning, change "
    u"the <A HREF=\"Action.Section.ComboSectionType\">File Sectioning option</A> to \"Do not section files\" or to "
    u"\"Line by line\".";
constexpr std::u16string_view E1 =
    u"Please enable one or more steps in the <A HREF=\"Action.Extra.ListSearch\">extra processing list</A>. If you "
    u"do not want to perform an extra search-and-replace, clear the <A "
    u"HREF=\"Action.Extra.CheckExtraProcessing\">Extra Processing checkbox</A>.";
constexpr std::u16string_view E2 =
    u"You did not enter any text to search for step %s in the extra processing list.  Either enter a search term in "
    u"the <A HREF=\"Action.Extra.EditSearchText\">extra processing search box</A>, or disable the step in the <A "
    u"HREF=\"Action.Extra.ListSearch\">extra processing list</A>.";
constexpr std::u16string_view E3 =
    u"In the <A HREF=\"Action.Extra.EditSearchText\">Extra Processing Search box</A>, please enter the text or "
    u"regular expression to use for the search-and-replace on the replacement text or collect text of the main "
    u"action. If you do not want to perform an extra search-and-replace, clear the <A "
    u"HREF=\"Action.Extra.CheckExtraProcessing\">Extra Processing checkbox</A>.";
constexpr std::u16string_view C1 =
    u"Please enable one or more steps in the <A HREF=\"Action.Context.ListSearch\">context list</A>. If you do not "
    u"want to use search terms to find the context, change the <A HREF=\"Action.Context.ComboContextType\">context "
    u"type</A> to \"no context\", \"use lines as context\", or \"fixed-length records\".";
constexpr std::u16string_view C2 =
    u"You did not enter any text to search for step %s in the context search list.  Either enter a search term in "
    u"the <A HREF=\"Action.Context.EditSearchText\">context search box</A>, or disable the step in the <A "
    u"HREF=\"Action.Context.ListSearch\">context list</A>.";
constexpr std::u16string_view C3 =
    u"In the <A HREF=\"Action.Context.EditSearchText\">context Search box</A>, please enter the text or regular "
    u"expression to find blocks of context in each file. If you do not want to use a search term to find the "
    u"context, change the <A HREF=\"Action.Context.ComboContextType\">context type</A> to \"no context\", \"use "
    u"lines as context\", or \"fixed-length records\".";
// Used for search-and-replace pairs: by extra processing, and by the main part for action types
// other than atCollect and atSplit.
constexpr std::u16string_view P1 =
    u"To use a delimited list of search-and-replace pairs, please specify a delimiter to separate the parts with the "
    u"search term and the replacement text of a search-and-replace pair.";
// Used for pairs whose second half is collected: by the main part when the action is atCollect,
// and by the sectioning and context parts.
constexpr std::u16string_view P2 =
    u"To use a delimited list of search-and-collect pairs, please specify a delimiter to separate the parts with the "
    u"search term and the text to be collected of a search-and-collect pair.";
// Used only by rule 6 for atSplit, where the second half of each pair is the path of a target file
// rather than a replacement text.
constexpr std::u16string_view P3 =
    u"To use a delimited list of search term and target file pairs, please specify a delimiter to separate the "
    u"parts with the search term and the path to the target file.";
constexpr std::u16string_view T0 =
    u"You chose for a <a href=\"Action.ComboActionType\">merge files</a> action to <a "
    u"href=\"Action.ComboTargetType\">merge files based on search matches</a>.  This requires you to type in the <a "
    u"href=\"Action.Main.EditReplace\">path to the target file</a> to be based on the search match, as you would "
    u"type in a replacement text for a search-and-replace action.";
constexpr std::u16string_view X0 =
    u"You have set the <a href=\"Action.Context.ComboContextType\">context type</a> to use the file sections as "
    u"context.  You also <a href=\"Action.Section.ComboSectionType\">disabled file sectioning</a>.<br><br>Either "
    u"choose a different <a href=\"Action.Context.ComboContextType\">context type</a>, or <a "
    u"href=\"Action.Section.ComboSectionType\">turn on file sectioning</a>.  If you do not want any context or file "
    u"sectioning, simply set the context type to \"none\".";
// The opening shared by the three failures of the overlapping-replacements rule. It is never shown
// alone: O1, O2 or O3 is appended directly, so its closing line breaks serve as the separator.
constexpr std::u16string_view O0 =
    u"You have configured a Tarvex action that <a href=\"Action.Section.ComboSectionType\">splits a file into "
    u"sections</a>, and then performs a <a href=\"Action.ComboActionType\">search-and-replace</a> making <a "
    u"href=\"Action.Main.ComboSearchType\">multiple replacements</a> with <a "
    u"href=\"Action.Main.CheckConcurrent\">replacements allowed to overlap</a>.  For such actions, Tarvex can only "
    u"display the sections each replacement was made in as context.  No other context type or extra context is "
    u"supported.<br><br>";
constexpr std::u16string_view O1 =
    u"Please set the <a href=\"Action.Context.ComboContextType\">context type</a> to either \"no context\" or to "
    u"\"use sections as contex\".";
constexpr std::u16string_view O2 =
    u"Please turn off the option <a href=\"Action.Context.CheckExtraWholeLines\">expand to whole lines</a>.";
constexpr std::u16string_view O3 =
    u"Please set both <a href=\"Action.Context.EditExtraBefore\">extra context before</a> and <a "
    u"href=\"Action.Context.EditExtraAfter\">extra context after</a> to zero.";
// The closing sentence of each target location message, appended by LocationMessage. B0 plays the
// same part for backup locations.
constexpr std::u16string_view L0 = u"Or select another <A HREF=\"Action.ComboTargetType\">target type</A>.";
constexpr std::u16string_view L1 =
    u"In the <A HREF=\"Action.ComboTargetLocation\">Target File Location</A> field, please specify the full path to "
    u"the folder into which the target files should be created.";
constexpr std::u16string_view L2 =
    u"In the <A HREF=\"Action.ComboTargetLocation\">Target File Location</A> field, please specify the full path to "
    u"the archive into which the target files should be created.";
constexpr std::u16string_view L3 =
    u"In the <A HREF=\"Action.ComboTargetLocation\">Target File Location</A> field, please specify the full path to "
    u"each target file using path placeholders.";
constexpr std::u16string_view L4 =
    u"In the <A HREF=\"Action.ComboTargetLocation\">Target File Location</A> field, please specify the full path to "
    u"the file into which the results should be saved.";
// Inserted between the main sentence and the closing one for archive locations only, both for
// targets and for backups.
constexpr std::u16string_view A0 =
    u"The archive file's extension should indicate one of the archive formats that Tarvex can write to.  You can "
    u"configure these extensions on the Archive Formats tab in the Preferences.";
constexpr std::u16string_view B0 =
    u"Or select another <A HREF=\"Action.ComboBackupDest\">backup file destination type</A>.";
constexpr std::u16string_view B1 =
    u"In the <A HREF=\"Action.ComboBackupLocation\">Backup File Location</A> field, please specify the full path to "
    u"the folder into which the backup files should be created.";
constexpr std::u16string_view B2 =
    u"In the <A HREF=\"Action.ComboBackupLocation\">Backup File Location</A> field, please specify the full path to "
    u"the archive into which the backup files should be created.";
constexpr std::u16string_view B3 =
    u"In the <A HREF=\"Action.ComboBackupLocation\">Backup File Location</A> field, please specify the full path to "
    u"the full path to each backup file using path placeholders.";
// The fallback of the backup text choice in Validate. It asks for a folder name, not a full path,
// so this location is only tested for being blank.
constexpr std::u16string_view B4 =
    u"In the <A HREF=\"Action.ComboBackupLocation\">Backup File Location</A> field, please specify the name of the "
    u"subfolder that should be created in each folder to store that folder's backup files.";
constexpr std::u16string_view K0 =
    u"Binary searches cannot be mixed with text or regular expression searches.  The <A "
    u"HREF=\"Action.ComboSearchType\">main action</A>, <A HREF=\"Action.ComboExtraSearchType\">extra "
    u"processing</A> and <A HREF=\"Action.ComboSectionSearchType\">sectioning</A> must either all three use "
    u"literal text or regular expressions (any combination), or they must all three use binary data.";
constexpr std::u16string_view N0 =
    u"The <a href=\"Action.ComboTargetOrder\">Order of Collected Items</a> option cannot be set to \"increasing "
    u"totals\" or \"decreasing totals\" for a <a href=\"Action.ComboActionType>Find Files action</a>.  This action "
    u"type does not check how many matches each file has.  It only checks whether a file can be matched at all.";
// Replace and delete actions write into the searched files or into copies of them; any other target type
// has no defined meaning for them and is refused.
constexpr std::u16string_view R0 =
    u"A <a href=\"Action.ComboActionType\">search-and-replace or delete</a> action can only modify the searched "
    u"files themselves or copies of them.  Please set the <a href=\"Action.ComboTargetType\">target type</a> to "
    u"modify the files, to copy the modified files, or to copy all files.";

// The title shared by rules 2 and 5, so the three failures about the main search terms differ only
// in their messages.
constexpr std::u16string_view kSearchTextBlank = u"Search text cannot be blank";
constexpr std::u16string_view kPairDelimiterBlank = u"Search pair delimiter cannot be blank";
constexpr std::u16string_view kTwoSpaces = u"  ";

// Ends a failed rule by throwing, so the checks after a call can rely on the rule having held.
// CheckValid turns the exception back into a title and a message.
[[noreturn]] void Fail(std::u16string_view Title, std::u16string Message) {
  throw ETarvexValidate(std::u16string(Title), std::move(Message));
}

// The step name of a term: its label in double quotes, or "#" and its index from 0.
std::u16string StepName(const std::u16string& Label, int32_t Index) {
  // Only the label is escaped, and the surrounding quotes are added afterwards, so they stay plain
  // characters. An unlabelled first term is called "#0".
  if (!Label.empty()) return u"\"" + EscapeHTMLText(Label) + u"\"";
  return u"#" + plat::Utf8ToUtf16(std::to_string(Index));
}

// Replaces only the first marker and does not scan the inserted text again, so a label that itself
// contains "%s" appears unchanged. A message without the marker comes back as it was.
std::u16string WithStep(std::u16string_view Message, const std::u16string& Step) {
  std::u16string Text(Message);
  const size_t At = Text.find(u"%s");
  if (At != std::u16string::npos) Text.replace(At, 2, Step);
  return Text;
}

// True when at least one list term is switched on, whether or not that term has any text. An empty
// list gives false. Call it for list types only, because single and delimited parts do not keep
// their terms in these arrays.
bool HasEnabledTerm(const TTarvexActionPart& Part) {
  // Hex lists keep their flags and terms in the byte arrays, while the other list types use the
  // text arrays. The flags and the count must come from the same pair.
  const auto& Enabled = Part.SearchType == stHexList ? Part.BytesEnabled : Part.TextEnabled;
  const size_t Count = Part.SearchType == stHexList ? Part.SearchBytesList.size() : Part.SearchTexts.size();
  // Stops at the shorter of the two arrays. A term without a flag counts as disabled, and a
  // surplus flag without a term is ignored: with flags off, off, on and only two terms, the result
  // is false.
  for (size_t I = 0; I < Count && I < Enabled.size(); ++I)
    if (Enabled[I]) return true;
  return false;
}

// Throws the list form of the validation error, which also carries the term index and the number
// of the list, so that the failing step can be located. Index must not be negative, as it is
// converted to size_t for the label lookup.
[[noreturn]] void FailBlankTerm(const TTarvexActionPart& Part, std::u16string_view Title, TActionPartIndex List,
                                std::u16string_view StepMessage, int32_t Index) {
  const auto& Labels = Part.SearchType == stHexList ? Part.BytesLabels : Part.TextLabels;
  // The labels may be fewer than the terms. A missing label is treated like an empty one, and
  // StepName then falls back on the index.
  const std::u16string Label = size_t(Index) < Labels.size() ? Labels[Index] : std::u16string();
  throw ETarvexValidateList(std::u16string(Title), Index, List, WithStep(StepMessage, StepName(Label, Index)));
}

// The texts that CheckPartTerms needs for one part. The initializers in Validate are positional
// and five of the fields have the same type, so swapped texts would still compile. The views own
// nothing; they point to string literals, which live as long as the program.
struct TPartMessages {
  // The number passed on with a blank-term error: 1 for sectioning, 2 for the main part, 3 for
  // extra processing and 4 for context. The main part does not use this struct and passes its 2
  // directly.
  TActionPartIndex List;
  std::u16string_view Title, Enable, Step, Box, Pair;
};

// Applies the term rules of a sub-part and throws at the first one broken. Call it only when the
// part is in use, since a part that is switched off may well hold blank terms.
void CheckPartTerms(const TTarvexActionPart& Part, const TPartMessages& M) {
  if (IsListSearchType(Part.SearchType)) {
    // A negative result means that no blank term was found, and the list then still has to show
    // that at least one of its terms is enabled.
    const int32_t Blank = Part.LastBlankTerm();
    if (Blank >= 0) FailBlankTerm(Part, M.Title, M.List, M.Step, Blank);
    if (!HasEnabledTerm(Part)) Fail(M.Title, std::u16string(M.Enable));
  } else if (!Part.HasSearchText()) {
    Fail(M.Title, std::u16string(M.Box));
  }
  if (IsDelimitedSearchType(Part.SearchType) && Part.ReplaceDelimiter.empty())
    Fail(kPairDelimiterBlank, std::u16string(M.Pair));
}

// Trims every character up to and including U+0020, so tabs, line breaks and other control
// characters go as well, while a no-break space stays. For a string of blanks only, the first loop
// takes B up to E and the result is empty.
std::u16string TrimBlanks(std::u16string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && S[B] <= u' ') ++B;
  while (E > B && S[E - 1] <= u' ') --E;
  return std::u16string(S.substr(B, E - B));
}

// The folder a location would be made in exists: the location is an absolute path and the first of its
// ancestors that exists is a folder.
bool LocationPlaceExists(const std::u16string& Location) {
  // The leading slash is what makes the loop below end. Without any slash, rfind would return
  // npos, substr would return the whole path again, and a path that does not exist would be tested
  // forever.
  if (!plat::IsAbsolutePath(Location) || Location[0] != u'/') return false;
  // Trailing slashes have to go before the first step upwards. For "/data/out/" the last slash
  // would otherwise cut off nothing but itself, and the search would begin at "/data/out" instead
  // of its parent "/data".
  std::u16string Path = Location;
  while (Path.size() > 1 && Path.back() == u'/') Path.pop_back();
  // Each round goes up one level before it tests, so the location itself may be missing. For
  // "/data/new/out.zip" it tests "/data/new", then "/data" if that is missing, then "/".
  for (;;) {
    const size_t Slash = Path.rfind(u'/');
    // A slash at position 0 means that the parent is the root. Taking substr with length 0 would
    // give an empty path instead of "/".
    Path = Slash == 0 ? std::u16string(u"/") : Path.substr(0, Slash);
    plat::TFileStatus Status;
    // The first ancestor that exists decides. If it is a file, the answer is false, because no
    // folder can be made beneath it.
    if (plat::GetFileStatus(Path, Status)) return plat::FolderExists(Path);
    if (Path == u"/") return false;
  }
}

// The archive formats accepted as a place to write target or backup files. Any other value, afNone
// included, makes CheckLocation refuse the archive.
bool IsUpdatableArchiveFormat(TArchiveFormat Format) {
  return Format == afZipArchive || Format == af7z || Format == afTar || Format == afTarGZ || Format == afTarBZ2;
}

// Looks up the format in the search preferences, passing both the whole location and the part
// after its last slash, such as "b.zip" for "/a/b.zip".
TArchiveFormat ArchiveFormatOfLocation(const std::u16string& Location) {
  const size_t Slash = Location.rfind(u'/');
  const std::u16string Name = Slash == std::u16string::npos ? Location : Location.substr(Slash + 1);
  // Without loaded preferences no format can be looked up. The result afNone then makes an archive
  // location count as invalid.
  if (!HasSearchPrefs()) return afNone;
  return SearchPrefs().ArchiveFormatOf(Location, Name);
}

// The message of a target or backup location: what to enter, for archives the extension note, then the way
// out; two spaces between the sentences.
std::u16string LocationMessage(std::u16string_view Text, bool Archive, std::u16string_view Tail) {
  // For an archive target this yields L2, A0 and L0 in that order; for a folder target, L1 and L0.
  std::u16string Message(Text);
  if (Archive) Message += std::u16string(kTwoSpaces) + std::u16string(A0);
  return Message + std::u16string(kTwoSpaces) + std::u16string(Tail);
}

// A location, blanks trimmed, must not be empty; when CheckPlace, its folder must exist, and for archives its
// format must be one that can be updated.
void CheckLocation(std::u16string_view Location, std::u16string_view RequiredTitle, std::u16string_view InvalidTitle,
                   const std::u16string& Message, bool CheckPlace, bool Archive) {
  // Trimming affects this check only. The location stored in the action keeps its blanks.
  const std::u16string Trimmed = TrimBlanks(Location);
  if (Trimmed.empty()) Fail(RequiredTitle, Message);
  // The same message serves both failures and only the title tells them apart. The archive format
  // is looked up last, once the place is known to exist.
  if (CheckPlace &&
      (!LocationPlaceExists(Trimmed) || (Archive && !IsUpdatableArchiveFormat(ArchiveFormatOfLocation(Trimmed)))))
    Fail(InvalidTitle, Message);
}

}  // namespace

// Works in one pass over the source, so the ampersands it writes are not escaped again. Text that
// is already escaped does get escaped a second time, so call it once, on raw text.
std::u16string EscapeHTMLText(std::u16string_view Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  for (char16_t C : Text) {
    switch (C) {
      case u'&': Out += u"&amp;"; break;
      case u'<': Out += u"&lt;"; break;
      case u'>': Out += u"&gt;"; break;
      case u'"': Out += u"&quot;"; break;
      default: Out += C;
    }
  }
  return Out;
}

// Throws at the first broken rule, so the user sees one problem at a time and the order of the
// rules decides which. It can change the action: labels copied into blank terms stay there even
// when a later rule fails.
void TTarvexAction::Validate() {
  // 1. Blank list terms take their labels.
  FillBlankTermsFromLabels();
  // 2. Something to search for.
  if (ActionType != atFind && ActionType != atMerge && !HasSearchText()) Fail(kSearchTextBlank, std::u16string(M0));
  // 3. Duplicates per term cannot be tracked once all terms must match in a section.
  if (ActionType == atDelete && (DeleteType == dtDuplicateTerm || DeleteType == dtSecondTerm) && Sectioning.FindAll &&
      IsMultiTerm() && IsSectioning())
    Fail(u"Cannot track duplicates per search term", std::u16string(D1));
  // 4. Sectioning terms.
  const bool SectionTerms = ActionType != atFindName && ActionType != atRename && Sectioning.UsesTerms();
  // The condition is kept in SectionTerms because rule 12 must ignore the search type of a
  // sectioning part whose terms are not used.
  if (SectionTerms) CheckPartTerms(Sectioning, {1, u"Section search text cannot be blank", S1, S2, S3, P2});
  // 5. Main list terms.
  if (IsListSearchType(SearchType)) {
    // Needed besides rule 2, which skips atFind and atMerge: those actions may go without search
    // text, but not with a list in which no step is enabled.
    if (!HasEnabledTerm(*this)) Fail(kSearchTextBlank, std::u16string(M1));
    // Runs after the labels were filled in, so what is still blank here is an enabled term that
    // had no label to take.
    const int32_t Blank = LastBlankTerm();
    if (Blank >= 0) FailBlankTerm(*this, kSearchTextBlank, 2, M2, Blank);
  }
  // 6. The delimiter between a term and its replacement.
  if (HasReplacement() && !UsesCommonReplacement() && IsDelimitedSearchType(SearchType) && ReplaceDelimiter.empty() &&
      HasSearchText())
    Fail(kPairDelimiterBlank, std::u16string(ActionType == atCollect ? P2 : ActionType == atSplit ? P3 : P1));
  // 7. A merge into files named by the matches needs that name.
  if (ActionType == atMerge && HasReplacement() && HasSearchText() && IsMultiTerm() &&
      (IsBinary() ? ReplaceBytes.empty() : ReplaceText.empty()))
    Fail(u"No target file specified", std::u16string(T0));
  // 8. Extra processing terms.
  const bool Extra = ExtraProcessingApplies();
  // Extra processing is a search-and-replace whatever the main action does, hence P1 as its pair
  // message. The flag Extra is used again by rule 12.
  if (Extra) CheckPartTerms(ExtraProcessing, {3, u"Extra processing search text cannot be blank", E1, E2, E3, P1});
  // 9. Context.
  const bool ContextOn = ContextApplies();
  if (ContextOn) {
    if (Context.ContextType == ctSection && !IsSectioning()) Fail(u"No sections for context", std::u16string(X0));
    // With Concurrent off, the terms are not searched together and their matches may overlap. When
    // such a search runs inside sections, the context can be no more than the section itself.
    if (IsSectioning() && IsMultiTerm() && !Concurrent) {
      constexpr std::u16string_view Title = u"Overlapping replacements in sections allow only sections as context";
      // When every section is a line, using lines as context amounts to using sections as context,
      // so ctLine is accepted for these two section types and refused for the others.
      const bool LineSections = Sectioning.SectionType == sctLine || Sectioning.SectionType == sctLineBreaks;
      if (Context.ContextType == ctNone || Context.ContextType == ctSection ||
          (Context.ContextType == ctLine && LineSections)) {
        // An accepted context type must not be widened either. With sctLine sections, ctLine
        // context and ExtraBefore at 2, the first test passes and the second one fails with O0
        // followed by O3.
        if (Context.Extra == ceLines) Fail(Title, std::u16string(O0) + std::u16string(O2));
        if (Context.ExtraBefore > 0 || Context.ExtraAfter > 0) Fail(Title, std::u16string(O0) + std::u16string(O3));
      } else {
        // Reached by the remaining context types, such as ctSearch, or ctLine when the sections
        // are not lines.
        Fail(Title, std::u16string(O0) + std::u16string(O1));
      }
    }
    if (Context.UsesTerms()) CheckPartTerms(Context, {4, u"Context search text cannot be blank", C1, C2, C3, P2});
  }
  // Replace and delete actions write only into the files or their copies.
  if ((ActionType == atReplace || ActionType == atDelete) && TargetType != ttSame && TargetType != ttCopyModified &&
      TargetType != ttCopyAll)
    Fail(u"Target type not supported", std::u16string(R0));
  // 10. Target location.
  const TTargetLocationType TargetKind = TargetLocationType();
  // The range test relies on the order in which the action types are declared. A type added
  // between atSearch and atMerge comes under this rule, and one moved outside escapes it.
  if (ActionType >= atSearch && ActionType <= atMerge && TargetKind != tltNone) {
    // The last branch takes whatever kind is left, so a new location type would get the text about
    // a single results file unless it is given its own branch here.
    const std::u16string_view Text = TargetKind == tltFolder         ? L1
                                     : TargetKind == tltArchive      ? L2
                                     : TargetKind == tltPlaceholders ? L3
                                                                     : L4;
    // A location with placeholders is only tested for being blank, because its folders are not
    // known until the placeholders are filled in.
    CheckLocation(TargetLocation, u"Target file location required", u"Target file location invalid",
                  LocationMessage(Text, TargetKind == tltArchive, L0), TargetKind != tltPlaceholders,
                  TargetKind == tltArchive);
  }
  // 11. Backup location.
  const TBackupLocationType BackupKind = BackupLocationType();
  if (ModifiesFiles() && BackupKind != bltNone) {
    const std::u16string_view Text = BackupKind == bltFolder         ? B1
                                     : BackupKind == bltArchive      ? B2
                                     : BackupKind == bltPlaceholders ? B3
                                                                     : B4;
    // Only folders and archives have their place checked. A subfolder name is not an absolute
    // path, so LocationPlaceExists would refuse it every time.
    CheckLocation(BackupLocation, u"Backup file location required", u"Backup file location invalid",
                  LocationMessage(Text, BackupKind == bltArchive, B0),
                  BackupKind == bltFolder || BackupKind == bltArchive, BackupKind == bltArchive);
  }
  // 12. Text and binary parts do not mix.
  const bool Binary = IsBinary();
  // Each part in use is compared with the main part, so a leftover hex type in an unused part does
  // no harm. A regex main part with literal extra processing passes, as neither is binary; a hex
  // main part with literal sectioning fails.
  if ((Extra && ExtraProcessing.IsBinary() != Binary) || (SectionTerms && Sectioning.IsBinary() != Binary) ||
      (ContextOn && Context.UsesTerms() && Context.IsBinary() != Binary))
    Fail(u"Cannot mix text and binary", std::u16string(K0));
  // 13. File lists cannot be ordered by match counts.
  if ((ActionType == atFind || ActionType == atFindName || ActionType == atMerge) && TargetType == ttSingle &&
      (TargetOrder == toTotalInc || TargetOrder == toTotalDec))
    Fail(u"Cannot order files by number of matches", std::u16string(N0));
}

// Runs Validate and reports the outcome as a result instead of an exception. Title and Message are
// written only on failure, and other kinds of exception pass through to the caller. Like Validate,
// it may fill blank terms from their labels.
bool TTarvexAction::CheckValid(std::u16string& Title, std::u16string& Message, int32_t* TermIndex) {
  // Set before the checks, so -1 stands for success as well as for a failure that concerns no
  // particular term. The pointer may be null.
  if (TermIndex) *TermIndex = -1;
  try {
    Validate();
    return true;
  } catch (const ETarvexValidateList& e) {
    // The list error is handled ahead of the plain one because only this handler passes the term
    // index on.
    if (TermIndex) *TermIndex = e.TermIndex;
    Title = e.Title;
    Message = e.Message();
  } catch (const ETarvexValidate& e) {
    Title = e.Title;
    Message = e.Message();
  }
  return false;
}
