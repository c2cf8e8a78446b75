// Replacement building: the element chain, and the matcher's operations that turn it into the replacement of
// the current match (as a string, into another buffer, or over the match in the searched buffer).
//
// Every element resolves, by the same rules for all ways of building, into one piece: text, the capture of a
// group (inserted into buffers as a byte copy), raw bytes, or a range of the searched buffer. The writers
// differ only in what they do with a piece.
#include "pattern/VQPatternReplace.h"

#include <algorithm>
#include <vector>

#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternPlaceholder.h"
#include "text/VQEditDataFormats.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataGapString.h"

// ---- Elements

TReplaceToken* TReplaceToken::CreateGroupRef(TPatternGroup* group, uint8_t caseConversion, bool adaptCase) {
  auto* t = new TReplaceToken;
  t->Group = group;
  t->CaseConversion = caseConversion;
  t->AdaptCase = adaptCase;
  if (group) group->Used = true;
  return t;
}

TReplaceToken* TReplaceToken::CreateSpecial(uint8_t kind, uint8_t caseConversion, bool adaptCase) {
  auto* t = new TReplaceToken;
  t->Special = kind;
  t->CaseConversion = caseConversion;
  t->AdaptCase = adaptCase;
  return t;
}

TReplaceToken* TReplaceToken::CreateText(std::u16string_view text, bool adaptCase) {
  auto* t = new TReplaceToken;
  t->Text = text;
  t->AdaptCase = adaptCase;
  return t;
}

TReplaceToken* TReplaceToken::CreateBytes(std::string_view bytes) {
  auto* t = new TReplaceToken;
  t->Bytes = bytes;
  return t;
}

TReplaceToken* TReplaceToken::CreatePlaceholder(TPatternPlaceholder* placeholder) {
  auto* t = new TReplaceToken;
  t->Placeholder = placeholder;
  return t;
}

void TReplaceToken::FreeChain(TReplaceToken* token) {
  while (token) {
    TReplaceToken* next = token->Next;
    delete token;
    token = next;
  }
}

TPatternReplacement::~TPatternReplacement() { TReplaceToken::FreeChain(Head); }

void TPatternReplacement::Add(TReplaceToken* token) {
  token->Next = nullptr;
  if (Tail)
    Tail->Next = token;
  else
    Head = token;
  Tail = token;
}

void TPatternReplacement::RemoveLast() {
  if (!Tail) return;
  if (Head == Tail) {
    delete Head;
    Head = Tail = nullptr;
    return;
  }
  TReplaceToken* t = Head;
  while (t->Next != Tail) t = t->Next;
  delete Tail;
  t->Next = nullptr;
  Tail = t;
}

namespace {

// The group at the place of group in the chain from oldChain, in the chain from newChain; nullptr when group is
// not in the old chain (or the new chain is shorter).
TPatternGroup* MapByPlace(const TPatternGroup* group, const TPatternGroup* oldChain, TPatternGroup* newChain) {
  for (; oldChain && newChain; oldChain = oldChain->Next, newChain = newChain->Next)
    if (oldChain == group) return newChain;
  return nullptr;
}

TPatternGroup* MapGroup(TPatternGroup* group, TPatternGroup* oldGroups, TPatternGroup* newGroups,
                        TPatternGroup* oldExternal, TPatternGroup* newExternal) {
  if (!group) return nullptr;
  if (TPatternGroup* g = MapByPlace(group, oldGroups, newGroups)) return g;
  if (TPatternGroup* g = MapByPlace(group, oldExternal, newExternal)) return g;
  return group;
}

}  // namespace

std::unique_ptr<TPatternReplacement> TPatternReplacement::Copy(TPatternGroup* oldGroups, TPatternGroup* newGroups,
                                                               TPatternGroup* newExternal,
                                                               TPatternGroup* oldExternal) const {
  auto copy = std::make_unique<TPatternReplacement>();
  for (const TReplaceToken* t = Head; t; t = t->Next) {
    auto* c = new TReplaceToken;
    c->Text = t->Text;
    c->Placeholder = t->Placeholder;
    c->Group = MapGroup(t->Group, oldGroups, newGroups, oldExternal, newExternal);
    c->CaseConversion = t->CaseConversion;
    c->AdaptCase = t->AdaptCase;
    c->Special = t->Special;
    c->Bytes = t->Bytes;
    copy->Add(c);
  }
  return copy;
}

std::u16string TPatternReplacement::GetLiteralText() const {
  std::u16string s;
  for (const TReplaceToken* t = Head; t; t = t->Next) s += t->Text;
  return s;
}

bool TPatternReplacement::IsLiteral() const {
  for (const TReplaceToken* t = Head; t; t = t->Next)
    if (!t->IsPlainText()) return false;
  return true;
}

// ---- Building

namespace {

bool HasText(const TPatternGroup* g) { return g && g->TookPart() && g->LastLength() != 0; }

std::u16string ConvertCase(std::u16string_view s, uint8_t conversion) {
  switch (conversion) {
    case kCaseUpper: return UnicodeUpperCase(s);
    case kCaseLower: return UnicodeLowerCase(s);
    case kCaseInitials: return UnicodeTitleCase(s);
    case kCaseFirst: return UnicodeSentenceCase(s);
    default: return std::u16string(s);
  }
}

// Bytes read as text of a data format (format 0, raw bytes: each byte one character).
std::u16string DecodeBytes(std::string_view bytes, TVQEditDataFormat format) {
  if (format == dfBytes) return ByteToUnicodeString(bytes);
  TVQEditorDataUnicodeString text;
  text.AppendEncoded(bytes, format);
  return text.Text();
}

// What one element inserts.
struct TPiece {
  enum TKind : uint8_t { kNothing, kText, kGroup, kBytes, kRange };
  TKind Kind = kNothing;
  std::u16string Text;
  TPatternGroup* Group = nullptr;      // kGroup: a group that took part with text
  const std::string* Bytes = nullptr;  // kBytes
  uint8_t Special = kReplaceNone;      // kRange: kReplaceSubject, kReplaceBeforeMatch or kReplaceAfterMatch
};

}  // namespace

// The element rules and the three writers. A friend of the matcher: it reads the match and edits the buffer.
class TReplacementWriter {
 public:
  explicit TReplacementWriter(TPatternMatcher& m) : m_(m) {}

  // The element rules, in their order of test.
  TPiece Resolve(const TReplaceToken* t) {
    TPiece p;
    if (!t->Text.empty()) {
      p.Kind = TPiece::kText;
      TPatternGroup* model = t->Group ? t->Group : m_.Pattern->Groups;
      p.Text = t->AdaptCase && HasText(model) ? UnicodeAdaptCase(m_.GetGroupText(model), t->Text) : t->Text;
    } else if (t->Placeholder && !t->Placeholder->Value.empty()) {
      p.Kind = TPiece::kText;
      const TPatternPlaceholder* ph = t->Placeholder;
      p.Text = HasText(ph->CaseGroup) ? UnicodeAdaptCase(m_.GetGroupText(ph->CaseGroup), ph->Value) : ph->Value;
    } else if (HasText(t->Group)) {
      if (t->CaseConversion == kCaseNone) {
        p.Kind = TPiece::kGroup;
        p.Group = t->Group;
      } else {
        p.Kind = TPiece::kText;
        p.Text = ConvertCase(m_.GetGroupText(t->Group), t->CaseConversion);
      }
    } else if (!t->Bytes.empty()) {
      p.Kind = TPiece::kBytes;
      p.Bytes = &t->Bytes;
    } else if (t->Special == kReplaceLastGroup) {
      // Looked up for every match: another match may end with another group taking part.
      TPatternGroup* last = m_.GetLastMatchedGroup();
      if (HasText(last)) {
        p.Kind = TPiece::kGroup;
        p.Group = last;
      }
    } else if (t->Special >= kReplaceSubject && t->Special <= kReplaceAfterMatch && m_.Data) {
      const auto [a, b] = SpecialRange(t->Special);
      if (a < b) {
        p.Kind = TPiece::kRange;
        p.Special = t->Special;
      }
    }
    return p;
  }

  std::u16string BuildString(const TPatternReplacement* tokens) {
    std::u16string out;
    if (!tokens) return out;
    for (const TReplaceToken* t = tokens->Head; t; t = t->Next) {
      TPiece p = Resolve(t);
      switch (p.Kind) {
        case TPiece::kText: out += p.Text; break;
        case TPiece::kGroup: out += m_.GetGroupText(p.Group); break;
        case TPiece::kBytes: {
          const bool searchedEncoding = m_.Data && !UnicodeDataFormats.Contains(m_.Data->DataFormat);
          out += DecodeBytes(*p.Bytes, searchedEncoding ? m_.Data->DataFormat : AnsiDataFormat);
          break;
        }
        case TPiece::kRange: {
          const auto [a, b] = SpecialRange(p.Special);
          std::u16string s;
          m_.Data->GetTextBetween(s, a, b);
          out += s;
          break;
        }
        case TPiece::kNothing: break;
      }
    }
    return out;
  }

  void Insert(const TPatternReplacement* tokens, TVQEditorData* target, PosVQEdit& pos) {
    if (!tokens) return;
    for (const TReplaceToken* t = tokens->Head; t; t = t->Next) {
      TPiece p = Resolve(t);
      switch (p.Kind) {
        case TPiece::kText: target->InsertText(pos, p.Text); break;
        case TPiece::kGroup: InsertGroup(target, pos, p.Group); break;
        case TPiece::kBytes: InsertBytes(target, pos, *p.Bytes); break;
        case TPiece::kRange: {
          const auto [a, b] = SpecialRange(p.Special);
          target->InsertRangeBetween(pos, *m_.Data, a, b);
          break;
        }
        case TPiece::kNothing: break;
      }
    }
  }

  // Writes the replacement over the match in the searched buffer. The match text stays in the buffer right after
  // the insert position until it is either kept (a reference to exactly the whole match moves the insert position
  // past it) or deleted at the end; the text after the match always follows it.
  void ReplaceInPlace(const TPatternReplacement* tokens) {
    TVQEditorData* data = m_.Data;
    if (!data) return;
    const int64_t matchStart = m_.MatchStart.Offset, matchEnd = m_.MatchEnd.Offset;
    const int64_t matchLength = matchEnd - matchStart;
    const int64_t afterLength = std::max<int64_t>(0, m_.LimitEnd - matchEnd);
    SaveCaptures(tokens);
    // The match start is a placed position: starting from it spares a walk along the buffer's blocks.
    PosVQEdit pos = m_.MatchStart;
    data->SyncPos(pos);
    bool kept = false;
    // Where the text that followed the match lies now.
    auto afterStart = [&] { return pos.Offset + (kept ? 0 : matchLength); };
    auto copyIn = [&](int64_t a, int64_t b) {
      if (a < b) data->InsertDataAndFree(pos, data->CopyBetween(a, b));
    };
    auto keepOrCopyMatch = [&](TPatternGroup* group) {
      if (!kept) {
        pos.Offset += matchLength;
        data->SyncPos(pos);
        kept = true;
      } else if (TVQEditorData* copy = m_.GetGroupData(group)) {
        data->InsertDataCopy(pos, *copy);
      }
    };
    for (const TReplaceToken* t = tokens ? tokens->Head : nullptr; t; t = t->Next) {
      TPiece p = Resolve(t);
      switch (p.Kind) {
        case TPiece::kText: data->InsertText(pos, p.Text); break;
        case TPiece::kBytes: InsertBytes(data, pos, *p.Bytes); break;
        case TPiece::kGroup: {
          const TPatternGroup* g = p.Group;
          const bool wholeMatch = std::min(g->LastStart(), g->LastEnd()) == matchStart &&
                                  std::max(g->LastStart(), g->LastEnd()) == matchEnd;
          if (wholeMatch && !kept)
            keepOrCopyMatch(p.Group);
          else
            InsertGroup(data, pos, p.Group);
          break;
        }
        case TPiece::kRange:
          if (p.Special != kReplaceAfterMatch) copyIn(m_.LimitStart, matchStart);
          if (p.Special == kReplaceSubject && matchLength > 0) keepOrCopyMatch(m_.Pattern->Groups);
          if (p.Special != kReplaceBeforeMatch) copyIn(afterStart(), afterStart() + afterLength);
          break;
        case TPiece::kNothing: break;
      }
    }
    if (!kept && matchLength > 0) data->DeleteRange(pos, pos.Offset + matchLength);
    const int64_t delta = pos.Offset - matchEnd;
    m_.LimitEnd += delta;
    m_.RangeEnd.Offset = std::max<int64_t>(0, m_.RangeEnd.Offset + delta);
    data->InitPos(m_.RangeEnd);
    // The edits may have freed the blocks the old positions named; pos is kept placed by every edit, and the
    // match start lies at or before it, so it is found by walking back from there.
    m_.MatchStart = pos;
    m_.MatchStart.Offset = matchStart;
    data->SyncPos(m_.MatchStart);
    m_.MatchEnd = pos;
    m_.BeginSearch(data);  // the string buffer's text may have moved
  }

 private:
  std::pair<int64_t, int64_t> SpecialRange(uint8_t special) const {
    switch (special) {
      case kReplaceSubject: return {m_.LimitStart, m_.LimitEnd};
      case kReplaceBeforeMatch: return {m_.LimitStart, m_.MatchStart.Offset};
      default: return {m_.MatchEnd.Offset, m_.LimitEnd};
    }
  }

  void InsertGroup(TVQEditorData* target, PosVQEdit& pos, TPatternGroup* group) {
    if (TVQEditorData* copy = m_.GetGroupData(group))
      target->InsertDataCopy(pos, *copy);
    else
      target->InsertText(pos, m_.GetGroupText(group));  // only the text was kept (the buffer is gone)
  }

  static void InsertBytes(TVQEditorData* target, PosVQEdit& pos, const std::string& bytes) {
    const TVQEditDataFormat format =
        UnicodeDataFormats.Contains(target->DataFormat) ? AnsiDataFormat : target->DataFormat;
    target->InsertEncoded(pos, bytes, format);
  }

  // Caches what the elements will read of the captures before the buffer changes: byte copies for references,
  // texts for conversions and case models.
  void SaveCaptures(const TPatternReplacement* tokens) {
    if (!tokens) return;
    for (const TReplaceToken* t = tokens->Head; t; t = t->Next) {
      if (!t->Text.empty()) {
        if (t->AdaptCase) m_.GetGroupText(t->Group ? t->Group : m_.Pattern->Groups);
      } else if (t->Placeholder && !t->Placeholder->Value.empty()) {
        if (t->Placeholder->CaseGroup) m_.GetGroupText(t->Placeholder->CaseGroup);
      } else if (HasText(t->Group)) {
        if (t->CaseConversion == kCaseNone)
          m_.GetGroupData(t->Group);
        else
          m_.GetGroupText(t->Group);
      } else if (t->Special == kReplaceLastGroup) {
        if (TPatternGroup* last = m_.GetLastMatchedGroup()) m_.GetGroupData(last);
      } else if (t->Special == kReplaceSubject && t->Text.empty()) {
        m_.GetGroupData(m_.Pattern->Groups);
      }
    }
  }

  TPatternMatcher& m_;
};

std::u16string TPatternMatcher::GetReplacementText(const TPatternReplacement* tokens) {
  return TReplacementWriter(*this).BuildString(tokens);
}

void TPatternMatcher::InsertReplacement(const TPatternReplacement* tokens, TVQEditorData* target, PosVQEdit& position) {
  TReplacementWriter(*this).Insert(tokens, target, position);
}

void TPatternMatcher::AppendReplacement(const TPatternReplacement* tokens, TVQEditorData* target) {
  PosVQEdit pos;
  pos.Offset = target->Size;
  target->InitPos(pos);
  InsertReplacement(tokens, target, pos);
}

void TPatternMatcher::ReplaceMatch(const TPatternReplacement* tokens) {
  TReplacementWriter(*this).ReplaceInPlace(tokens);
}

int64_t TPatternMatcher::ReplaceAll(const TPatternReplacement* tokens, TVQEditorData* buffer) {
  // The buffer stays as it is while the search runs, so each match and each replacement reads the original
  // text (a lookbehind after an earlier match, "$`"); the replaced span, from the first match's start to the
  // last match's end, is assembled in a new buffer of the same kind and format and written over it in one edit.
  if (!FindFirst(buffer)) return 0;
  const int64_t first = MatchStart.Offset;
  TVQEditorDataPtr replaced = buffer->CopyBetween(first, first);
  PosVQEdit out;
  replaced->InitPos(out);
  int64_t count = 0, last = first;
  do {
    if (MatchStart.Offset > last) replaced->InsertRangeBetween(out, *buffer, last, MatchStart.Offset);
    InsertReplacement(tokens, replaced.get(), out);
    last = MatchEnd.Offset;
    ++count;
  } while (FindNext());
  // A search that gave up (too complex, aborted) has not listed every match: nothing is replaced.
  if (TooComplex || AbortSeen()) return 0;
  PosVQEdit at;
  at.Offset = first;
  buffer->InitPos(at);
  buffer->ReplaceWithDataAndFree(at, std::move(replaced), last);
  return count;
}

std::u16string TPatternMatcher::ReplaceAllInString(const TPatternReplacement* tokens, std::u16string_view text) {
  struct Release {
    TPatternMatcher* m;
    ~Release() { m->ReleaseData(); }
  } release{this};
  TVQEditorDataUnicodeString buffer{std::u16string(text)};
  ReplaceAll(tokens, &buffer);
  return buffer.Text();
}

void TPatternMatcher::PrepareContextTokens(TPatternReplacement* tokens, const TVQEditorData& buffer, int64_t matchEnd,
                                           int64_t matchStart) {
  if (!tokens) return;
  for (TReplaceToken* t = tokens->Head; t; t = t->Next) {
    if (t->Special < kReplaceSubject) continue;
    t->Text.clear();
    t->Bytes.clear();
    if (t->Special == kReplaceSubject)
      buffer.GetText(t->Text);
    else if (t->Special == kReplaceBeforeMatch && matchStart > 0)
      buffer.GetTextBetween(t->Text, 0, matchStart);
    else if (t->Special == kReplaceAfterMatch && matchEnd < buffer.Size)
      buffer.GetTextBetween(t->Text, matchEnd, buffer.Size);
  }
}

void TPatternMatcher::ClearContextTokens(TPatternReplacement* tokens) {
  if (!tokens) return;
  for (TReplaceToken* t = tokens->Head; t; t = t->Next) {
    if (t->Special <= kReplaceLastGroup) continue;
    t->Text.clear();
    t->Bytes.clear();
  }
}

// ---- TPatternMatcherReplacer

void TPatternMatcherReplacer::AppendReplacement(TVQEditorData* target) {
  if (Replacement) TPatternMatcher::AppendReplacement(Replacement.get(), target);
}

void TPatternMatcherReplacer::PrepareContext(TVQEditorData* buffer, int64_t matchEnd, int64_t matchStart) {
  if (Replacement && buffer) PrepareContextTokens(Replacement.get(), *buffer, matchEnd, matchStart);
}

void TPatternMatcherReplacer::ClearContext() {
  if (Replacement) ClearContextTokens(Replacement.get());
}
