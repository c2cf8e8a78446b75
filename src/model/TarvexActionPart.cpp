// Action parts: defaults, copying, the conversions between the single, list and delimited forms of terms,
// the capturing-group list, and the XML form of a part (attributes, term elements, the sub-part element
// readers and the stand-alone "actionpart" document).
#include "model/TarvexActionPart.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/strings.h"
#include "primitives/VQRegexGroupList.h"
#include "text/VQEditDataFormats.h"
#include "text/VQMultiByteStrings.h"
#include "text/VQSingleByteTables.h"

// The encoding is chosen by AnsiDataFormat: a multi-byte format goes through
// EncodeMultiByteString, a format with a single-byte table is mapped unit by unit, and otherwise
// units below 0x100 are narrowed as they are and the rest become '?'. Outside the multi-byte case
// the result has exactly one byte per UTF-16 unit, so a surrogate pair yields two bytes.
std::string TextToAnsiBytes(std::u16string_view Text) {
  const int Format = AnsiDataFormat;
  if (IsMultiByteDataFormat(Format)) return EncodeMultiByteString(AnsiDataFormat, Text);
  std::string Bytes;
  Bytes.reserve(Text.size());
  if (HasSingleByteTable(Format)) {
    const int Slot = kSingleByteSlots[Format];
    for (char16_t C : Text) Bytes.push_back(static_cast<char>(EncodeThroughSlot(Slot, C)));
  } else {
    for (char16_t C : Text) Bytes.push_back(C < 0x100 ? static_cast<char>(C) : '?');
  }
  return Bytes;
}

int32_t ValueAsInteger(const TTarvexXMLReader& Reader) {
  std::u16string Token;
  Reader.ValueAsToken(Token);
  size_t I = 0;
  bool Negative = false;
  if (I < Token.size() && (Token[I] == u'-' || Token[I] == u'+')) Negative = Token[I++] == u'-';
  int64_t Value = 0;
  bool Any = false;
  for (; I < Token.size() && Token[I] >= u'0' && Token[I] <= u'9'; ++I) {
    Value = Value * 10 + (Token[I] - u'0');
    Any = true;
    // Leaving the loop once the magnitude exceeds 2147483648 keeps a long run of digits from
    // overflowing int64_t. The value is then already above both limits tested below, so the token
    // is still rejected.
    if (Value > int64_t(INT32_MAX) + 1) break;
  }
  if (!Any || I != Token.size() || Value > int64_t(INT32_MAX) + (Negative ? 1 : 0))
    throw Exception(u"'" + Token + u"' is not a valid integer value");
  // The sign is applied in 64 bits because 2147483648, the magnitude of the lowest int32_t, has no
  // positive int32_t form.
  return static_cast<int32_t>(Negative ? -Value : Value);
}

namespace {

template <class T>
void SizeTo(std::vector<T>& List, size_t Count) {
  List.resize(Count);
}

// Reads one term element of a list ("searchtext"/"searchbytes"): its "label" and "enabled" attributes,
// then the content. For non-list parts the attributes are accepted and ignored.
void ReadTermAttributes(TTarvexXMLReader& Reader, std::u16string_view Type, std::u16string* Label, bool* Enabled) {
  // An absent attribute leaves the caller's variable as it was, so callers preset an empty label
  // and an enabled flag of true. Returning false reports a name that a term does not know.
  ReadXMLAttributes(Reader, Type, [&](TVQXMLReader& R) {
    if (R.Name == u"label") {
      if (Label) *Label = R.Value;
    } else if (R.Name == u"enabled") {
      const bool Value = R.ValueAsBoolean();
      if (Enabled) *Enabled = Value;
    } else {
      return false;
    }
    return true;
  });
}

// The one shared group lister, made on first use.
TRegexParserGroupList& GroupLister() {
  // Callers hold GroupListerLock while they use the returned object. The static makes its
  // construction thread-safe, but not the calls made on it afterwards.
  static TRegexParserGroupList Lister;
  return Lister;
}
// Guards the shared lister; CollectGroupNames keeps it locked over all terms of a part, so two
// threads cannot use the lister at once.
std::mutex GroupListerLock;

}  // namespace

// --- Base part -----------------------------------------------------------------------------------------------

void TTarvexActionPart::Reset() {
  SearchType = stRegex;
  Concurrent = true;
  CaseSensitive = CaseAdaptive = WholeWords = DotAll = false;
  // An empty search delimiter is read as kDefaultSearchDelimiter wherever terms are split, joined
  // or listed. An empty replace delimiter means something else to SplitDelimited, namely that
  // items carry no replacement, so that field gets an explicit default here.
  PrefixDelimiter.clear();
  SearchDelimiter.clear();
  ReplaceDelimiter = kDefaultReplaceDelimiter;
  SearchText.clear();
  ReplaceText.clear();
  SearchBytes.clear();
  ReplaceBytes.clear();
  TextEnabled.clear();
  BytesEnabled.clear();
  TextLabels.clear();
  BytesLabels.clear();
  SearchTexts.clear();
  ReplaceTexts.clear();
  SearchBytesList.clear();
  ReplaceBytesList.clear();
  Formula.clear();
  Formulas.clear();
}

// Copies the fields common to all kinds of part and nothing else; the Assign of a derived part
// calls this and then adds its own settings. A field added to the base class has to be added here
// and in Reset as well.
void TTarvexActionPart::AssignPart(const TTarvexActionPart& Source) {
  if (&Source == this) return;
  SearchType = Source.SearchType;
  Concurrent = Source.Concurrent;
  CaseSensitive = Source.CaseSensitive;
  CaseAdaptive = Source.CaseAdaptive;
  WholeWords = Source.WholeWords;
  DotAll = Source.DotAll;
  PrefixDelimiter = Source.PrefixDelimiter;
  SearchDelimiter = Source.SearchDelimiter;
  ReplaceDelimiter = Source.ReplaceDelimiter;
  SearchText = Source.SearchText;
  ReplaceText = Source.ReplaceText;
  SearchBytes = Source.SearchBytes;
  ReplaceBytes = Source.ReplaceBytes;
  TextEnabled = Source.TextEnabled;
  BytesEnabled = Source.BytesEnabled;
  TextLabels = Source.TextLabels;
  BytesLabels = Source.BytesLabels;
  SearchTexts = Source.SearchTexts;
  ReplaceTexts = Source.ReplaceTexts;
  SearchBytesList = Source.SearchBytesList;
  ReplaceBytesList = Source.ReplaceBytesList;
  // The test asks about the receiving part, not the source. A source without replacements may
  // bring three search terms and no replacement texts, in which case a receiver that replaces term
  // by term gets three blank ones and can index both lists alike.
  if (HasReplacement() && !UsesCommonReplacement()) {
    ReplaceTexts.resize(SearchTexts.size());
    ReplaceBytesList.resize(SearchBytesList.size());
  }
  Formula = Source.Formula;
  Formulas = Source.Formulas;
}

void TTarvexActionPart::Assign(const TTarvexActionPart& Source) { AssignPart(Source); }

// Only the field that the current SearchType works with is looked at, so text left over in another
// form does not count. In a list one non-empty term is enough, even if that term is disabled.
bool TTarvexActionPart::HasSearchText() const {
  switch (SearchType) {
    case stLiteralList:
    case stRegexList:
    case stRegexFreeList:
      return std::any_of(SearchTexts.begin(), SearchTexts.end(), [](const auto& S) { return !S.empty(); });
    case stHex:
    case stHexDelimited: return !SearchBytes.empty();
    case stHexList:
      return std::any_of(SearchBytesList.begin(), SearchBytesList.end(), [](const auto& S) { return !S.empty(); });
    default: return !SearchText.empty();
  }
}

// Searches backwards for an enabled but empty term and returns its index. For the terms "a", "",
// "b", "" with the last one disabled the answer is 1. The result is -1 when there is no such term
// or the type is not a list; a term without an enabled flag counts as disabled here.
int32_t TTarvexActionPart::LastBlankTerm() const {
  if (SearchType == stHexList) {
    // The decrement sits in the condition because the index is unsigned: the body sees Size-1 down
    // to 0, and an empty list never enters it.
    for (size_t I = SearchBytesList.size(); I-- > 0;)
      if (I < BytesEnabled.size() && BytesEnabled[I] && SearchBytesList[I].empty()) return int32_t(I);
  } else if (IsListSearchType(SearchType)) {
    for (size_t I = SearchTexts.size(); I-- > 0;)
      if (I < TextEnabled.size() && TextEnabled[I] && SearchTexts[I].empty()) return int32_t(I);
  }
  return -1;
}

// A blank term takes its label as its literal content, encoded to bytes for a hexadecimal list.
// Disabled terms are filled too, terms that have content keep it, and a term whose label is also
// blank stays blank.
void TTarvexActionPart::FillBlankTermsFromLabels() {
  if (SearchType == stHexList) {
    for (size_t I = 0; I < SearchBytesList.size() && I < BytesLabels.size(); ++I)
      if (SearchBytesList[I].empty()) SearchBytesList[I] = TextToAnsiBytes(BytesLabels[I]);
  } else if (IsListSearchType(SearchType)) {
    for (size_t I = 0; I < SearchTexts.size() && I < TextLabels.size(); ++I)
      if (SearchTexts[I].empty()) SearchTexts[I] = TextLabels[I];
  }
}

void TTarvexActionPart::NormalizeOptions() {
  // The whole-words flag has meaning only for the types IsLiteralSearchType accepts, so switching
  // to another type drops it.
  if (!IsLiteralSearchType(SearchType)) WholeWords = false;
}

// The search lists set the length: replacement and formula lists that are shorter are padded with
// blanks, longer ones are cut. This is the lenient counterpart of CheckTermCounts, which raises an
// exception on a mismatch.
void TTarvexActionPart::MatchListLengths() {
  ReplaceTexts.resize(SearchTexts.size());
  Formulas.resize(SearchTexts.size());
  ReplaceBytesList.resize(SearchBytesList.size());
}

// Checks that the lists read from a document pair up, text and bytes separately. AllowMissing
// permits replacements to be absent altogether, not to be incomplete: with three terms, no
// replacements become three blanks, while two replacements raise Message either way. Without list
// terms nothing is checked.
void TTarvexActionPart::CheckTermCounts(bool AllowMissing, std::u16string_view Message) {
  if (!SearchTexts.empty()) {
    if (ReplaceTexts.empty() && AllowMissing)
      ReplaceTexts.resize(SearchTexts.size());
    else if (ReplaceTexts.size() != SearchTexts.size())
      throw EVQXMLReader(std::u16string(Message));
    // Formulas are optional as a group: either there are none and blanks are filled in, or there
    // is one for each term. WriteXMLContent meets this by writing a formula element, possibly
    // empty, for all terms as soon as one term has a formula.
    if (!Formulas.empty()) {
      if (Formulas.size() != SearchTexts.size())
        throw EVQXMLReader(
            u"The number of searchtext and sondrixformula elements in TarvexAcionPart must be identical if there are "
            u"any sondrixformula elements at all.");
    } else {
      Formulas.resize(SearchTexts.size());
    }
  }
  if (!SearchBytesList.empty()) {
    if (ReplaceBytesList.empty() && AllowMissing)
      ReplaceBytesList.resize(SearchBytesList.size());
    else if (ReplaceBytesList.size() != SearchBytesList.size())
      throw EVQXMLReader(std::u16string(Message));
  }
}

// --- Converting between forms --------------------------------------------------------------------------------

void TTarvexActionPart::ConvertTerms(TSearchType OldSearchType) {
  // SearchType must already hold the new type when this is called; the old one comes in as the
  // argument. Nothing is converted between text and binary types, since they use different fields.
  // Single and delimited types share the same field, so going from one to the other needs no work
  // either. The form converted from is not cleared.
  if (IsBinarySearchType(OldSearchType) != IsBinarySearchType(SearchType)) return;
  if (IsListSearchType(SearchType)) {
    if (IsSingleSearchType(OldSearchType))
      SingleToList();
    else if (IsDelimitedSearchType(OldSearchType))
      SplitDelimited();
  } else if (IsDelimitedSearchType(SearchType)) {
    if (IsListSearchType(OldSearchType)) JoinToDelimited();
  } else if (IsListSearchType(OldSearchType)) {
    FirstTermToSingle();
  }
}

// Makes a one-term list, enabled and without a label. All parallel lists are replaced together so
// that they stay equally long. When the single field is empty, an existing list is left alone.
void TTarvexActionPart::SingleToList() {
  if (IsBinary()) {
    if (SearchBytes.empty()) return;
    SearchBytesList = {SearchBytes};
    ReplaceBytesList = {ReplaceBytes};
    BytesEnabled = {true};
    BytesLabels = {std::u16string()};
  } else {
    if (SearchText.empty()) return;
    SearchTexts = {SearchText};
    ReplaceTexts = {ReplaceText};
    TextEnabled = {true};
    TextLabels = {std::u16string()};
    Formulas = {Formula};
  }
}

namespace {

// Splits Whole into items at D (CR LF when empty); each item loses its label up to P and is cut at R into
// term and replacement when WithReplace. Works on UTF-16 text and on 8-bit bytes alike.
template <class TString>
void SplitItems(const TString& Whole, const TString& D, const TString& P, const TString& R, bool WithReplace,
                std::vector<TString>& Terms, std::vector<TString>& Replacements) {
  // D must not be empty, as the search would then match at Pos and never advance; the caller puts
  // in the default. With D ",", P "=" and R "->", the text "x=a->b,c" gives the terms "a" and "c"
  // and the replacements "b" and "". Empty items in the middle are kept, so "a,,b" has three
  // terms, but a delimiter at the very end adds none.
  size_t Pos = 0;
  while (Pos < Whole.size()) {
    size_t End = Whole.find(D, Pos);
    if (End == TString::npos) End = Whole.size();
    TString Item = Whole.substr(Pos, End - Pos);
    Pos = End == Whole.size() ? End : End + D.size();
    // The label goes first, so a replacement delimiter inside the label is not mistaken for the
    // one that follows the term. An item without P is kept whole.
    if (!P.empty()) {
      const size_t At = Item.find(P);
      if (At != TString::npos) Item.erase(0, At + P.size());
    }
    if (WithReplace) {
      // Brings the replacements level with the terms collected so far, so that the two values
      // pushed for this item get the same index.
      Replacements.resize(Terms.size());
      TString Replacement;
      // The first R splits the item and later ones belong to the replacement: "a->b->c" becomes
      // the term "a" with the replacement "b->c".
      const size_t At = Item.find(R);
      if (At != TString::npos) {
        Replacement = Item.substr(At + R.size());
        Item.resize(At);
      }
      Replacements.push_back(std::move(Replacement));
    }
    Terms.push_back(std::move(Item));
  }
}

}  // namespace

// Rebuilds the parallel lists from the delimited field, with all terms enabled and unlabelled.
// Label text in front of PrefixDelimiter is dropped rather than moved to the label list. An empty
// field returns early and keeps the lists that are there.
void TTarvexActionPart::SplitDelimited() {
  // An empty replace delimiter has to switch replacement splitting off, because searching for an
  // empty string matches at position 0 and would turn each whole item into a replacement.
  const bool WithReplace = !ReplaceDelimiter.empty() && HasReplacement() && !UsesCommonReplacement();
  const std::u16string D = SearchDelimiter.empty() ? std::u16string(kDefaultSearchDelimiter) : SearchDelimiter;
  if (IsBinary()) {
    if (SearchBytes.empty()) return;
    SearchBytesList.clear();
    BytesEnabled.clear();
    BytesLabels.clear();
    ReplaceBytesList.clear();
    SplitItems<std::string>(SearchBytes, TextToAnsiBytes(D), TextToAnsiBytes(PrefixDelimiter),
                            TextToAnsiBytes(ReplaceDelimiter), WithReplace, SearchBytesList, ReplaceBytesList);
    // SplitItems adds no replacements when WithReplace is false, so blanks are supplied here to
    // keep one entry per term.
    ReplaceBytesList.resize(SearchBytesList.size());
    BytesLabels.assign(SearchBytesList.size(), std::u16string());
    BytesEnabled.assign(SearchBytesList.size(), true);
  } else {
    if (SearchText.empty()) return;
    SearchTexts.clear();
    TextEnabled.clear();
    TextLabels.clear();
    ReplaceTexts.clear();
    SplitItems<std::u16string>(SearchText, D, PrefixDelimiter, ReplaceDelimiter, WithReplace, SearchTexts,
                               ReplaceTexts);
    ReplaceTexts.resize(SearchTexts.size());
    TextLabels.assign(SearchTexts.size(), std::u16string());
    TextEnabled.assign(SearchTexts.size(), true);
    Formulas.assign(SearchTexts.size(), std::u16string());
  }
}

// Only enabled terms are joined; disabled ones are lost from the delimited form. With "," "=" and
// "->" as delimiters, the terms "a" labelled "x", a disabled "b" and "c", with replacements "1",
// "2" and "3", become "x=a->1,c->3".
void TTarvexActionPart::JoinToDelimited() {
  const std::u16string D = SearchDelimiter.empty() ? std::u16string(kDefaultSearchDelimiter) : SearchDelimiter;
  const std::u16string R = ReplaceDelimiter.empty() ? std::u16string(kDefaultReplaceDelimiter) : ReplaceDelimiter;
  const std::u16string P = PrefixDelimiter.empty() ? std::u16string(kDefaultPrefixDelimiter) : PrefixDelimiter;
  const bool WithReplace = HasReplacement() && !UsesCommonReplacement();
  bool First = true;
  const bool Binary = IsBinary();
  const size_t Count = Binary ? SearchBytesList.size() : SearchTexts.size();
  for (size_t I = 0; I < Count; ++I) {
    const bool Enabled =
        Binary ? (I < BytesEnabled.size() && BytesEnabled[I]) : (I < TextEnabled.size() && TextEnabled[I]);
    if (!Enabled) continue;
    const std::u16string Label =
        Binary ? (I < BytesLabels.size() ? BytesLabels[I] : u"") : (I < TextLabels.size() ? TextLabels[I] : u"");
    if (Binary) {
      // The old content is cleared at the first enabled term rather than before the loop, so a
      // list with nothing enabled leaves the delimited field and the formula as they were. From
      // the second enabled term on, a delimiter goes in front instead.
      if (First)
        SearchBytes.clear(), Formula.clear();
      else
        SearchBytes += TextToAnsiBytes(D);
      if (!Label.empty()) SearchBytes += TextToAnsiBytes(Label) + TextToAnsiBytes(P);
      SearchBytes += SearchBytesList[I];
      if (WithReplace) SearchBytes += TextToAnsiBytes(R) + (I < ReplaceBytesList.size() ? ReplaceBytesList[I] : "");
    } else {
      if (First)
        SearchText.clear(), Formula.clear();
      else
        SearchText += D;
      if (!Label.empty()) SearchText += Label + P;
      SearchText += SearchTexts[I];
      if (WithReplace) SearchText += R + (I < ReplaceTexts.size() ? ReplaceTexts[I] : u"");
    }
    // A default delimiter that was actually used is stored, because SplitDelimited takes an empty
    // prefix or replace delimiter to mean that there are no labels or replacements. The search
    // delimiter needs no such step, since an empty one reads as the default there too.
    if (!Label.empty() && PrefixDelimiter.empty()) PrefixDelimiter = P;
    if (WithReplace && ReplaceDelimiter.empty()) ReplaceDelimiter = R;
    First = false;
  }
}

// Takes the first term that is both enabled and non-empty, with its replacement and, for text, its
// formula; the other terms are not carried over. If no term qualifies, the single fields keep
// their values. A common replacement already lives in the single field and must not be overwritten
// by a list entry.
void TTarvexActionPart::FirstTermToSingle() {
  const bool Common = UsesCommonReplacement();
  if (IsBinary()) {
    for (size_t I = 0; I < SearchBytesList.size(); ++I) {
      if (I >= BytesEnabled.size() || !BytesEnabled[I] || SearchBytesList[I].empty()) continue;
      SearchBytes = SearchBytesList[I];
      if (!Common && I < ReplaceBytesList.size()) ReplaceBytes = ReplaceBytesList[I];
      return;
    }
  } else {
    for (size_t I = 0; I < SearchTexts.size(); ++I) {
      if (I >= TextEnabled.size() || !TextEnabled[I] || SearchTexts[I].empty()) continue;
      SearchText = SearchTexts[I];
      if (!Common && I < ReplaceTexts.size()) ReplaceText = ReplaceTexts[I];
      if (I < Formulas.size()) Formula = Formulas[I];
      return;
    }
  }
}

// Appends to List and adds to Count instead of setting it, so a caller can run through several
// parts with the same two variables: a Count of 2 becomes 5 after a part with three groups. Parts
// that are not regular expressions add nothing, and Count may be null. Disabled list terms are
// listed as well.
void TTarvexActionPart::CollectGroupNames(std::vector<std::u16string>& List, int32_t* Count) const {
  if (!IsRegexSearchType(SearchType)) return;
  const bool Free = SearchType == stRegexFree || SearchType == stRegexFreeList;
  // The lock is taken before the shared lister is fetched and is held until the method returns.
  std::lock_guard<std::mutex> Guard(GroupListerLock);
  TRegexParserGroupList& Lister = GroupLister();
  int32_t N = 0;
  int32_t Total = 0;
  switch (SearchType) {
    case stRegex:
    case stRegexFree:
      Lister.ListGroupsInString(N, &List, Free, SearchText);
      Total = N;
      break;
    case stRegexList:
    case stRegexFreeList:
      for (const auto& Term : SearchTexts) {
        Lister.ListGroupsInString(N, &List, Free, Term);
        Total += N;
      }
      break;
    default: {
      // The remaining regular expression types are handled as delimited text. The lister gets the
      // same default search delimiter as SplitDelimited uses, and a replace delimiter only if this
      // part has replacements.
      const std::u16string D = SearchDelimiter.empty() ? std::u16string(kDefaultSearchDelimiter) : SearchDelimiter;
      Lister.ListGroupsInListString(N, &List, false, HasReplacement() ? std::u16string_view(ReplaceDelimiter) : u"", D,
                                    SearchText);
      Total = N;
    }
  }
  if (Count) *Count += Total;
}

// --- XML ------------------------------------------------------------------------------------------------------

bool TTarvexActionPart::ReadXMLAttribute(TTarvexXMLReader& Reader) {
  // False means that the name is unknown to the part. Derived parts test their own names first and
  // hand the rest to this method.
  const std::u16string& N = Reader.Name;
  if (N == u"searchtype")
    SearchType = static_cast<TSearchType>(Reader.ValueAsWord(SearchTypeTable));
  else if (N == u"concurrent")
    Concurrent = Reader.ValueAsBoolean();
  else if (N == u"casesensitive")
    CaseSensitive = Reader.ValueAsBoolean();
  else if (N == u"caseadaptive")
    CaseAdaptive = Reader.ValueAsBoolean();
  else if (N == u"wholewords")
    WholeWords = Reader.ValueAsBoolean();
  else if (N == u"dotall")
    DotAll = Reader.ValueAsBoolean();
  else
    return false;
  return true;
}

bool TTarvexActionPart::ReadXMLChild(TTarvexXMLReader& Reader) {
  // A copy is needed: Reader.Name takes on the attribute names while a term's attributes are read,
  // and N is still compared and passed on as the element name.
  const std::u16string N = Reader.Name;
  // The search type decides whether content is appended to a list or put in the single field, so
  // the attributes must have been read before the first child element.
  const bool List = IsListSearchType(SearchType);
  if (N == u"prefixdelimiter") {
    Reader.ReadTextElement(N, PrefixDelimiter);
  } else if (N == u"searchdelimiter") {
    Reader.ReadTextElement(N, SearchDelimiter);
  } else if (N == u"replacedelimiter" || N == u"collectdelimiter") {
    // The "collect" spellings of the delimiter, text and bytes elements are read into the same
    // fields as the "replace" ones. WriteXMLContent writes only the "replace" spellings.
    Reader.ReadTextElement(N, ReplaceDelimiter);
  } else if (N == u"searchtext") {
    std::u16string Label;
    // A term without an "enabled" attribute is on, which matches WriteTerm, where the attribute
    // appears only for a disabled term.
    bool Enabled = true;
    ReadTermAttributes(Reader, u"SearchText", &Label, &Enabled);
    std::u16string Text;
    Reader.ReadTextElement(u"searchtext", Text);
    if (List) {
      // Flag, label and term are pushed together and so stay aligned. Replacements and formulas
      // arrive as elements of their own, which is why their counts are checked or evened out after
      // the whole part has been read.
      TextEnabled.push_back(Enabled);
      TextLabels.push_back(std::move(Label));
      SearchTexts.push_back(std::move(Text));
    } else {
      SearchText = std::move(Text);
    }
  } else if (N == u"replacetext" || N == u"collecttext") {
    std::u16string Text;
    Reader.ReadTextElement(N, Text);
    if (List)
      ReplaceTexts.push_back(std::move(Text));
    else
      ReplaceText = std::move(Text);
  } else if (N == u"searchbytes") {
    std::u16string Label;
    bool Enabled = true;
    ReadTermAttributes(Reader, u"SearchBytes", &Label, &Enabled);
    std::string Bytes;
    Reader.ReadHexElement(u"searchbytes", Bytes);
    if (List) {
      BytesEnabled.push_back(Enabled);
      BytesLabels.push_back(std::move(Label));
      SearchBytesList.push_back(std::move(Bytes));
    } else {
      SearchBytes = std::move(Bytes);
    }
  } else if (N == u"replacebytes" || N == u"collectbytes") {
    std::string Bytes;
    Reader.ReadHexElement(N, Bytes);
    if (List)
      ReplaceBytesList.push_back(std::move(Bytes));
    else
      ReplaceBytes = std::move(Bytes);
  } else if (N == u"sondrixformula") {
    std::u16string Text;
    Reader.ReadTextElement(N, Text);
    if (List)
      Formulas.push_back(std::move(Text));
    else
      Formula = std::move(Text);
  } else {
    return false;
  }
  return true;
}

// Flags that Reset turns off are written only when they are on. Concurrent is on by default, so it
// is written in both states; leaving it out when false would bring it back as true. Case
// adaptation is stored only if the part supports it.
void TTarvexActionPart::WriteXMLAttributes(TTarvexXMLWriter& Writer) const {
  Writer.WriteWordAttribute("searchtype", SearchTypeTable, SearchType);
  Writer.WriteBoolAttribute("concurrent", Concurrent);
  if (CaseSensitive) Writer.WriteRawAttribute("casesensitive", "1");
  if (CaseAdaptive && SupportsCaseAdaptive()) Writer.WriteRawAttribute("caseadaptive", "1");
  if (WholeWords) Writer.WriteRawAttribute("wholewords", "1");
  if (DotAll) Writer.WriteRawAttribute("dotall", "1");
}

namespace {

// Opening tag, label and enabled attributes, then the content of one list term.
template <class TWriteContent>
void WriteTerm(TTarvexXMLWriter& Writer, std::string_view Name, const std::u16string& Label, bool Enabled, bool Empty,
               TWriteContent&& WriteContent) {
  Writer.WriteOpeningTag(Name);
  if (!Label.empty()) Writer.WriteAttribute("label", Label);
  if (!Enabled) Writer.WriteRawAttribute("enabled", "0");
  // An empty term still gets its element, because its position in the list pairs it with its
  // replacement and formula.
  if (Empty) {
    Writer.CloseEmptyTag();
  } else {
    WriteContent();
    Writer.WriteClosingTag(Name);
  }
}

}  // namespace

// The caller has opened the element and closes it afterwards. Attributes belong to the opening
// tag, so they must be written before any child. WriteXMLAttributes is virtual, which brings in
// the attributes of the derived part too.
void TTarvexActionPart::WriteXMLContent(TTarvexXMLWriter& Writer) const {
  WriteXMLAttributes(Writer);
  if (IsDelimitedSearchType(SearchType)) {
    if (!PrefixDelimiter.empty()) Writer.WriteTextElement("prefixdelimiter", PrefixDelimiter);
    if (!SearchDelimiter.empty()) Writer.WriteTextElement("searchdelimiter", SearchDelimiter);
    if (!ReplaceDelimiter.empty()) Writer.WriteTextElement("replacedelimiter", ReplaceDelimiter);
  }
  const bool Replacement = HasReplacement();
  const bool Common = UsesCommonReplacement();
  switch (SearchType) {
    case stHex:
    case stHexDelimited:
      Writer.WriteHexElement("searchbytes", SearchBytes);
      // In the delimited form the individual replacements are already inside the search bytes, so
      // a separate element is written only for a plain term or a common replacement. The text
      // branch at the end follows the same rule.
      if (Replacement && (SearchType == stHex || Common)) Writer.WriteHexElement("replacebytes", ReplaceBytes);
      break;
    case stHexList:
      for (size_t I = 0; I < SearchBytesList.size(); ++I) {
        const auto& Bytes = SearchBytesList[I];
        // Here a term without a flag counts as enabled, unlike in LastBlankTerm and the
        // conversions.
        WriteTerm(Writer, "searchbytes", I < BytesLabels.size() ? BytesLabels[I] : std::u16string(),
                  I >= BytesEnabled.size() || BytesEnabled[I], Bytes.empty(), [&] { Writer.WriteHexBytes(Bytes); });
        if (Replacement) {
          // With individual replacements one element follows each term, blank if the list is too
          // short. A common replacement is written once, after the first term, and
          // CreateFromStream moves it back to the single field.
          if (!Common)
            Writer.WriteHexElement("replacebytes", I < ReplaceBytesList.size() ? ReplaceBytesList[I] : "");
          else if (I == 0)
            Writer.WriteHexElement("replacebytes", ReplaceBytes);
        }
      }
      break;
    case stLiteralList:
    case stRegexList:
    case stRegexFreeList: {
      // Formulas are written for all terms or for none, because CheckTermCounts accepts only these
      // two cases. Literal lists never store them.
      const bool WithFormulas = SearchType != stLiteralList &&
                                std::any_of(Formulas.begin(), Formulas.end(), [](const auto& F) { return !F.empty(); });
      for (size_t I = 0; I < SearchTexts.size(); ++I) {
        const auto& Text = SearchTexts[I];
        WriteTerm(Writer, "searchtext", I < TextLabels.size() ? TextLabels[I] : std::u16string(),
                  I >= TextEnabled.size() || TextEnabled[I], Text.empty(), [&] { Writer.WriteText(Text); });
        if (Replacement) {
          if (!Common)
            Writer.WriteTextElement("replacetext", I < ReplaceTexts.size() ? ReplaceTexts[I] : u"");
          else if (I == 0)
            Writer.WriteTextElement("replacetext", ReplaceText);
        }
        if (WithFormulas) Writer.WriteCDATAElement("sondrixformula", I < Formulas.size() ? Formulas[I] : u"");
      }
      break;
    }
    default:
      Writer.WriteTextElement("searchtext", SearchText);
      if (Replacement && (!IsDelimitedSearchType(SearchType) || Common))
        Writer.WriteTextElement("replacetext", ReplaceText);
      if ((SearchType == stRegex || SearchType == stRegexFree) && !Formula.empty())
        Writer.WriteCDATAElement("sondrixformula", Formula);
  }
}

// --- File filter ----------------------------------------------------------------------------------------------

void TTarvexActionPartFilterFile::Reset() {
  TTarvexActionPart::Reset();
  FilterType = ftOff;
}

// The source may be another kind of part. The common fields are then still copied, while the cast
// fails and FilterType keeps its value; the Assign methods of the sectioning, extra processing and
// context parts treat their own settings the same way.
void TTarvexActionPartFilterFile::Assign(const TTarvexActionPart& Source) {
  AssignPart(Source);
  if (auto* S = dynamic_cast<const TTarvexActionPartFilterFile*>(&Source)) FilterType = S->FilterType;
}

bool TTarvexActionPartFilterFile::ReadXMLAttribute(TTarvexXMLReader& Reader) {
  if (Reader.Name == u"filtertype") {
    FilterType = static_cast<TFilterType>(Reader.ValueAsWord(FilterTypeTable));
    return true;
  }
  return TTarvexActionPart::ReadXMLAttribute(Reader);
}

void TTarvexActionPartFilterFile::WriteXMLAttributes(TTarvexXMLWriter& Writer) const {
  Writer.WriteWordAttribute("filtertype", FilterTypeTable, FilterType);
  TTarvexActionPart::WriteXMLAttributes(Writer);
}

// --- Sectioning -----------------------------------------------------------------------------------------------

void TTarvexActionPartSection::Reset() {
  TTarvexActionPart::Reset();
  SectionType = sctWholeFile;
  InvertResults = WholeSections = ReplaceSections = FindAll = false;
}

void TTarvexActionPartSection::Assign(const TTarvexActionPart& Source) {
  AssignPart(Source);
  if (auto* S = dynamic_cast<const TTarvexActionPartSection*>(&Source)) {
    SectionType = S->SectionType;
    InvertResults = S->InvertResults;
    WholeSections = S->WholeSections;
    ReplaceSections = S->ReplaceSections;
    FindAll = S->FindAll;
  }
}

void TTarvexActionPartSection::WriteXMLAttributes(TTarvexXMLWriter& Writer) const {
  Writer.WriteWordAttribute("sectiontype", SectionTypeTable, SectionType);
  // The search attributes are stored only for section types that use terms, whereas the inversion
  // flag below is stored for any type.
  if (UsesTerms()) TTarvexActionPart::WriteXMLAttributes(Writer);
  if (InvertResults) Writer.WriteRawAttribute("invertresults", "1");
  // For a whole file these three flags are left out even when set, so they come back as false when
  // read into a part that has been reset.
  if (SectionType != sctWholeFile) {
    if (WholeSections) Writer.WriteRawAttribute("wholesections", "1");
    if (ReplaceSections) Writer.WriteRawAttribute("replacesections", "1");
    if (FindAll) Writer.WriteRawAttribute("findall", "1");
  }
}

// Both branches write the attributes exactly once, since WriteXMLContent begins by writing them
// itself. Without terms no child elements are written.
void TTarvexActionPartSection::WriteXMLElement(TTarvexXMLWriter& Writer) const {
  if (UsesTerms())
    WriteXMLContent(Writer);
  else
    WriteXMLAttributes(Writer);
}

// --- Extra processing -----------------------------------------------------------------------------------------

void TTarvexActionPartExtra::Reset() {
  TTarvexActionPart::Reset();
  Enabled = false;
}

void TTarvexActionPartExtra::Assign(const TTarvexActionPart& Source) {
  AssignPart(Source);
  if (auto* S = dynamic_cast<const TTarvexActionPartExtra*>(&Source)) Enabled = S->Enabled;
}

bool TTarvexActionPartExtra::ReadXMLAttribute(TTarvexXMLReader& Reader) {
  // The switch of the part is called "enable", while that of a single term is "enabled"; stored
  // documents depend on the difference.
  if (Reader.Name == u"enable") {
    Enabled = Reader.ValueAsBoolean();
    return true;
  }
  return TTarvexActionPart::ReadXMLAttribute(Reader);
}

void TTarvexActionPartExtra::WriteXMLAttributes(TTarvexXMLWriter& Writer) const {
  Writer.WriteBoolAttribute("enable", Enabled);
  TTarvexActionPart::WriteXMLAttributes(Writer);
}

// --- Context --------------------------------------------------------------------------------------------------

void TTarvexActionPartContext::Reset() {
  TTarvexActionPart::Reset();
  ContextType = ctLine;
  RecordSize = 32;
  Numbering = true;
  Extra = ceContext;
  ExtraBefore = ExtraAfter = 0;
}

void TTarvexActionPartContext::Assign(const TTarvexActionPart& Source) {
  AssignPart(Source);
  if (auto* S = dynamic_cast<const TTarvexActionPartContext*>(&Source)) {
    ContextType = S->ContextType;
    RecordSize = S->RecordSize;
    Numbering = S->Numbering;
    Extra = S->Extra;
    ExtraBefore = S->ExtraBefore;
    ExtraAfter = S->ExtraAfter;
  }
}

bool TTarvexActionPartContext::ReadXMLAttribute(TTarvexXMLReader& Reader) {
  const std::u16string& N = Reader.Name;
  if (N == u"contexttype")
    ContextType = static_cast<TContextType>(Reader.ValueAsWord(ContextTypeTable));
  else if (N == u"recordsize")
    RecordSize = ValueAsInteger(Reader);
  else if (N == u"extrabefore")
    ExtraBefore = ValueAsInteger(Reader);
  else if (N == u"extraafter")
    ExtraAfter = ValueAsInteger(Reader);
  else if (N == u"numbering")
    Numbering = Reader.ValueAsBoolean();
  else if (N == u"extra")
    Extra = static_cast<TContextExtra>(Reader.ValueAsWord(ContextExtraTable));
  else
    return TTarvexActionPart::ReadXMLAttribute(Reader);
  return true;
}

void TTarvexActionPartContext::WriteXMLAttributes(TTarvexXMLWriter& Writer) const {
  Writer.WriteWordAttribute("contexttype", ContextTypeTable, ContextType);
  // The record size is stored only for record contexts. With any other type a value that was
  // changed is lost on saving, and a part that was reset before reading has 32 again.
  if (ContextType == ctRecord) Writer.WriteRawAttribute("recordsize", std::to_string(RecordSize));
  Writer.WriteBoolAttribute("numbering", Numbering);
  if (ContextType != ctNone) {
    Writer.WriteWordAttribute("extra", ContextExtraTable, Extra);
    // Zero is the default and is left out; a negative count is not written either and reads back
    // as zero after a reset.
    if (ExtraBefore > 0) Writer.WriteRawAttribute("extrabefore", std::to_string(ExtraBefore));
    if (ExtraAfter > 0) Writer.WriteRawAttribute("extraafter", std::to_string(ExtraAfter));
  }
  if (UsesTerms()) TTarvexActionPart::WriteXMLAttributes(Writer);
}

void TTarvexActionPartContext::WriteXMLElement(TTarvexXMLWriter& Writer) const {
  if (UsesTerms())
    WriteXMLContent(Writer);
  else
    WriteXMLAttributes(Writer);
}

// --- Stored part ----------------------------------------------------------------------------------------------

void TTarvexActionPartStorage::Reset() {
  TTarvexActionPart::Reset();
  UseReplace = CommonReplace = false;
}

void TTarvexActionPartStorage::Assign(const TTarvexActionPart& Source) {
  // The nature of the source decides how the lists are sized, so it is taken first.
  UseReplace = Source.HasReplacement();
  CommonReplace = Source.UsesCommonReplacement();
  AssignPart(Source);
}

bool TTarvexActionPartStorage::ReadXMLAttribute(TTarvexXMLReader& Reader) {
  if (Reader.Name == u"usereplace")
    UseReplace = Reader.ValueAsBoolean();
  else if (Reader.Name == u"commonreplace")
    CommonReplace = Reader.ValueAsBoolean();
  else
    return TTarvexActionPart::ReadXMLAttribute(Reader);
  return true;
}

void TTarvexActionPartStorage::WriteXMLAttributes(TTarvexXMLWriter& Writer) const {
  if (UseReplace) {
    Writer.WriteRawAttribute("usereplace", "1");
    if (CommonReplace) Writer.WriteRawAttribute("commonreplace", "1");
  }
  TTarvexActionPart::WriteXMLAttributes(Writer);
}

// Reads leniently: another root element leaves the defaults, and the first unknown attribute or
// child ends the reading while what came before is kept. An unknown attribute also prevents the
// children from being read. Reset comes first so that nothing of the previous content survives.
void TTarvexActionPartStorage::CreateFromStream(TStream& Stream) {
  Reset();
  try {
    TTarvexXMLReader Reader(Stream);
    ReadXMLFileStart(Reader, u"");
    if (Reader.Name == u"actionpart") {
      bool Known = true;
      while (Known && Reader.ReadAttribute()) Known = ReadXMLAttribute(Reader);
      if (Known && Reader.HasContent)
        while (Reader.ReadTag() && ReadXMLChild(Reader)) {
        }
    }
  } catch (const Exception&) {
    // A history entry or clipboard copy that cannot be read keeps what was read so far.
  }
  // A common replacement of a list is written after the first term; it belongs in the single field.
  if (CommonReplace && IsListSearchType(SearchType)) {
    // For three terms with the common replacement "x", reading leaves a replacement list with just
    // "x". It moves to ReplaceText, the list is emptied, and MatchListLengths then makes three
    // blanks. Without the clearing, "x" would stay behind as the replacement of the first term
    // alone.
    if (!ReplaceTexts.empty()) ReplaceText = ReplaceTexts.front();
    if (!ReplaceBytesList.empty()) ReplaceBytes = ReplaceBytesList.front();
    ReplaceTexts.clear();
    ReplaceBytesList.clear();
  }
  // Also evens out lists of unequal length when an exception ended the reading halfway through the
  // terms.
  MatchListLengths();
}

void TTarvexActionPartStorage::SaveToStream(TStream& Stream) const {
  TTarvexXMLWriter Writer(Stream, false);
  WriteXMLFileStart(Writer, "actionpart");
  WriteXMLContent(Writer);
  WriteXMLFileEnd(Writer, "actionpart");
}

// Reads the part as an element inside another document. Unlike CreateFromStream it neither resets
// the part first nor catches exceptions, so the caller supplies a fresh part and deals with
// errors.
void TTarvexActionPartStorage::CreateFromXML(TTarvexXMLReader& Reader) {
  ReadXMLAttributes(Reader, u"ActionPart", [&](TVQXMLReader&) { return ReadXMLAttribute(Reader); });
  ReadXMLChildren(Reader, u"actionpart", u"ActionPart", [&](TTarvexXMLReader& R) { return ReadXMLChild(R); });
}

namespace {
// Number 3 gives the name "Part3". Loading, saving and erasing all build the name here, so
// changing it would make stored entries unreachable.
std::u16string PartValueName(int Number) { return u"Part" + plat::Utf8ToUtf16(std::to_string(Number)); }
}  // namespace

// A value that is missing or empty leaves the part's settings as they are; there is no reset in
// that case, only the evening out of the list lengths.
void TTarvexActionPartStorage::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, int Number) {
  TMemoryStream Stream;
  Ini.ReadBinaryStream(Section, PartValueName(Number), Stream);
  if (Stream.Size() > 0) {
    // The stream has just been filled, so it is rewound for the XML reader to start at the first
    // byte.
    Stream.Seek(0, TSeekOrigin::soBeginning);
    CreateFromStream(Stream);
  }
  MatchListLengths();
}

void TTarvexActionPartStorage::SaveToIni(TMemIniFile& Ini, const std::u16string& Section, int Number) const {
  TMemoryStream Stream;
  SaveToStream(Stream);
  // Saving leaves the position behind the last byte written, so the stream is rewound before its
  // content is copied to the ini file.
  Stream.Seek(0, TSeekOrigin::soBeginning);
  Ini.WriteBinaryStream(Section, PartValueName(Number), Stream);
}

void TTarvexActionPartStorage::EraseFromIni(TMemIniFile& Ini, const std::u16string& Section, int Number) {
  Ini.DeleteKey(Section, PartValueName(Number));
}

// --- Sub-part element readers ---------------------------------------------------------------------------------

namespace {

template <class TPart>
void ReadPartElement(TPart& Part, TTarvexXMLReader& Reader, std::u16string_view Type) {
  // Kept as a copy because reading the attributes changes Reader.Name, and ReadXMLChildren still
  // needs the name of the element it is inside.
  const std::u16string Element = Reader.Name;
  ReadXMLAttributes(Reader, Type, [&](TVQXMLReader&) { return Part.ReadXMLAttribute(Reader); });
  ReadXMLChildren(Reader, Element, Type, [&](TTarvexXMLReader& R) { return Part.ReadXMLChild(R); });
}

}  // namespace

void ReadFilterFileElement(TTarvexActionPartFilterFile& Part, TTarvexXMLReader& Reader) {
  ReadPartElement(Part, Reader, u"Action/filterfile");
  // A wrong number of replacements is evened out here instead of being rejected as in the other
  // three sub-parts.
  Part.MatchListLengths();
}

void ReadSectioningElement(TTarvexActionPartSection& Part, TTarvexXMLReader& Reader,
                           TTarvexActionPartContext& ContextPart) {
  // Sectioning does not use ReadPartElement because its section type can also set fields of the
  // context part. In a version 3 document those fields are overwritten here, so a context element
  // must be applied after this call for its own values to hold.
  const std::u16string Element = Reader.Name;
  constexpr std::u16string_view Type = u"Action/sectioning";
  ReadXMLAttributes(Reader, Type, [&](TVQXMLReader& R) {
    const std::u16string& N = R.Name;
    if (N == u"sectiontype") {
      std::u16string Token;
      R.ValueAsToken(Token);
      if (Reader.IsVersion3()) {
        // Older documents kept line numbering in the section type; it moves to the context part.
        if (Token == u"whole file count lines") {
          // Traced through for version 3: "whole file count lines" gives a whole file with
          // numbered line context, a plain whole file gives line context without numbers, and any
          // other section type gives section context with numbers.
          Part.SectionType = sctWholeFile;
          ContextPart.ContextType = ctLine;
          ContextPart.Numbering = true;
        } else {
          Part.SectionType = static_cast<TSectionType>(SectionTypeTable.Parse(Token));
          const bool Whole = Part.SectionType == sctWholeFile;
          ContextPart.ContextType = Whole ? ctLine : ctSection;
          ContextPart.Numbering = !Whole;
        }
      } else {
        Part.SectionType = static_cast<TSectionType>(SectionTypeTable.Parse(Token));
      }
    } else if (N == u"invertresults") {
      Part.InvertResults = R.ValueAsBoolean();
    } else if (N == u"wholesections") {
      Part.WholeSections = R.ValueAsBoolean();
    } else if (N == u"replacesections") {
      Part.ReplaceSections = R.ValueAsBoolean();
    } else if (N == u"findall") {
      Part.FindAll = R.ValueAsBoolean();
    } else {
      // The attributes shared by all parts go to the base class directly; the qualified name
      // bypasses virtual dispatch.
      return Part.TTarvexActionPart::ReadXMLAttribute(Reader);
    }
    return true;
  });
  ReadXMLChildren(Reader, Element, Type, [&](TTarvexXMLReader& R) { return Part.ReadXMLChild(R); });
  // Collect items may be left out completely, in which case there is a blank one for each term. A
  // partial set raises the exception.
  Part.CheckTermCounts(
      true,
      u"The number of search terms and collect items in the sectioning part of a Tarvex action must be identical.");
}

void ReadExtraElement(TTarvexActionPartExtra& Part, TTarvexXMLReader& Reader) {
  ReadPartElement(Part, Reader, u"Action/extraprocessing");
  // Replacements are required here: a list with search terms but no replacement elements is
  // rejected, and a blank replacement must be present as an empty element.
  Part.CheckTermCounts(false,
                       u"The number of search terms and replacement texts in the extra processing part of a Tarvex "
                       u"action must be identical.");
}

void ReadContextElement(TTarvexActionPartContext& Part, TTarvexXMLReader& Reader) {
  ReadPartElement(Part, Reader, u"Action/context");
  // As with sectioning, the collect items are all present or all absent.
  Part.CheckTermCounts(
      true, u"The number of search terms and collect items in the context part of a Tarvex action must be identical.");
}
