// The input-box parsers: placeholder colouring, the replacement and regex parsers over the shared tokenizers,
// clicks, bracket pairs and the palettes they take their styles from.
#include "editorfeatures/SyntaxInputParsers.h"

#include <atomic>
#include <vector>

#include "editorfeatures/SyntaxRegexColors.h"
#include "textbuffer/VQEditData.h"

namespace {

// Null until SetSyntaxSelectHandler is called, and SyntaxSelect then does nothing. Atomic, so the
// handler may be set on one thread while another reads it.
std::atomic<TSyntaxSelectHandler> gSelect{nullptr};

// Indexes 0 and 1 are literal text to the parsers; the others carry the palette's names.
std::u16string ColorName(int32_t Index) { return Index < 2 ? u"Literal text" : RegexColorName(Index); }

// Editor palette categories the input parsers borrow.
constexpr int kEditorComment = 10;
constexpr int kEditorErrorMessage = 31;

}  // namespace

void SetSyntaxSelectHandler(TSyntaxSelectHandler Handler) { gSelect.store(Handler); }

void SyntaxSelect(TVQLinearEditor* Editor, int64_t SelStart, int64_t SelStop) {
  // Loaded once into a local, so the null test and the call see the same pointer even if the
  // handler is swapped in between.
  if (TSyntaxSelectHandler h = gSelect.load()) h(Editor, SelStart, SelStop);
}

// Ignores the scope and clears everything: the tree holds token positions for the same text as the
// runs, so the two are dropped together. DoAction and FindBracketMatch treat a null Tree as
// nothing to find.
void TSyntaxDataRegex::Clear(int32_t) {
  TSyntaxData::Clear(-1);
  Tree.reset();
}

// ---- TSyntaxParserPlaceholders

TSyntaxParserPlaceholders::TSyntaxParserPlaceholders() { TSyntaxParserPlaceholders::ResetColors(); }

// Every index other than kRxColorSpecial falls back to the plain style, so an unknown index still
// yields a valid pointer.
const TSyntaxColor* TSyntaxParserPlaceholders::GetColor(int32_t Index) const {
  return Index == kRxColorSpecial ? &ColorSpecial : &ColorPlain;
}

std::u16string TSyntaxParserPlaceholders::GetColorName(int32_t Index) const {
  return ColorName(Index == kRxColorSpecial ? kRxColorSpecial : kRxColorPlain);
}

bool TSyntaxParserPlaceholders::IsRegexPalette(const TSyntaxColors& Colors) {
  return dynamic_cast<const TSyntaxColorsRegex*>(&Colors) != nullptr;
}

// The two palette kinds number their entries differently, so the kRxColor indexes are used only on
// a regex palette. From any other palette just entry 0 is taken and ColorSpecial keeps its
// previous style.
void TSyntaxParserPlaceholders::SetColors(const TSyntaxColors& Colors) {
  if (IsRegexPalette(Colors)) {
    ColorPlain.Assign(Colors.GetColors(0));
    ColorSpecial.Assign(Colors.GetColors(kRxColorSpecial));
  } else {
    ColorPlain.AssignColor(Colors.GetColors(0));
  }
}

void TSyntaxParserPlaceholders::ResetColors() {
  TSyntaxColorsRegexList palette;
  SetColors(palette);
}

// Starts a run only where the colour changes, so a literal followed by a line break, both plain,
// shares one run. LastColor must be -1 before the first token, or that token could be left without
// a run.
void TSyntaxParserPlaceholders::AddColor(int32_t Color, int64_t Start) {
  if (Data->LastColor != Color) Data->AddRun(Color, Start);
}

bool TSyntaxParserPlaceholders::Parse(int64_t& From, int64_t& To, int64_t, int64_t, bool, bool) {
  Data->AdjustParseRange(From, To);
  if (From < To) ColorPlaceholders(From, To);
  return true;
}

// Collects the characters of the range, then pairs up "%" signs and asks OnCheckPlaceholder about
// each candidate. With one byte per character, "a%x%b" from 0 gives plain at 0, special at 1 and
// plain at 4 if "%x%" is accepted.
void TSyntaxParserPlaceholders::ColorPlaceholders(int64_t From, int64_t To) {
  if (From >= To) return;
  if (!OnCheckPlaceholder) {
    Data->AddRun(kRxColorPlain, From);
    return;
  }
  // The characters with their offsets (the buffer may use any data format).
  std::vector<char16_t> chars;
  std::vector<int64_t> offsets;
  PosVQEdit p;
  p.Offset = From;
  Text->InitPos(p);
  // The offset is noted before ReadNextChar moves p on. Runs need buffer offsets, and a
  // character's index differs from its offset once characters take more than one byte or From is
  // not 0.
  while (p.Offset < To) {
    offsets.push_back(p.Offset);
    chars.push_back(Text->ReadNextChar(p));
  }
  // An extra entry for the end of the range, so that offsets[b + 1] below is valid even when the
  // closing "%" is the last character.
  offsets.push_back(To);
  const size_t n = chars.size();
  int64_t runStart = From;
  size_t i = 0;
  for (;;) {
    size_t a = i;
    while (a < n && chars[a] != u'%') ++a;
    if (a >= n) break;
    size_t b = a + 1;
    while (b < n && chars[b] != u'%') ++b;
    // A "%" without a partner inside the range stays plain; the run after the loop covers it.
    if (b >= n) break;
    bool ok = false;
    // The handler receives the candidate with both "%" signs. ok starts as false, so a handler
    // that leaves it alone refuses.
    OnCheckPlaceholder(
        std::u16string(chars.begin() + static_cast<ptrdiff_t>(a), chars.begin() + static_cast<ptrdiff_t>(b) + 1), ok);
    if (ok) {
      // Skipped when a placeholder begins right where the previous one ended, which would
      // otherwise put two runs at one Start. AddRun rather than AddColor keeps such neighbours as
      // separate runs, so DoAction selects just one of them.
      if (runStart < offsets[a]) Data->AddRun(kRxColorPlain, runStart);
      Data->AddRun(kRxColorSpecial, offsets[a]);
      runStart = offsets[b + 1];
      i = b + 1;
    } else {
      // In "5% of %name%" the candidate "% of %" spans indexes 1 to 6; once refused, the scan
      // resumes at 6 and tries "%name%". b is greater than a, so the loop still advances.
      i = b;  // the second "%" may open the next candidate
    }
  }
  if (runStart < To) Data->AddRun(kRxColorPlain, runStart);
}

// Finds the placeholder from the run boundaries alone, as this parser keeps no token tree.
bool TSyntaxParserPlaceholders::DoAction(TVQLinearEditor* Editor, int64_t Pos) {
  if (!Data || !Text) return false;
  int64_t start = 0;
  if (Data->GetRunAt(start, Pos) != kRxColorSpecial) return false;
  int32_t color = 0;
  int64_t end = Data->NextRunStart(color, Pos);
  // -1 means no run follows, so the placeholder reaches to the end of the text.
  if (end < 0) end = Text->Size;
  SyntaxSelect(Editor, start, end);
  return true;
}

// ---- TSyntaxParserRegexReplace

TSyntaxParserRegexReplace::TSyntaxParserRegexReplace() {
  SharedRegexReplaceParserSyntax();
  TSyntaxParserRegexReplace::ResetColors();
}

const TSyntaxColor* TSyntaxParserRegexReplace::GetColor(int32_t Index) const {
  return Index == kRxColorError ? &ColorError : TSyntaxParserPlaceholders::GetColor(Index);
}

std::u16string TSyntaxParserRegexReplace::GetColorName(int32_t Index) const {
  return Index == kRxColorError ? ColorName(Index) : TSyntaxParserPlaceholders::GetColorName(Index);
}

void TSyntaxParserRegexReplace::SetColors(const TSyntaxColors& Colors) {
  TSyntaxParserPlaceholders::SetColors(Colors);
  if (IsRegexPalette(Colors))
    ColorError.Assign(Colors.GetColors(kRxColorError));
  else
    ColorError.AssignColor(Colors.GetColors(kEditorErrorMessage));
}

// True with no runs at all or with a single plain one. DoAction uses it to ignore clicks in text
// that has no special or wrong tokens.
bool TSyntaxParserRegexReplace::AllPlain() const {
  return Data->RunCount() <= 1 && (Data->RunCount() == 0 || Data->GetRun(0).Color == kRxColorPlain);
}

// The tokenizer is a shared object, so this parser's handlers are handed to it through scope,
// which has to be in place before the parse and outlive it.
void TSyntaxParserRegexReplace::Tokenize(TSyntaxRegex& Tree, int64_t Start, int64_t Stop) {
  TRegexReplaceParserSyntax& tokenizer = SharedRegexReplaceParserSyntax();
  TSyntaxRegexEventsScope scope(tokenizer, OnCheckPlaceholder, OnCheckBackRef);
  tokenizer.ParseReplacement(Text, Start, &Tree, Stop);
}

// Discards the requested range and colours the whole of RangeFrom .. RangeTo again, because the
// tree is rebuilt from the complete text each time.
bool TSyntaxParserRegexReplace::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool, bool) {
  From = RangeFrom;
  To = RangeTo;
  Data->Clear(-1);
  Data->LastColor = -1;
  TSyntaxDataRegex* data = RegexData();
  // Clear has already dropped the old tree, so in this case the text gets one plain run and clicks
  // find no token.
  if (!data || Text->Size > MaxTextSize) {
    Data->AddRun(kRxColorPlain, RangeFrom);
    return true;
  }
  data->Tree = std::make_unique<TSyntaxRegex>();
  Tokenize(*data->Tree, 0, Text->Size);
  if (!data->Tree->First) Data->AddRun(kRxColorPlain, RangeFrom);
  ColorTree(*data->Tree);
  return true;
}

// Walks only the Next chain, without children. A kind not listed keeps the error colour set before
// the switch.
void TSyntaxParserRegexReplace::ColorTokens(const TSyntaxRegexToken* First) {
  for (const TSyntaxRegexToken* t = First; t; t = t->Next) {
    int32_t color = kRxColorError;
    switch (t->Kind) {
      case kRxLiteral:
      case kRxLineBreak: color = kRxColorPlain; break;
      case kRxEscapedPunct:
      case kRxSpecial:
      case kRxHex:
      case kRxBackref:
      case kRxPlaceholder: color = kRxColorSpecial; break;
      default: break;
    }
    AddColor(color, t->Start);
  }
}

bool TSyntaxParserRegexReplace::SelectTokenAt(TVQLinearEditor* Editor, const TSyntaxRegex& Tree, int64_t Pos) {
  const TSyntaxRegexToken* t = Tree.TokenAt(Pos);
  if (!t) return false;
  SyntaxSelect(Editor, t->Start, t->Stop);
  return true;
}

bool TSyntaxParserRegexReplace::DoAction(TVQLinearEditor* Editor, int64_t Pos) {
  TSyntaxDataRegex* data = RegexData();
  if (!data || !data->Tree || AllPlain()) return false;
  return SelectTokenAt(Editor, *data->Tree, Pos);
}

// ---- TSyntaxParserRegex

TSyntaxParserRegex::TSyntaxParserRegex() {
  SharedRegexParserSyntax();
  HasBrackets = true;
  TSyntaxParserRegex::ResetColors();
}

// Cases 7 to 11 have to stay equal to kRxColorNest1 + 0 .. 4, the indexes that KindColor and
// ColorTokens produce.
const TSyntaxColor* TSyntaxParserRegex::GetColor(int32_t Index) const {
  switch (Index) {
    case kRxColorComment: return &ColorComment;
    case kRxColorClass: return &ColorCharClass;
    case kRxColorClassSpecial: return &ColorCharClassSpecial;
    case 7: return &ColorNest1;
    case 8: return &ColorNest2;
    case 9: return &ColorNest3;
    case 10: return &ColorNest4;
    case 11: return &ColorNest5;
    default: return TSyntaxParserRegexReplace::GetColor(Index);
  }
}

std::u16string TSyntaxParserRegex::GetColorName(int32_t Index) const {
  if (Index >= kRxColorComment && Index <= 11) return ColorName(Index);
  return TSyntaxParserRegexReplace::GetColorName(Index);
}

void TSyntaxParserRegex::SetColors(const TSyntaxColors& Colors) {
  TSyntaxParserRegexReplace::SetColors(Colors);
  if (IsRegexPalette(Colors)) {
    ColorComment.Assign(Colors.GetColors(kRxColorComment));
    ColorCharClass.Assign(Colors.GetColors(kRxColorClass));
    ColorCharClassSpecial.Assign(Colors.GetColors(kRxColorClassSpecial));
    TSyntaxColor* nests[] = {&ColorNest1, &ColorNest2, &ColorNest3, &ColorNest4, &ColorNest5};
    for (int i = 0; i < 5; ++i) nests[i]->Assign(Colors.GetColors(kRxColorNest1 + i));
  } else {
    // Only the comment colour comes from an editor palette here; the class and nesting styles keep
    // what they had.
    ColorComment.AssignColor(Colors.GetColors(kEditorComment));
  }
}

// All four options are reset first, so they are off without a handler and also where the handler
// leaves one untouched. Must run before ParseRegex, which receives the tree carrying them.
void TSyntaxParserRegex::AskOptions(TSyntaxRegex& Tree) {
  Tree.DotAll = Tree.Caseless = Tree.MultiLine = Tree.FreeSpacing = false;
  if (OnOptions) OnOptions(Tree.DotAll, Tree.Caseless, Tree.MultiLine, Tree.FreeSpacing);
}

void TSyntaxParserRegex::Tokenize(TSyntaxRegex& Tree, int64_t Start, int64_t Stop) {
  AskOptions(Tree);
  TRegexParserSyntax& tokenizer = SharedRegexParserSyntax();
  TSyntaxRegexEventsScope scope(tokenizer, OnCheckPlaceholder, OnCheckBackRef);
  tokenizer.ParseRegex(Text, Start, &Tree, Stop);
}

// Nesting colours repeat every five levels: Level 7 gives 7 % 5 = 2, the third one. A container
// with CloseLength 0 was never closed and is shown as an error. The token is not const because a
// range found invalid has its Kind rewritten in the tree.
int32_t TSyntaxParserRegex::KindColor(TSyntaxRegexToken* t) {
  const int32_t nest = kRxColorNest1 + t->Level % 5;
  switch (t->Kind) {
    case kRxLiteral:
    case kRxEscapedPunct:
    case kRxLineBreak:
    case kRxWhitespace: return kRxColorPlain;
    case kRxClass:
    case kRxSubtraction: return t->CloseLength > 0 ? kRxColorClass : kRxColorError;
    case kRxClassLiteral: return kRxColorClass;
    case kRxClassRange:
      if (IsInvalidRange(t)) {
        t->Kind = kRxInvalidRange;
        return kRxColorError;
      }
      return kRxColorClass;
    case kRxComment:
    case kRxCallout: return kRxColorComment;
    case kRxAlternation: return t->Parent ? nest : kRxColorSpecial;
    case kRxGroup:
    case kRxConditional: return t->CloseLength > 0 ? nest : kRxColorError;
    case kRxQuantifier:
    case kRxBackref:
    case kRxPlaceholder: return kRxColorSpecial;
    default: break;
  }
  // These range tests rely on the declared order of the kinds; a kind inserted between the bounds
  // silently takes this colour.
  if (t->Kind >= kRxSpecial && t->Kind <= kRxAnchor) return kRxColorSpecial;
  if (t->Kind >= kRxModifiers && t->Kind <= kRxCategory + 5) return kRxColorSpecial;
  if (t->Kind == kRxClassEscape || (t->Kind >= kRxClassShorthand && t->Kind <= kRxClassPosix))
    return kRxColorClassSpecial;
  return kRxColorError;
}

// Visits the tree in text order without recursion, going down by FirstChild and back up by Parent,
// so deep nesting costs no stack and runs are added with ascending Start. For a closed group "(a)"
// at 0 it adds the nesting colour at 0, plain at 1 and the nesting colour again at 2.
void TSyntaxParserRegex::ColorTokens(TSyntaxRegexToken* First) {
  TSyntaxRegexToken* t = First;
  while (t) {
    AddColor(KindColor(t), t->Start);
    if (t->FirstChild) {
      t = t->FirstChild;
      continue;
    }
    // Up through every container whose last child this was: its closing part takes its colour again.
    while (!t->Next) {
      TSyntaxRegexToken* c = t->Parent;
      if (!c) return;
      // An unclosed container has no closing part to colour. One without children never gets here
      // for itself, and needs no second run since its opening colour simply continues.
      if (c->CloseLength > 0)
        AddColor(c->Kind == kRxClass || c->Kind == kRxSubtraction ? kRxColorClass : kRxColorNest1 + c->Level % 5,
                 c->Stop - c->CloseLength);
      t = c;
    }
    t = t->Next;
  }
}

// Goes one level deeper per turn: siblings ending at or before Pos are skipped, then the opening
// and closing parts of the next token are tested. In "a(b)" with Pos 3, the literal is skipped and
// the group 1 .. 4 matches at its closing part, giving bracket 3 .. 4 and match 1 .. 2. Unclosed
// containers never match, but their children are still searched.
bool TSyntaxParserRegex::FindBracketIn(const TSyntaxRegex& Tree, int64_t Pos, int64_t& BracketStart,
                                       int64_t& BracketEnd, int64_t& MatchStart, int64_t& MatchEnd) {
  for (const TSyntaxRegexToken* t = Tree.First; t;) {
    while (t && t->Stop <= Pos) t = t->Next;
    if (!t) break;
    if (t->CloseLength > 0) {
      if (Pos >= t->Start && Pos < t->Start + t->OpenLength) {
        BracketStart = t->Start;
        BracketEnd = t->Start + t->OpenLength;
        MatchStart = t->Stop - t->CloseLength;
        MatchEnd = t->Stop;
        return true;
      }
      if (Pos >= t->Stop - t->CloseLength && Pos < t->Stop) {
        BracketStart = t->Stop - t->CloseLength;
        BracketEnd = t->Stop;
        MatchStart = t->Start;
        MatchEnd = t->Start + t->OpenLength;
        return true;
      }
    }
    t = t->FirstChild;
  }
  return false;
}

void TSyntaxParserRegex::FindBracketMatch(bool, bool, bool, int64_t& BracketStart, int64_t& BracketEnd,
                                          int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  // BracketStart carries the position in and the result out, so the input is saved first. On a
  // miss both starts become -1 and the two ends are left unchanged.
  const int64_t pos = BracketStart;
  State = 0;
  TSyntaxDataRegex* data = RegexData();
  if (!data || !data->Tree || !FindBracketIn(*data->Tree, pos, BracketStart, BracketEnd, MatchStart, MatchEnd)) {
    BracketStart = -1;
    MatchStart = -1;
  }
}
