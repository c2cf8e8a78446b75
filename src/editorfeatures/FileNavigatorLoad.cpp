// Reading a navigation scheme file and compiling its expressions.
#include <mutex>
#include <utility>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorParse.h"
#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParserMulti.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace {

const char16_t kNotAScheme[] = u"The file %s is not a Velmora File Navigation Scheme file";
const char16_t kTooRecent[] =
    u"The file %s was created with a more recent version of the Velmora File Navigation Scheme Editor.  Please "
    u"upgrade your copies of the Velmora File Navigation Scheme Editor and/or Kelvaro Pro to the latest version";
const char16_t kNoRegex[] = u"Each element must have a regular expression";
const char16_t kDetailSameLayout[] =
    u"An element was set to detail a match with the same layout that the element belongs to.  You must select a "
    u"different layout, or a different layout mode, for this element.";
const char16_t kToggleBackRange[] =
    u"A node's range can only be set to \"start/end of match when toggling back\" if the node's element's "
    u"\"Layout mode\" is set to toggle to another Layout";

// Format must contain %s, since replace throws std::out_of_range when find gives npos. Only the
// first %s is filled, with the file name stripped of its folder.
std::u16string WithFileName(std::u16string_view Format, const std::u16string& FileName) {
  std::u16string s(Format);
  const size_t at = s.find(u"%s");
  return s.replace(at, 2, plat::ExtractFileName(FileName));
}

// The value forms of a scheme file, read strictly in order.
class TNavigatorReader {
 public:
  TNavigatorReader(std::vector<std::u16string> Lines, int32_t Version) : file_(std::move(Lines)) {
    file_.Version = Version;
  }

  std::u16string Line() { return file_.ReadLine(); }
  int32_t Integer() { return file_.ReadInteger(); }
  // Exactly "1" is true; other text, such as "true" or an empty line, is false.
  bool Boolean() { return file_.ReadLine() == u"1"; }
  void Skip() { file_.ReadLine(); }
  // Index counts from zero.
  void SeekTo(size_t Index) { file_.Cursor = Index; }

  // One line in version 1; in version 2 a count line and that many lines joined with CR LF, or the count line
  // itself when it is not a positive integer.
  std::u16string MultiLine() {
    // In version 2 the lines "2", "a", "b" give "a", CR LF, "b", while a first line of "0" or
    // "abc" is itself the text. In version 1 a line "2" is simply the text "2".
    std::u16string first = Line();
    int32_t n = 0;
    if (file_.Version < 2 || !TryReadSchemeInteger(first, n) || n < 1) return first;
    std::u16string text;
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) text += u"\r\n";
      text += Line();
    }
    return text;
  }

  int32_t Version() const { return file_.Version; }

 private:
  TCSCSFile file_;
};

void ReadTemplateValues(TNavigatorReader& R, TFileNavigatorNode& T) {
  T.Caption = R.Line();
  T.Sort = R.Boolean();
  T.Merge = R.Boolean();
  T.CaseSensitive = R.Boolean();
  T.HasRange = R.Boolean();
  T.Override = R.Boolean();
  T.StartKind = R.Integer();
  T.RangeStartRef = R.Line();
  T.EndKind = R.Integer();
  T.RangeEndRef = R.Line();
  T.Foldable = R.Boolean();
}

// Count root templates, each followed by its children, read without recursion: a file may nest deeply.
void ReadTemplates(TNavigatorReader& R, TFileNavigatorElement& E, int32_t Count) {
  // One open level of the tree: Left is how many siblings are still to be read under Parent, and
  // Last is the newest one, to which the next is linked.
  struct TFrame {
    TFileNavigatorNode* Parent;
    int32_t Left;
    TFileNavigatorNode* Last;
  };
  // For one root with two childless children, the first frame reads the root and pushes a frame
  // with Left 2. Each child pushes a frame with Left 0, which the next pass pops, and then the two
  // outer frames run out in turn.
  std::vector<TFrame> stack{{nullptr, Count, nullptr}};
  while (!stack.empty()) {
    if (stack.back().Left <= 0) {
      stack.pop_back();
      continue;
    }
    // This reference dies at the push_back that ends the pass, as the vector may move its storage,
    // so everything done through it has to come before that.
    TFrame& f = stack.back();
    --f.Left;
    std::unique_ptr<TFileNavigatorNode> node;
    // The first node read has to be the derived type, because RootTemplate is made by a
    // static_cast of the front entry.
    if (E.Templates.empty())
      node = std::make_unique<TFileNavigatorElementNode>();
    else
      node = std::make_unique<TFileNavigatorNode>();
    TFileNavigatorNode* t = node.get();
    t->Element = &E;
    t->Parent = f.Parent;
    if (f.Last) {
      f.Last->NextSibling = t;
      t->PrevSibling = f.Last;
    } else if (f.Parent) {
      f.Parent->FirstChild = t;
    }
    f.Last = t;
    E.Templates.push_back(std::move(node));
    ReadTemplateValues(R, *t);
    const int32_t children = R.Integer();
    stack.push_back({t, children, nullptr});
  }
  // Count must be positive here, or there would be no front entry; ReadElement returns before the
  // call otherwise.
  E.RootTemplate = static_cast<TFileNavigatorElementNode*>(E.Templates.front().get());
}

void ReadElement(TNavigatorReader& R, TFileNavigatorElement& E) {
  // Version 2 adds three flag lines and the counted form of the two expressions. Nothing in the
  // file labels a value, so one line read too many or too few shifts all fields after it.
  const bool v2 = R.Version() >= 2;
  E.Name = R.Line();
  E.Foreground = R.Integer();
  E.Background = R.Integer();
  E.Text = R.Line();
  E.Regex = R.MultiLine();
  E.CaseInsensitive = R.Boolean();
  E.DotAll = R.Boolean();
  if (v2) E.FreeSpacing = R.Boolean();
  E.LayoutMode = R.Integer();
  E.SaveNamedGroups = R.Boolean();
  E.TargetLayoutIndex = R.Integer();
  E.Levels = R.Integer();
  E.PositionRef = R.Line();
  E.ContinueKind = R.Integer();
  E.ContinueRef = R.Line();
  E.ToggleBack = R.MultiLine();
  E.ToggleBackCaseInsensitive = R.Boolean();
  E.ToggleBackDotAll = R.Boolean();
  if (v2) E.ToggleBackFreeSpacing = R.Boolean();
  E.Fold = R.Boolean();
  if (v2) E.FoldOnlyInMode2 = R.Boolean();
  E.FoldStart = R.Integer();
  E.FoldStartRef = R.Line();
  E.FoldEndKind = R.Integer();
  E.FoldEndRef = R.Line();
  const int32_t count = R.Integer();
  // Without templates the file holds no attach or next-parent lines either. The scan then uses the
  // element's own fold settings instead of building nodes.
  if (count <= 0) return;
  ReadTemplates(R, E, count);
  TFileNavigatorElementNode& root = *E.RootTemplate;
  root.AttachKind = static_cast<uint8_t>(R.Integer());
  root.AttachLevels = R.Integer();
  root.NextParentKind = static_cast<uint8_t>(R.Integer());
  root.NextParentLevels = R.Integer();
  // The index counts templates in file order, parents before their children. For a root with
  // children A and C, where A has a child B, the root is 0, A is 1, B is 2 and C is 3. An index
  // out of range marks nothing.
  const int32_t marked = R.Integer();
  if (marked >= 0 && static_cast<size_t>(marked) < E.Templates.size())
    root.Marked = E.Templates[static_cast<size_t>(marked)].get();
}

// The compilers shared by every scheme (loads come from the main thread; the lock keeps it safe anyway).
struct TNavigatorCompilers {
  std::mutex Lock;
  TRegexParserMulti Multi{false, true, false};
  TRegexParser Single{false, true, false};
  TRegexReplaceParser Replace{false, false};
};

TNavigatorCompilers& Compilers() {
  // Built on the first call; the language makes that initialization safe when several threads
  // arrive at once.
  static TNavigatorCompilers compilers;
  return compilers;
}

// Runs inside the matcher. Object and Tag are the scheme and the element that CompileElement
// passed to AddRegexString, so the casts must stay in step with that call. The scan reads
// MatchedElement after a successful search.
THookCode ElementMatched(void* Object, TBackTrackInfo& State) {
  static_cast<TFileNavigatorParser*>(Object)->MatchedElement = static_cast<TFileNavigatorElement*>(State.Token->Tag);
  return kHookContinue;
}

// Mode 3 also switches layout, but only within the matched text, and it ends when that text runs
// out, so it does not count here.
bool TogglesToAnotherLayout(const TFileNavigatorElement& E) { return E.LayoutMode == 1 || E.LayoutMode == 2; }

// Joins the expressions of a layout into one pattern, so that a single search tries all its
// elements. References are resolved element by element while the parser still holds the groups of
// the item just added.
class TNavigatorCompiler {
 public:
  explicit TNavigatorCompiler(TFileNavigatorParser& AScheme) : scheme_(AScheme), c_(Compilers()) {}

  void Run() {
    std::lock_guard<std::mutex> lock(c_.Lock);
    // The compilers outlive each scheme, so the list and the named groups must start out empty, or
    // those of another scheme would mix with this one's.
    c_.Multi.DiscardList();
    c_.Multi.SetSharedGroups(nullptr);
    try {
      // Ids run on across layouts and start at 1: layouts of two and three elements get 1 and 2,
      // then 3, 4 and 5.
      int32_t id = 0;
      for (size_t l = 0; l < scheme_.Layouts.size(); ++l) {
        TFileNavigatorLayout& layout = *scheme_.Layouts[l];
        for (size_t e = 0; e < layout.Elements.size(); ++e)
          CompileElement(*layout.Elements[e], ++id, static_cast<int32_t>(l), static_cast<int32_t>(e));
        std::unique_ptr<TPattern> pattern;
        try {
          pattern = c_.Multi.FinishPattern();
        } catch (const ERegexParser& x) {
          // An error at this stage concerns the joined pattern, not one added expression, so it is
          // reported against the last element of the layout.
          throw EFileNavigatorRegex(x, static_cast<int32_t>(l), static_cast<int32_t>(layout.Elements.size()) - 1,
                                    false);
        }
        // A layout that yields no pattern keeps no matcher, and the scan treats that as a search
        // without a match.
        if (pattern) layout.Matcher = std::make_unique<TPatternMatcher>(std::move(pattern));
      }
    } catch (...) {
      c_.Multi.DiscardList();
      // The scheme takes the named groups on failure too, as matchers already built may refer to
      // them. Its destructor frees the chain after the layouts.
      scheme_.NamedGroups = c_.Multi.ReleaseSharedGroups();
      throw;
    }
    scheme_.NamedGroups = c_.Multi.ReleaseSharedGroups();
    scheme_.Compiled = true;
  }

 private:
  // A group of the element's expression by a reference line: a number (0 the whole match), a name, or
  // nothing (the whole match). A reference to a group that does not exist is the whole match too.
  TPatternGroup* GroupOf(const std::u16string& Ref) {
    // The answer depends on the parser's current item, not on an element passed in, so references
    // must be resolved before the next AddRegexString.
    TPatternGroup* whole = c_.Multi.ListGroups;
    TPatternGroup* g = nullptr;
    int32_t n = 0;
    if (Ref.empty()) {
      g = whole;
    } else if (TryReadSchemeInteger(Ref, n)) {
      // With "3" and no such group, g stays null and becomes the whole match below; "0" and
      // negative numbers skip the lookup and end the same way.
      if (n > 0 && c_.Multi.ItemFirstGroup) g = c_.Multi.ItemFirstGroup->FindByNumber(n);
    } else {
      // A name is looked up among the groups shared by the whole scheme first, then among those of
      // this expression.
      if (c_.Multi.SharedGroups()) g = c_.Multi.SharedGroups()->FindByName(Ref);
      if (!g && c_.Multi.ItemFirstGroup) g = c_.Multi.ItemFirstGroup->FindByName(Ref);
    }
    if (!g) g = whole;
    if (g) g->Used = true;  // its captures must stay
    return g;
  }

  void CompileToggleBack(TFileNavigatorElement& E, int32_t LayoutIndex, int32_t ElementIndex) {
    TRegexOptions options;
    options.CaseInsensitive = E.ToggleBackCaseInsensitive;
    options.DotAll = E.ToggleBackDotAll;
    options.FreeSpacing = E.ToggleBackFreeSpacing;
    // The file has no flag for this option; toggle-back and element expressions alike are compiled
    // with it on.
    options.MultiLine = true;
    // The single parser works on the scheme's chain of named groups for this one expression.
    c_.Single.SetSharedGroups(c_.Multi.ReleaseSharedGroups());
    std::unique_ptr<TPattern> pattern;
    try {
      pattern = c_.Single.ParseString(E.ToggleBack, &options);
    } catch (const ERegexParser& x) {
      // The chain must go back on failure as well, because Run takes it from the multi parser when
      // it hands the named groups to the scheme.
      c_.Multi.SetSharedGroups(c_.Single.ReleaseSharedGroups());
      throw EFileNavigatorRegex(x, LayoutIndex, ElementIndex, true);
    }
    c_.Multi.SetSharedGroups(c_.Single.ReleaseSharedGroups());
    pattern->Anchored = true;  // tried only at the position where the scan continues
    E.ToggleBackMatcher = std::make_unique<TPatternMatcher>(std::move(pattern));
  }

  void CompileElement(TFileNavigatorElement& E, int32_t Id, int32_t LayoutIndex, int32_t ElementIndex) {
    E.Id = Id;
    // An index out of range gives a null target here. That becomes an error further down for modes
    // 1 to 3, which switch to the target; the other modes do not use it.
    const bool hasTarget = E.TargetLayoutIndex >= 0 && E.TargetLayoutIndex < scheme_.LayoutCount();
    E.TargetLayout = hasTarget ? scheme_.Layouts[static_cast<size_t>(E.TargetLayoutIndex)].get() : nullptr;
    if (E.Regex.empty()) throw EFileNavigatorElement(kNoRegex, &E);
    TRegexOptions options;
    options.CaseInsensitive = E.CaseInsensitive;
    options.DotAll = E.DotAll;
    options.FreeSpacing = E.FreeSpacing;
    options.MultiLine = true;
    try {
      c_.Multi.AddRegexString(E.Regex, &options, &E, TPatternTokenCallback{&ElementMatched, &scheme_});
    } catch (const ERegexParser& x) {
      throw EFileNavigatorRegex(x, LayoutIndex, ElementIndex, false);
    }
    if (TogglesToAnotherLayout(E) && !E.ToggleBack.empty()) CompileToggleBack(E, LayoutIndex, ElementIndex);
    E.PositionGroup = GroupOf(E.PositionRef);
    E.ContinueGroup = GroupOf(E.ContinueRef);
    // Mode 3 alone is barred from its own layout; modes 1 and 2 may enter it again.
    if (E.LayoutMode == 3 && E.TargetLayout == E.Layout) throw EFileNavigatorElement(kDetailSameLayout, &E);
    // A switch into a layout that does not exist would leave the scan nowhere.
    if (E.LayoutMode >= 1 && E.LayoutMode <= 3 && !E.TargetLayout)
      throw EFileNavigatorElement(
          u"List index out of bounds (" + plat::Utf8ToUtf16(std::to_string(E.TargetLayoutIndex)) + u")", &E);
    // End kinds 2 and 3 wait for a toggle back, so they are accepted only with modes 1 and 2. The
    // check is skipped for elements with templates, because the scan ignores their own fold
    // settings.
    if (!E.RootTemplate && E.Fold && (E.FoldEndKind == 2 || E.FoldEndKind == 3) && !TogglesToAnotherLayout(E))
      throw EFileNavigatorElement(kToggleBackRange, &E);
    E.FoldStartGroup = GroupOf(E.FoldStartRef);
    E.FoldEndGroup = GroupOf(E.FoldEndRef);
    // The list is flat and holds the nodes of all depths, so no walk through the tree is needed.
    for (const std::unique_ptr<TFileNavigatorNode>& t : E.Templates) CompileTemplate(E, *t);
  }

  void CompileTemplate(TFileNavigatorElement& E, TFileNavigatorNode& T) {
    // An empty caption leaves the replacement unset, and the scan then gives the node an empty
    // caption.
    if (!T.Caption.empty()) {
      try {
        T.CaptionReplacement = c_.Replace.ParseReplacementText(c_.Multi.ListGroups, c_.Multi.ItemFirstGroup, T.Caption,
                                                               c_.Multi.SharedGroups());
      } catch (const ERegexParser& x) {
        throw EFileNavigatorNode(x.Message(), &T);
      }
    }
    // Without a range the groups stay unset; BuildNode returns before it would read them.
    if (!T.HasRange) return;
    T.RangeStartGroup = GroupOf(T.RangeStartRef);
    T.RangeEndGroup = GroupOf(T.RangeEndRef);
    if ((T.EndKind == 2 || T.EndKind == 3) && !TogglesToAnotherLayout(E))
      throw EFileNavigatorNode(kToggleBackRange, &T);
    // These kinds are the ones BuildNode marks as deferred. The two places must change together,
    // because Finish skips the resolving pass when its flag is not set.
    if (T.StartKind >= 2 && T.StartKind <= 4) scheme_.NeedsStartResolution = true;
    if (T.EndKind >= 4 && T.EndKind <= 7) scheme_.NeedsEndResolution = true;
  }

  TFileNavigatorParser& scheme_;
  TNavigatorCompilers& c_;
};

}  // namespace

// The destructors and constructors are defined here, where the pattern headers are included,
// because a unique_ptr needs the complete type to delete what it owns.
TFileNavigatorNode::~TFileNavigatorNode() = default;

TFileNavigatorElement::TFileNavigatorElement() = default;
TFileNavigatorElement::~TFileNavigatorElement() = default;

TFileNavigatorLayout::TFileNavigatorLayout() = default;
TFileNavigatorLayout::~TFileNavigatorLayout() = default;

TFileNavigatorParser::TFileNavigatorParser(const std::u16string& FileName) {
  Load(ReadSchemeFileLines(FileName), FileName);
}

TFileNavigatorParser::TFileNavigatorParser(const std::vector<std::u16string>& Lines, const std::u16string& FileName) {
  Load(Lines, FileName);
}

TFileNavigatorParser::~TFileNavigatorParser() {
  // Must come before the layouts are cleared, since a scan still under way reads them and the
  // named groups.
  CancelParse();
  // The matchers refer to the named groups: they go first.
  Layouts.clear();
  TPatternGroup::FreeChain(NamedGroups);
}

void TFileNavigatorParser::Load(const std::vector<std::u16string>& Lines, const std::u16string& FileName) {
  int32_t version = 0;
  // A newer version gets its own message below, so the version has to be read as a number before
  // anything else in the file is interpreted.
  if (Lines.size() < 2 || Lines[0] != u"VQFNS" || !TryReadSchemeInteger(Lines[1], version))
    throw Exception(WithFileName(kNotAScheme, FileName));
  if (version > kMaxVersion) throw Exception(WithFileName(kTooRecent, FileName));
  Version = version;
  TNavigatorReader r(Lines, version);
  // Index 2 is passed over. The header texts start at index 3, where the list's ReadEntry finds
  // the name and the masks.
  r.SeekTo(3);
  for (std::u16string& text : HeaderTexts) text = r.Line();
  const int32_t descriptionLines = r.Integer();
  // Each line gets a CR LF, the last one included, unlike the joined text of MultiLine.
  for (int32_t i = 0; i < descriptionLines; ++i) Description += r.Line() + u"\r\n";
  const int32_t layoutCount = r.Integer();
  for (int32_t l = 0; l < layoutCount; ++l) {
    auto layout = std::make_unique<TFileNavigatorLayout>();
    layout->Owner = this;
    layout->Name = r.Line();
    const int32_t elementCount = r.Integer();
    for (int32_t e = 0; e < elementCount; ++e) {
      auto element = std::make_unique<TFileNavigatorElement>();
      // This plain back pointer stays valid when the layout is moved into the list below, since
      // only the unique_ptr moves and not the object.
      element->Layout = layout.get();
      ReadElement(r, *element);
      layout->Elements.push_back(std::move(element));
    }
    Layouts.push_back(std::move(layout));
  }
}

void TFileNavigatorParser::Compile() {
  // A repeated call after success does nothing; a failed run leaves the flag unset.
  if (Compiled) return;
  TNavigatorCompiler(*this).Run();
}
