// Reading a scheme file into a TCSCSParser, and the parser's colours.
//
// The reader consumes the file's lines strictly in order (there are no keys): the header, the main scheme's
// elements, the fixed bracket pairs, then the sub-schemes, each followed by its elements. Every element regex
// becomes one alternative of its sub-scheme's combined pattern; the alternative's branch ends carry the element,
// and a match hook records which element matched. Action parameters, bracket-group names and closing-bracket
// texts are replacement texts against the element's own groups.
#include <mutex>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQPatternStrings.h"
#include "pattern/VQRegexParserMulti.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/stream.h"
#include "platform/strings.h"

// Loads a scheme text into sub-schemes, elements and bracket groups, then answers colour questions
// about them by one flat index. LoadFromText stops the background parse, resets the parser and
// hands the element and bracket sections to TSchemeReader, which compiles each sub-scheme's
// elements into a single matcher. While the file is read, each sub-scheme gets a run of colour
// indices: its plain text first, then its elements in file order. SetColors later resolves the
// stored style numbers against a colour table, so it has to run after a load for the elements to
// show their colours. Elements keep raw pointers into the parser's two bracket-group lists.
TCSCSColor::TCSCSColor() = default;
TCSCSColor::~TCSCSColor() = default;
TCSCSSubSyntax::TCSCSSubSyntax() = default;
TCSCSSubSyntax::~TCSCSSubSyntax() = default;
TCSCSBracket::TCSCSBracket() = default;
TCSCSBracket::~TCSCSBracket() = default;

// ---- Bracket group lists

TCSCSBracketGroup* TCSCSBracketGroupList::Obtain(const std::u16string& Name, bool OneSubScheme,
                                                 TCSCSBracketGroup* NestingGroup, bool& Created) {
  // One lock spans the lookup and the insertion, so two callers asking for the same new name
  // cannot both create it.
  std::lock_guard<std::mutex> lock(lock_);
  auto it = groups_.find(Name);
  Created = it == groups_.end();
  // An existing group is returned unchanged and the other arguments are ignored; Created tells the
  // caller to compare them with the group's own values, as ResolveGroup does.
  if (!Created) return it->second.get();
  auto group = std::make_unique<TCSCSBracketGroup>();
  group->Name = Name;
  group->OneSubScheme = OneSubScheme;
  group->NestingGroup = NestingGroup;
  // The list owns the group on the heap, so the returned pointer stays good as more groups are
  // added and ends only with Clear.
  return groups_.emplace(Name, std::move(group)).first->second.get();
}

// Returns null for an unknown name and never creates one. The lock covers the lookup only, so the
// pointer must not be kept across a Clear.
TCSCSBracketGroup* TCSCSBracketGroupList::Find(const std::u16string& Name) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = groups_.find(Name);
  return it == groups_.end() ? nullptr : it->second.get();
}

int32_t TCSCSBracketGroupList::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int32_t>(groups_.size());
}

// Destroys the groups, so every pointer handed out by Obtain or Find dangles afterwards; Reset
// drops the elements holding such pointers first.
void TCSCSBracketGroupList::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  groups_.clear();
}

namespace {

constexpr char16_t Q = u'"';

// The compilers shared by every scheme load (loads come from the main thread; the locks keep it safe anyway).
struct TSchemeCompilers {
  // Held by ReadElements for a whole element list, because Multi gathers alternatives across calls
  // and Replace works against Multi's current groups.
  std::mutex Lock;
  TRegexParserMulti Multi{false, false, false};
  TRegexReplaceParser Replace{false, false};
};

TSchemeCompilers& Compilers() {
  static TSchemeCompilers compilers;
  return compilers;
}

// Object is the sub-scheme and Tag the element, both registered by ReadElement. Each alternative
// that reaches its end overwrites Matched, and the match then carries on as if the hook were
// absent.
THookCode ElementMatched(void* Object, TBackTrackInfo& State) {
  static_cast<TCSCSSubSyntax*>(Object)->Matched = static_cast<TCSCSColor*>(State.Token->Tag);
  return kHookContinue;
}

// Reads the file into the parser; the caller turns every exception into ECSCSInvalid.
class TSchemeReader {
 public:
  TSchemeReader(TCSCSParser& AParser, TCSCSFile& AFile) : parser_(AParser), file_(AFile), c_(Compilers()) {}

  // Reads a count and that many elements, then compiles them into one pattern for Sub. Sub and its
  // elements must keep their addresses, since the pattern refers to both.
  void ReadElements(TCSCSSubSyntax& Sub, int32_t SubIndex) {
    const int32_t count = file_.ReadInteger();
    std::lock_guard<std::mutex> lock(c_.Lock);
    c_.Multi.DiscardList();
    try {
      for (int32_t i = 0; i < count; ++i) ReadElement(Sub, SubIndex, i);
      if (std::unique_ptr<TPattern> pattern = c_.Multi.FinishPattern()) {
        // Has to wait until all elements are read: only then has GroupOf marked as Used the groups
        // whose captures brackets need.
        pattern->OptimizeUnusedGroups();
        // Without a finished pattern Matcher stays null, which LoadFromText and Restarting both
        // check for.
        Sub.Matcher = std::make_unique<TPatternMatcher>(std::move(pattern));
      }
    } catch (...) {
      // The abandoned list still refers to elements of the failed load, including the one already
      // freed by the exception, so nothing of it may stay in the shared compiler.
      c_.Multi.DiscardList();
      throw;
    }
  }

  // Must run after LoadFromText has set DataPerViewBrackets, because this method only ever clears
  // that flag.
  void ReadBracketPairs() {
    const int32_t count = file_.ReadInteger();
    for (int32_t i = 0; i < count; ++i) {
      auto b = std::make_unique<TCSCSBracket>();
      b->Open = file_.ReadLine();
      b->Close = file_.ReadLine();
      b->Nests = file_.ReadBoolean();
      // Files before version 4 have no such line, so reading one would shift every later field.
      b->RangeKind = file_.Version >= 4 ? static_cast<uint8_t>(file_.ReadInteger()) : 0;
      if (b->Open.empty() || b->Close.empty()) throw Exception("Both brackets must be specified");
      // An out-of-range kind is treated as 0 rather than rejected; a 9, for example, becomes 0 and
      // so also clears DataPerViewBrackets below.
      if (b->RangeKind > 6) b->RangeKind = 0;
      if (b->Nests) {
        // Both searchers look for the opening and the closing text together, so that nested pairs
        // can be counted; pairs that don't nest leave them null.
        b->Forward = std::make_unique<TPatternStrings>(std::vector<std::u16string>{b->Open, b->Close}, false, false,
                                                       false, false);
        b->Backward = std::make_unique<TPatternStrings>(std::vector<std::u16string>{b->Open, b->Close}, false, true,
                                                        false, false);
      }
      parser_.HasBrackets = true;
      if (b->RangeKind == 0 || b->RangeKind == 1 || b->RangeKind == 4) parser_.DataPerViewBrackets = false;
      parser_.FixedBrackets.push_back(std::move(b));
    }
  }

 private:
  std::unique_ptr<TPatternReplacement> Replacement(const std::u16string& Text) {
    // Empty text gives null, so an absent parameter or closing text is told apart by a null
    // pointer.
    if (Text.empty()) return nullptr;
    // The groups are those of the regex added last, so this must be called after the element's
    // AddRegexString and before the next one's.
    return c_.Replace.ParseReplacementText(c_.Multi.ListGroups, c_.Multi.ItemFirstGroup, Text);
  }

  // A capturing group of the element by number or name ("0" the whole match); null when it has none such.
  TPatternGroup* GroupOf(const std::u16string& Line) {
    if (Line.empty()) return nullptr;
    TPatternGroup* g = nullptr;
    int32_t n = 0;
    if (TryReadSchemeInteger(Line, n))
      g = n == 0 ? c_.Multi.ListGroups : c_.Multi.ItemFirstGroup ? c_.Multi.ItemFirstGroup->FindByNumber(n) : nullptr;
    else if (c_.Multi.ItemFirstGroup)
      g = c_.Multi.ItemFirstGroup->FindByName(Line);
    if (g) g->Used = true;  // its captures must stay
    return g;
  }

  // A bracket-group line: a fixed group (literal text) or a template built from each match.
  void ResolveGroup(const std::u16string& Line, TCSCSColor& E, bool Pairing) {
    // An empty line leaves both the group and the template null.
    if (Line.empty()) return;
    std::unique_ptr<TPatternReplacement> r = Replacement(Line);
    // The text depends on the match, so there is no group to look up yet and the consistency
    // checks below don't apply.
    if (r && !r->IsLiteral()) {
      (Pairing ? E.PairingTemplate : E.NestingTemplate) = std::move(r);
      return;
    }
    const std::u16string name = r ? r->GetLiteralText() : Line;
    // The pairing line can be checked only once the nesting line is resolved, which is why
    // ReadElement resolves nesting first.
    if (Pairing && E.NestingTemplate)
      throw Exception(u"This scheme element has a bracket pairing group " + std::u16string(1, Q) + name + Q +
                      u" that is always the same.  It has a bracket nesting group that differs depending on the "
                      u"text matched by the regular expression.  \r\n\r\nAll brackets that have the same pairing "
                      u"group must also have the same nesting group.  If you want to use a fixed pairing group for "
                      u"this element, you also need to use a fixed nesting group.  If you want the nesting group to "
                      u"change with the regex match, then the pairing group should change with the regex match in "
                      u"the same way.");
    bool created = false;
    TCSCSBracketGroupList& list = Pairing ? parser_.PairingGroups : parser_.NestingGroups;
    // A pairing group remembers the nesting group of the element that first named it; later
    // elements using the same name are held to that choice and to the same OneSubScheme setting.
    TCSCSBracketGroup* g = list.Obtain(name, E.OneSubScheme, Pairing ? E.NestingGroup : nullptr, created);
    if (!created && Pairing && g->NestingGroup != E.NestingGroup)
      throw Exception(u"Bracket pairing group " + std::u16string(1, Q) + name + Q +
                      u" is used with one bracket nesting group in one scheme element.  The same bracket pairing "
                      u"group is used with another bracket nesting group in another scheme element.  \r\n\r\nAll "
                      u"brackets that have the same pairing group must also have the same nesting group.  Check "
                      u"all scheme elements that use " +
                      Q + name + Q +
                      u" as the bracket pairing group and make sure they all use the same bracket nesting group (or "
                      u"no nesting group at all).");
    if (!created && g->OneSubScheme != E.OneSubScheme)
      throw Exception(u"Bracket group " + std::u16string(1, Q) + name + Q +
                      u" is restricted to pair brackets within 1 subscheme for certain scheme elements but not for "
                      u"others.  You have to make the same choice for all elements that use the same group for "
                      u"bracket pairing or bracket nesting.");
    (Pairing ? E.PairingGroup : E.NestingGroup) = g;
  }

  // Reads one element in file order, compiles its regex as the next alternative and resolves the
  // texts that refer to its groups. Each line must be consumed even if its value is unused, or the
  // following fields go out of step.
  void ReadElement(TCSCSSubSyntax& Sub, int32_t SubIndex, int32_t Position) {
    const int32_t v = file_.Version;
    auto e = std::make_unique<TCSCSColor>();
    TCSCSColor& E = *e;
    // The sub-scheme's first index belongs to its plain text, hence the extra 1: with
    // FirstColorIndex 4, the element at position 0 gets 5.
    E.ColorIndex = Sub.FirstColorIndex + Position + 1;
    E.SubScheme = SubIndex;
    E.Name = file_.ReadLine();
    file_.ReadLine();  // not used
    const std::u16string regex = file_.ReadRegex();
    TRegexOptions options;
    options.CaseInsensitive = file_.ReadBoolean();
    options.DotAll = file_.ReadBoolean();
    options.MultiLine = true;
    E.Style = file_.ReadStyle();
    const int32_t action = file_.ReadInteger();
    // Unknown action numbers become actNone, so the element also keeps its default cursor.
    E.Action = action >= 0 && action <= 5 ? static_cast<TCSCSAction>(action) : actNone;
    const std::u16string param1 = v >= 2 ? file_.ReadLine() : std::u16string();
    const std::u16string param2 = v >= 2 ? file_.ReadLine() : std::u16string();
    E.Switch = file_.ReadInteger();
    // Version 1 numbers its targets one lower: a stored 1 becomes 2, which SwitchTarget maps to
    // sub-scheme 0. Zero stays as it is.
    if (v == 1 && E.Switch > 0) ++E.Switch;
    E.Color.SpellCheck = file_.ReadBoolean();
    if (E.Action != actNone) E.Color.Cursor = cursor::HandPoint;
    std::u16string openLine, closeLine, pairingLine, nestingLine, closingLine;
    if (v >= 5) {
      options.FreeSpacing = file_.ReadBoolean();
      E.ToLineEnd = file_.ReadBoolean();
      E.LineColorFromTarget = file_.ReadBoolean();
      openLine = file_.ReadLine();
      closeLine = file_.ReadLine();
      pairingLine = file_.ReadLine();
      nestingLine = file_.ReadLine();
      E.OneSubScheme = file_.ReadBoolean();
      closingLine = file_.ReadLine();
    }
    // Waits until the version 5 fields are read because FreeSpacing affects how the regex is
    // compiled. Everything below depends on the groups this call creates.
    c_.Multi.AddRegexString(regex, &options, &E, TPatternTokenCallback{&ElementMatched, &Sub});
    E.Param1 = Replacement(param1);
    E.Param2 = Replacement(param2);
    E.OpenGroup = GroupOf(openLine);
    E.CloseGroup = GroupOf(closeLine);
    if (E.OpenGroup || E.CloseGroup) {
      ResolveGroup(nestingLine, E, false);
      ResolveGroup(pairingLine, E, true);
      if (!E.PairingGroup && !E.PairingTemplate) {
        bool created = false;
        // The number comes from the current group count, so with two pairing groups present the
        // new one ends in 3.
        const std::u16string name =
            u"namelessbracketgroup" + plat::Utf8ToUtf16(std::to_string(parser_.PairingGroups.Count() + 1));
        E.PairingGroup = parser_.PairingGroups.Obtain(name, E.OneSubScheme, E.NestingGroup, created);
      }
      E.ClosingTemplate = Replacement(closingLine);
    }
    if (!openLine.empty() || !closeLine.empty()) {
      parser_.HasRegexBrackets = parser_.HasBrackets = true;
      // A bracket whose partner comes from another element can pair only across the whole text.
      if (openLine.empty() || closeLine.empty()) OneSidedBrackets = true;
    }
    // Only the owning pointer moves; the element stays at the address already given to the pattern
    // as its tag.
    Sub.Elements.push_back(std::move(e));
  }

  TCSCSParser& parser_;
  TCSCSFile& file_;
  TSchemeCompilers& c_;

 public:
  bool OneSidedBrackets = false;  // some element has an opening or a closing bracket group only
};

}  // namespace

// ---- TCSCSParser: loading

TCSCSParser::TCSCSParser() {
  Threshold = kThreshold;
  ThresholdBrackets = kThresholdBrackets;
  // Gives a parser without a scheme its one empty main sub-scheme, so the colour methods work
  // before any load.
  Reset();
}

// The background parse has to end before the members it may use are destroyed.
TCSCSParser::~TCSCSParser() { StopBackgroundParse(); }

// Always leaves exactly one sub-scheme, the main one, which LoadFromText takes as SubSchemes[0]
// and GetColorCount relies on when it calls back().
void TCSCSParser::Reset() {
  // Elements point at bracket groups, so the sub-schemes go before the group lists.
  FixedBrackets.clear();
  SubSchemes.clear();
  PairingGroups.Clear();
  NestingGroups.Clear();
  openingSearcher_.reset();
  closingSearcher_.reset();
  HasBrackets = HasRegexBrackets = false;
  auto main = std::make_unique<TCSCSSubSyntax>();
  main->Kind = 1;
  main->PlainColor.SpellCheck = true;
  SubSchemes.push_back(std::move(main));
}

// The text is read and decoded in full before the parser is touched, so an unreadable file leaves
// the current scheme loaded.
void TCSCSParser::LoadFromFile(const std::u16string& FileName) {
  std::u16string text;
  try {
    TFileStream f(FileName, TFileStream::fmOpenRead);
    std::string bytes(static_cast<size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    text = DecodeSchemeBytes(bytes);
  } catch (const Exception& e) {
    throw ECSCSInvalid(FileName, e.Message());
  }
  // Outside the try block because LoadFromText already attaches the file name to its own errors.
  LoadFromText(text, FileName);
}

// Replaces the current scheme. The old one is dropped before the header is checked, so a load that
// throws leaves the parser with whatever had been read by then.
void TCSCSParser::LoadFromText(const std::u16string& Text, const std::u16string& FileName) {
  StopBackgroundParse();
  Reset();
  try {
    TCSCSFile file(SplitSchemeLines(Text));
    if (!file.CheckHeader() || !file.IsVersionSupported()) throw Exception("VQCSCS header missing or unsupported");
    const int32_t v = file.Version;
    TCSCSSubSyntax& main = *SubSchemes[0];
    SyntaxName = file.ReadLine();
    Extensions = file.ReadLine();
    AuthorName = file.ReadLine();
    AuthorEmail = file.ReadLine();
    AuthorWeb = file.ReadLine();
    FileTypeWeb = v >= 2 ? file.ReadLine() : std::u16string();
    Selectable = file.ReadBoolean();
    main.Scope1 = file.ReadLine();
    main.Scope2 = v >= 4 ? file.ReadLine() : std::u16string();
    Comments = file.ReadTextBlock();
    Example = v >= 4 ? file.ReadTextBlock() : std::u16string();
    main.PlainStyle = file.ReadStyle();
    main.PlainColor.SpellCheck = file.ReadBoolean();
    TSchemeReader reader(*this, file);
    reader.ReadElements(main, 0);
    // Both flags start true only if no main-scheme match can cross a line break. Later steps can
    // only clear them, so this line must precede the bracket pairs and sub-schemes.
    DataPerView = DataPerViewBrackets = !main.Matcher || !TokenCanMatchLineBreak(main.Matcher->Pattern->Root);
    reader.ReadBracketPairs();
    const int32_t subCount = file.ReadInteger();
    // The main scheme takes one index for plain text plus one per element: with 3 elements it uses
    // 0 to 3, and the first sub-scheme starts at 4.
    int32_t nextIndex = 1 + static_cast<int32_t>(main.Elements.size());
    for (int32_t i = 0; i < subCount; ++i) {
      auto sub = std::make_unique<TCSCSSubSyntax>();
      file.ReadLine();  // the name: not used
      const int32_t kind = file.ReadInteger();
      // A kind that doesn't fit in a byte is replaced by 2.
      sub->Kind = kind >= 0 && kind <= 255 ? static_cast<uint8_t>(kind) : 2;
      sub->PlainStyle = file.ReadStyle();
      sub->PlainColor.SpellCheck = file.ReadBoolean();
      if (v >= 5) {
        sub->BackgroundStyle = file.ReadStyle();
        sub->Scope1 = file.ReadLine();
        sub->Scope2 = file.ReadLine();
      }
      // Must be set before ReadElements, which derives each element's ColorIndex from it.
      sub->FirstColorIndex = nextIndex;
      // The reference outlives the move below, since only the pointer goes into the vector and not
      // the object.
      TCSCSSubSyntax& s = *sub;
      SubSchemes.push_back(std::move(sub));
      reader.ReadElements(s, static_cast<int32_t>(SubSchemes.size()) - 1);
      nextIndex += 1 + static_cast<int32_t>(s.Elements.size());
      if (s.Kind == 1) DataPerView = DataPerViewBrackets = false;
    }
    // The reader gathers this over the main scheme and all sub-schemes, so it is known only after
    // the loop.
    if (reader.OneSidedBrackets) DataPerViewBrackets = false;
  } catch (const ECSCSInvalid&) {
    // Passed on as it is, so the handlers below don't wrap it a second time.
    throw;
  } catch (const Exception& e) {
    throw ECSCSInvalid(FileName, e.Message());
  } catch (const std::exception& e) {
    throw ECSCSInvalid(FileName, plat::Utf8ToUtf16(e.what()));
  }
}

// ---- Colours

int32_t TCSCSParser::GetColorCount() const {
  // Indices are handed out in list order, so the last sub-scheme ends the range: starting at 4
  // with 2 elements it uses 4 to 6, giving a count of 7.
  const TCSCSSubSyntax& last = *SubSchemes.back();
  return last.FirstColorIndex + static_cast<int32_t>(last.Elements.size()) + 1;
}

int32_t TCSCSParser::SubSchemeOfColor(int32_t Index) const {
  // Starts ascend, so the first hit from the back is the owner. With starts 0, 4 and 7, index 5
  // gives sub-scheme 1; an index past the end gives the last sub-scheme.
  for (size_t i = SubSchemes.size(); i-- > 0;)
    if (SubSchemes[i]->FirstColorIndex <= Index) return static_cast<int32_t>(i);
  return 0;
}

const TCSCSColor* TCSCSParser::ElementOfColor(int32_t Index) const {
  const TCSCSSubSyntax& sub = *SubSchemes[static_cast<size_t>(SubSchemeOfColor(Index))];
  // Gives -1 for the sub-scheme's plain-text index and the element's position otherwise; with a
  // start of 4, index 4 gives -1 and index 5 gives 0. Positions outside the list return null,
  // which callers treat as plain text.
  const int32_t i = Index - sub.FirstColorIndex - 1;
  return i >= 0 && i < static_cast<int32_t>(sub.Elements.size()) ? sub.Elements[static_cast<size_t>(i)].get() : nullptr;
}

const TSyntaxColor* TCSCSParser::GetColor(int32_t Index) const {
  if (const TCSCSColor* e = ElementOfColor(Index)) return &e->Color;
  return &SubSchemes[static_cast<size_t>(SubSchemeOfColor(Index))]->PlainColor;
}

const TSyntaxColor* TCSCSParser::GetLineColor(int32_t Index) const {
  if (const TCSCSColor* e = ElementOfColor(Index)) return &e->LineColor;
  return &SubSchemes[static_cast<size_t>(SubSchemeOfColor(Index))]->LineColor;
}

std::u16string TCSCSParser::GetColorName(int32_t Index) const {
  if (const TCSCSColor* e = ElementOfColor(Index)) return e->Name;
  // The same name serves the plain-text index of every sub-scheme.
  return u"Plain text";
}

int32_t TCSCSParser::SwitchTarget(const TCSCSColor& Element) const {
  // The range is checked here and not while reading, because an element may name a sub-scheme that
  // comes later in the file. With 3 sub-schemes, 2 to 4 map to 0 to 2; anything else gives -1.
  if (Element.Switch < 2 || Element.Switch - 2 >= static_cast<int32_t>(SubSchemes.size())) return -1;
  return Element.Switch - 2;
}

// Works from the stored style numbers, so it can be called again with another table without
// reloading the scheme.
void TCSCSParser::SetColors(const TSyntaxColors& Colors) {
  auto entry = [&](int32_t Index) -> const TSyntaxColor& {
    // A style beyond the table falls back to entry 0, so the table needs at least that entry.
    return Colors.GetColors(Index < Colors.Count() ? Index : 0);
  };
  auto lineColorOf = [&](const TCSCSSubSyntax& Sub) {
    TSyntaxColor c;
    // Background style 0 means none, which leaves the line colour at its defaults.
    if (Sub.BackgroundStyle != 0) c.AssignColor(entry(Sub.BackgroundStyle));
    return c;
  };
  for (const auto& sub : SubSchemes) {
    sub->PlainColor.AssignColor(entry(sub->PlainStyle));
    sub->LineColor.AssignColor(lineColorOf(*sub));
  }
  for (const auto& sub : SubSchemes) {
    for (const auto& e : sub->Elements) {
      e->Color.AssignColor(entry(e->Style));
      const int32_t target = SwitchTarget(*e);
      // An element that switches can already show the target's background on its own line; without
      // a valid target it uses that of its own sub-scheme.
      if (e->LineColorFromTarget && target >= 0)
        e->LineColor.AssignColor(lineColorOf(*SubSchemes[static_cast<size_t>(target)]));
      else
        e->LineColor.AssignColor(sub->LineColor);
      // Comes last because it lays the element's colour, assigned above, over the finished line
      // colour.
      if (e->ToLineEnd) e->LineColor.Overlay(e->Color);
    }
  }
}

// Aborts the matcher of each sub-scheme, not just one; those without a compiled pattern have none.
void TCSCSParser::Restarting() {
  for (const auto& sub : SubSchemes)
    if (sub->Matcher) sub->Matcher->Abort();
}
