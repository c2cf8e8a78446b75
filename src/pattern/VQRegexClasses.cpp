// The regex compiler's character classes: "[...]" with members, ranges (also written backwards), escapes,
// Unicode properties, POSIX brackets and nested subtraction ("[a-z-[aeiou]]").
//
// A class keeps two representations side by side: a set of UTF-16 code units for the members written as
// characters, and a 256-bit byte map for the members written as bytes ("\x41", octal escapes, and every
// literal of a byte regex). A single member read waits as pending until the next token shows whether it
// starts a range; ranges of mixed kinds are resolved toward the kind that can hold both ends. Shared sets
// (the whitespace set, POSIX sets) are united without being copied until something is added to them.
#include <cassert>

#include "pattern/VQRegexNumbers.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexProperties.h"
#include "text/VQEditDataFormats.h"

namespace {

// A null pointer is accepted, and a set marked Shared is left alone because others go on using it.
// Everything here that gives up a set goes through this function rather than a plain delete.
void FreeSet(TPatternChar* set) {
  if (set && !set->Shared) delete set;
}

bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Flipping bit 0x20 switches the case of an ASCII letter: 0x41 "A" gives 0x61 "a" and the other
// way round. Bytes outside A-Z and a-z have no partner here, so they are set alone even when
// ignoreCase is on.
void SetByte(TPatternBytes& bytes, int b, bool ignoreCase) {
  bytes.set(b);
  if (ignoreCase && IsAsciiLetter(b)) bytes.set(b ^ 0x20);
}

bool IsHighHalf(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowHalf(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The set of one member (with its case variants when ignoreCase; the tables have none beyond the BMP).
std::unique_ptr<TPatternChar> MemberSet(char32_t c, bool ignoreCase) {
  if (c < kFirstSupplementary)
    return ignoreCase ? TPatternChar::CreateSameLowercase(static_cast<char16_t>(c))
                      : TPatternChar::Create(static_cast<char16_t>(c));
  // A supplementary character does not fit a char16_t, so it is stored in the pairs of an
  // otherwise empty set.
  auto set = std::make_unique<TPatternChar>();
  set->IncludePairs(c, c);
  return set;
}

}  // namespace

// Frees what an earlier class may have left behind, including the outer classes still stacked, and
// clears the flags. ClassSet and ClassBytes must therefore be null or still owned by the parser
// whenever a handler returns; a pointer already given to a token would be deleted here a second
// time.
void TRegexParser::ResetClassState() {
  FreeSet(ClassSet);
  ClassSet = nullptr;
  delete ClassBytes;
  ClassBytes = nullptr;
  for (TPatternChar* set : OuterSets) FreeSet(set);
  OuterSets.clear();
  for (TPatternBytes* bytes : OuterByteMaps) delete bytes;
  OuterByteMaps.clear();
  HasPendingChar = HasPendingByte = RangePending = ByteRangePending = false;
  WaitingHigh = 0;
  ClassNegated = HyphenIsLiteral = SubtractionClosed = false;
}

// SubtractionClosed is set by a closing "]" and cleared only by ResetClassState, so after an inner
// class nothing but the outer "]" may follow: "[a-z-[aeiou]b]" fails at "b".
void TRegexParser::CheckSubtractionClosed(const TBackTrackInfo& s) {
  if (SubtractionClosed)
    Fail(s, u"A subtraction must be the last element in a character class", {}, u"xmlcharclass.html");
}

// ---- Members

void TRegexParser::ClassAddChars(TPatternChar* set) {
  // Takes over the set it is given, so the caller must not use it afterwards. The first set is
  // adopted as it is, even a Shared one; that is why the later branches check Shared before
  // changing ClassSet in place.
  if (!ClassSet) {
    ClassSet = set;
  } else if (!ClassSet->Shared && set->MemberCount() <= 2) {
    // A set of one or two members is merged in place, which spares building a new set for every
    // literal. The counter is an int because a char16_t could never exceed a High of 0xFFFF and
    // the loop would not end.
    for (int c = set->Low; c <= set->High; ++c)
      if (set->Contains(static_cast<char16_t>(c))) ClassSet->Include(static_cast<char16_t>(c));
    if (!set->Pairs.empty()) ClassSet->Pairs = PairsUnion(ClassSet->Pairs, set->Pairs);
    FreeSet(set);
  } else {
    // The union is built before its two sources are released, and FreeSet spares whichever of them
    // is Shared.
    TPatternChar* joined = ClassSet->Union(*set).release();
    FreeSet(ClassSet);
    FreeSet(set);
    ClassSet = joined;
  }
}

// Turns the pending member into a real one. It has to run before anything else is stored as
// pending, since there is only one slot of each kind. Case variants are added here, by the options
// in force at this moment.
void TRegexParser::ClassFlush() {
  const bool ci = CurrentOptions().CaseInsensitive;
  if (HasPendingChar) {
    HasPendingChar = false;
    ClassAddChars(MemberSet(PendingChar, ci).release());
  }
  if (HasPendingByte) {
    HasPendingByte = false;
    if (!ClassBytes) ClassBytes = new TPatternBytes;
    SetByte(*ClassBytes, PendingByte, ci);
  }
}

// Receives the text one code unit at a time and joins surrogate pairs, so that a supplementary
// character is one member and can be the end of a range. For U+1F600 the unit D83D is kept in
// WaitingHigh, and DE00 then completes the member.
void TRegexParser::ClassUnit(const TBackTrackInfo& s, char16_t c) {
  if (WaitingHigh) {
    const char16_t high = WaitingHigh;
    WaitingHigh = 0;
    if (IsLowHalf(c)) return ClassMember(s, PairCode(high, c), false);
    ClassMember(s, high, false);
  }
  // Looks ahead on a copy of the position, so the match itself does not move, and not past
  // RangeEndPos. A high half with no low half after it becomes a member by itself.
  if (IsHighHalf(c) && s.Pos.Offset < RangeEndPos) {
    PosVQEdit p = s.Pos;
    Data->InitPos(p);
    if (IsLowHalf(Data->ReadNextChar(p))) {
      WaitingHigh = c;
      return;
    }
  }
  ClassMember(s, c, false);
}

// The new member only becomes pending, as a following "-" may make it the start of a range. In
// "a-z", "a" waits, the hyphen moves it to RangeStart, and "z" arrives with RangePending set and
// completes the range at once.
void TRegexParser::ClassMember(const TBackTrackInfo& s, char32_t c, bool isByte) {
  CheckSubtractionClosed(s);
  ClassFlush();
  if (isByte) {
    PendingByte = static_cast<uint8_t>(c);
    HasPendingByte = true;
  } else {
    PendingChar = c;
    HasPendingChar = true;
  }
  if (RangePending || ByteRangePending) ClassCompleteRange();
}

// Expects a stored range start and the end as the pending member. All four flags are cleared
// first, so a range that is then refused leaves nothing behind.
void TRegexParser::ClassCompleteRange() {
  bool startByte = ByteRangePending;
  int start = startByte ? ByteRangeStart : RangeStart;
  bool endByte = HasPendingByte;
  int end = endByte ? PendingByte : PendingChar;
  RangePending = ByteRangePending = HasPendingChar = HasPendingByte = false;
  HyphenIsLiteral = true;
  // With "\x41-z" the end is 122, so bytes 0x41 to 0x7A are set; with "\x41" up to U+0100 the end
  // is 256 and the range is one of characters. A character start from 256 on with a byte end is
  // necessarily backwards and goes on to the test below.
  if (startByte != endByte) {
    // One end a byte, the other a character: a character end from 256 on makes a character range, a
    // character start from 256 on likewise; otherwise the range is one of bytes.
    if (startByte)
      startByte = end < 256;
    else
      startByte = start < 256;
    endByte = startByte;
  }
  const bool ci = CurrentOptions().CaseInsensitive;
  // When inverted ranges are allowed "z-a" means the same as "a-z"; otherwise the range adds no
  // members.
  if (start > end) {
    if (!AllowInvertedRange()) return;
    std::swap(start, end);
  }
  if (!startByte) {
    std::unique_ptr<TPatternChar> range;
    if (end < static_cast<int>(kFirstSupplementary)) {
      range = TPatternChar::CreateRange(static_cast<char16_t>(start), static_cast<char16_t>(end));
    } else {
      // A range that reaches beyond the BMP: its code units up to U+FFFF and its supplementary characters.
      range = start < static_cast<int>(kFirstSupplementary)
                  ? TPatternChar::CreateRange(static_cast<char16_t>(start), 0xFFFF)
                  : std::make_unique<TPatternChar>();
      // Pairs that CreateRange may have put in are dropped, so that exactly those up to end are
      // included. U+FF00 to U+1F600 gives the units FF00 to FFFF and the pairs U+10000 to U+1F600.
      range->Pairs.clear();
      range->IncludePairs(std::max<char32_t>(start, kFirstSupplementary), end);
    }
    if (ci) range = range->SameLowercase();
    ClassAddChars(range.release());
    return;
  }
  if (!ClassBytes) ClassBytes = new TPatternBytes;
  // Both ends are below 256 here, whatever kind they were written as, so each index fits the map.
  for (int b = start; b <= end; ++b) SetByte(*ClassBytes, b, ci);
}

// Handles a range that never got its end: in "[a-]" both "a" and "-" become ordinary members. The
// start keeps its kind, while the hyphen is added as a character.
void TRegexParser::FlushPendingRange() {
  if (RangePending) {
    RangePending = false;
    PendingChar = RangeStart;
    HasPendingChar = true;
  } else if (ByteRangePending) {
    ByteRangePending = false;
    PendingByte = ByteRangeStart;
    HasPendingByte = true;
  } else {
    return;
  }
  // The start is flushed before the hyphen is stored, because both may need the PendingChar slot.
  ClassFlush();
  PendingChar = u'-';
  HasPendingChar = true;
  ClassFlush();
}

// The hyphen is left pending rather than added, so another hyphen after it can still make it the
// start of a range.
void TRegexParser::AddLiteralHyphen() {
  ClassFlush();
  PendingChar = u'-';
  HasPendingChar = true;
}

// Takes over the set. A set cannot end a range, so in "[a-\d]" the "a" and the "-" are added as
// literals before the digits.
void TRegexParser::ClassAddSet(const TBackTrackInfo& s, TPatternChar* set) {
  // The set is freed before the check, since Fail does not come back and nothing else would
  // release it.
  if (SubtractionClosed) FreeSet(set);
  CheckSubtractionClosed(s);
  ClassFlush();
  FlushPendingRange();
  ClassAddChars(set);
  HyphenIsLiteral = false;
}

// The class so far becomes its complement. Byte members are folded into the character set first (as the
// characters they stand for in the single-byte code page), so that the complement leaves out both kinds.
void TRegexParser::ClassComplement() {
  // The result is a new set that is not Shared, and the byte map is gone. A caller must clear
  // ClassNegated afterwards, or the class would be inverted a second time.
  std::unique_ptr<TPatternChar> all = TPatternChar::CreateRange(0, 0xFFFF);
  if (ClassSet) all->Subtract(*ClassSet);
  if (ClassBytes) all->ExcludeBytes(*ClassBytes, SingleByteDataFormat);
  FreeSet(ClassSet);
  delete ClassBytes;
  ClassBytes = nullptr;
  ClassSet = all.release();
}

// Adds the text of a quotation, where every character is literal. Since it goes through
// ClassMember, a range begun before the quotation is completed by its first character, and its
// last one stays pending and may start a range. Hyphens inside never reach HandleClassHyphen, so
// they form no ranges.
void TRegexParser::AddQuotedMembers(const TBackTrackInfo& s, int64_t start, int64_t end) {
  if (end <= start) return;
  if (ByteRegex) {
    ByteString bytes;
    Data->GetBytesBetween(bytes, start, end);
    for (char b : bytes) ClassMember(s, static_cast<uint8_t>(b), true);
    return;
  }
  const std::u16string text = TextBetween(start, end);
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighHalf(text[i]) && i + 1 < text.size() && IsLowHalf(text[i + 1])) {
      ClassMember(s, PairCode(text[i], text[i + 1]), false);
      ++i;
    } else {
      ClassMember(s, text[i], false);
    }
  }
}

// ---- Handlers

THookCode TRegexParser::HandleClassOpen(const TBackTrackInfo& s) {
  ResetClassState();
  ++ClassDepth;
  ClassStart = CurrentPos.Offset;
  // Must follow ResetClassState, which clears this flag.
  HyphenIsLiteral = true;
  return Accept(s);
}

THookCode TRegexParser::HandleClassNegate(const TBackTrackInfo& s) {
  // The "^" is optional; a count of zero means it was absent.
  if (s.Count > 0) ClassNegated = true;
  return Accept(s);
}

THookCode TRegexParser::HandleClassChar(const TBackTrackInfo& s) {
  if (s.Count == 0) return kRegexContinue;  // the optional leading "]" or "-" was not there
  if (ByteRegex)
    ClassMember(s, TokenLastByte(s), true);
  else
    ClassUnit(s, TokenLastChar(s));
  return Accept(s);
}

// Set escapes such as "\d" go to ClassAddSet, the others become single members. An escaped hyphen
// is a member too and not a range operator, so "[a\-z]" holds exactly "a", "-" and "z".
THookCode TRegexParser::HandleClassEscape(const TBackTrackInfo& s) {
  const char16_t c = TokenLastChar(s);
  if (StartQuotation(c, s)) return kRegexContinue;
  if (c == u'E') {
    // Outside a quotation "\E" is ignored.
    if (Quoting) {
      Quoting = false;
      // The position is already past "\E", so the quoted text ends two characters earlier.
      AddQuotedMembers(s, QuoteStart, CharsBefore(s.Pos.Offset, 2));
    }
    return Accept(s);
  }
  switch (c) {
    case u'd': ClassAddSet(s, TPatternChar::CreateCategories(kDigitCategoryMask).release()); break;
    case u'D': ClassAddSet(s, TPatternChar::CreateCategories(kAllCategoryMask & ~kDigitCategoryMask).release()); break;
    case u'w': ClassAddSet(s, TPatternChar::CreateCategories(kWordCategoryMask).release()); break;
    case u'W': ClassAddSet(s, TPatternChar::CreateCategories(kAllCategoryMask & ~kWordCategoryMask).release()); break;
    // The shared set itself is handed over without a copy, whereas "\S" below builds a new set
    // that the class owns.
    case u's': ClassAddSet(s, SharedCharSet(TSharedCharSet::Whitespace)); break;
    case u'S': ClassAddSet(s, SharedCharSet(TSharedCharSet::Whitespace)->Complement().release()); break;
    default: {
      char16_t member = c;
      switch (c) {
        case u'a': member = 7; break;
        case u'b': member = 8; break;
        case u'e': member = 27; break;
        case u'f': member = 12; break;
        case u'n': member = 10; break;
        case u'r': member = 13; break;
        case u't': member = 9; break;
        case u'v': member = 11; break;
        default:
          // In a byte regex the member is the byte as it stands in the text, not the character
          // read from it.
          if (ByteRegex) member = TokenLastByte(s);
      }
      if (ByteRegex)
        ClassMember(s, member, true);
      else
        ClassUnit(s, member);
    }
  }
  return Accept(s);
}

// The text ended inside the class, which is accepted only within a quotation: everything from
// QuoteStart on becomes members, except a single backslash at the very end.
THookCode TRegexParser::HandleClassEscapeAtEnd(const TBackTrackInfo& s) {
  CheckSubtractionClosed(s);
  if (!Quoting) UnknownToken(s);
  Quoting = false;
  int64_t end = s.Pos.Offset;
  if (end > QuoteStart && CharBefore(end) == u'\\') end = CharsBefore(end, 1);
  AddQuotedMembers(s, QuoteStart, end);
  return Accept(s);
}

THookCode TRegexParser::HandleClassOctal(const TBackTrackInfo& s) {
  const std::u16string text = TokenText(s);  // "\" and one to four octal digits, up to 255
  // Always a byte, even in a character regex: "\101" gives the digits "101", in base 8 the value
  // 65, so byte 0x41.
  ClassMember(s, static_cast<char16_t>(RegexDigitsValue(std::u16string_view(text).substr(1), 8)), true);
  return Accept(s);
}

THookCode TRegexParser::HandleClassHexChar(const TBackTrackInfo& s) {
  const std::u16string digits = GroupText(HexDigitsGroup);
  const std::u16string text = TokenText(s);
  // Only "x" with exactly two digits names a byte: "41" gives byte 0x41, while the four digits
  // "0041" give the character U+0041.
  const bool byte = text.size() > 1 && text[1] == u'x' && digits.size() == 2;
  ClassMember(s, static_cast<char16_t>(RegexDigitsValue(digits, 16)), byte);
  return Accept(s);
}

THookCode TRegexParser::HandleClassControlChar(const TBackTrackInfo& s) {
  if (s.Count == 0) UnknownToken(s);
  const char16_t x = TokenLastChar(s);
  // Both cases of a letter give the same code: "A" is 65 - 64 = 1 and "a" is 97 - 96 = 1.
  ClassMember(s, static_cast<char16_t>(x < u'a' ? x - 64 : x - 96), ByteRegex);
  return Accept(s);
}

// What a hyphen means depends on what came before it. After a range start it is the end, after a
// pending member it turns that member into a range start, and with nothing pending, as after "["
// or "\w", it is a literal that waits as pending itself.
THookCode TRegexParser::HandleClassHyphen(const TBackTrackInfo& s) {
  CheckSubtractionClosed(s);
  if (RangePending || ByteRangePending) {
    ClassMember(s, u'-', false);  // "-" ends the range
  } else if (HasPendingChar) {
    HasPendingChar = false;
    RangeStart = PendingChar;
    RangePending = true;
  } else if (HasPendingByte) {
    HasPendingByte = false;
    ByteRangeStart = PendingByte;
    ByteRangePending = true;
  } else if (HyphenIsLiteral) {
    ClassFlush();
    PendingChar = u'-';
    HasPendingChar = true;
  } else {
    AddLiteralHyphen();
  }
  return Accept(s);
}

THookCode TRegexParser::HandleClassSubtract(const TBackTrackInfo& s) {
  CheckSubtractionClosed(s);
  CheckNesting(s, static_cast<size_t>(ClassDepth), u"Character classes", u"xmlcharclass.html");
  // The outer class must be complete before it is stacked, or its last member would end up in the
  // inner class.
  ClassFlush();
  FlushPendingRange();
  // The negation applies to the outer members alone, before the subtraction: "[^a-z-[0-9]]" is
  // everything but a-z, less the digits. Resolving it now also frees the flag for a "^" of the
  // inner class.
  if (ClassNegated) {
    ClassComplement();
    ClassNegated = false;
  }
  ++ClassDepth;
  // Null pointers are pushed as well, so the two stacks stay the same height and are popped
  // together.
  OuterSets.push_back(ClassSet);
  OuterByteMaps.push_back(ClassBytes);
  ClassSet = nullptr;
  ClassBytes = nullptr;
  HyphenIsLiteral = true;
  return Accept(s);
}

THookCode TRegexParser::HandleClassClose(const TBackTrackInfo& s) {
  // Also set by the outermost "]", which does no harm because the next class starts with a reset.
  SubtractionClosed = true;
  --ClassDepth;
  const bool ci = CurrentOptions().CaseInsensitive;
  if (ClassDepth > 0) {
    // The end of a subtracted class: remove its members from the enclosing class.
    ClassFlush();
    FlushPendingRange();
    if (!ClassSet && !ClassBytes) EmptyClass();
    // Subtracting needs the actual members, so a negated inner class is turned into its complement
    // first.
    if (ClassNegated) ClassComplement();
    ClassNegated = false;
    TPatternChar* inner = ClassSet;
    TPatternBytes* innerBytes = ClassBytes;
    ClassSet = OuterSets.back();
    OuterSets.pop_back();
    ClassBytes = OuterByteMaps.back();
    OuterByteMaps.pop_back();
    // The outer set is about to be changed, so a Shared one is replaced by a private copy. The
    // original belongs to others and is not freed.
    if (ClassSet && ClassSet->Shared && (inner || innerBytes)) {
      TPatternChar* own = ClassSet->Clone().release();
      ClassSet = own;
    }
    // Each inner representation is removed from both outer ones, since a member may be written as
    // a character in one class and as a byte in the other. "[a-c-[\x62]]" thus loses its "b"
    // although the inner class holds only a byte.
    if (inner) {
      if (ClassSet) ClassSet->Subtract(*inner);
      if (ClassBytes) inner->RemoveCoveredBytes(*ClassBytes, SingleByteDataFormat);
    }
    if (innerBytes) {
      if (ClassBytes) *ClassBytes &= ~*innerBytes;
      if (ClassSet) ClassSet->ExcludeBytes(*innerBytes, SingleByteDataFormat);
    }
    FreeSet(inner);
    delete innerBytes;
    return Accept(s);
  }
  TPatternToken* node = nullptr;
  // A class of one member, such as "[a]" or "[^a]", becomes a plain character or byte token with
  // no set at all. A supplementary character is excluded because CreateChar takes a single
  // char16_t.
  const bool single = !ClassSet && !ClassBytes && !RangePending && !ByteRangePending &&
                      HasPendingChar != HasPendingByte && !(HasPendingChar && PendingChar >= kFirstSupplementary);
  if (single) {
    node = HasPendingChar ? TPatternToken::CreateChar(static_cast<char16_t>(PendingChar), ClassNegated, ci)
                          : TPatternToken::CreateByte(PendingByte, ClassNegated, ci);
    HasPendingChar = HasPendingByte = false;
  } else {
    ClassFlush();
    FlushPendingRange();
    // A class emptied by subtraction, like "[a-[a]]", still has its set and so still yields a
    // token; EmptyClass is reached only when there is neither set nor map, and then nothing is
    // appended.
    if (ClassBytes)
      node = TPatternToken::CreateClassWithBytes(ClassBytes, ClassNegated, ClassSet);
    else if (ClassSet)
      node = TPatternToken::CreateClass(ClassSet, ClassNegated);
    else
      EmptyClass();
    // The token now holds these pointers; without clearing them the next reset would delete them.
    ClassSet = nullptr;
    ClassBytes = nullptr;
  }
  ClassNegated = false;
  if (node) AppendToken(node);
  return Accept(s);
}

THookCode TRegexParser::HandleClassPosix(const TBackTrackInfo& s) {
  const std::u16string text = TokenText(s);  // "[:name:]", "[:^name:]", "[.name.]" or "[=name=]"
  switch (text[1]) {
    case u':': {
      // "[:^name:]" is every character outside the class.
      const bool negated = text[2] == u'^';
      // Two characters are cut off at the end, ":]". For "[:^alpha:]" the length is 10 and from is
      // 3, which leaves 5 characters, "alpha".
      const size_t from = negated ? 3 : 2;
      const TRegexPosixClass posix =
          RegexPosixClassByName(std::u16string_view(text).substr(from, text.size() - from - 2));
      if (!posix) Fail(s, u"%s is not a valid POSIX character class", {text}, u"posixbrackets.html#class");
      if (negated)
        ClassAddSet(s, posix.CreateSet(true).release());
      else
        ClassAddSet(s, posix.Mask ? TPatternChar::CreateCategories(posix.Mask).release()
                                  : const_cast<TPatternChar*>(posix.Set));
      break;
    }
    case u'.': Fail(s, u"POSIX collating sequences are not supported", {}, u"posixbrackets.html#coll");
    default: Fail(s, u"POSIX character equivalents are not supported", {}, u"posixbrackets.html#eq");
  }
  return Accept(s);
}

THookCode TRegexParser::HandleClassProperty(const TBackTrackInfo& s) {
  const bool negated = PropertyNegated;
  // Cleared before the lookup, which may fail, so that the negation does not carry over to a later
  // property.
  PropertyNegated = false;
  AddClassProperty(s, negated);
  return Accept(s);
}

THookCode TRegexParser::HandleClassNegProperty(const TBackTrackInfo& s) {
  AddClassProperty(s, true);
  return Accept(s);
}

// The members of a property: the POSIX set, or the category, script or block set.
void TRegexParser::AddClassProperty(const TBackTrackInfo& s, bool negated) {
  const std::u16string name = GroupText(PropertyGroup);
  TPatternChar* set = nullptr;
  // The first lookup that knows the name wins, so a name that is both a script and a block means
  // the script. A result of zero counts as not found, and a name unknown to all four is an error.
  if (const TRegexPosixClass posix = RegexPosixClassByName(name))
    set = posix.CreateSet(negated).release();
  else if (const uint32_t mask = LookupCategory(name))
    set = TPatternChar::CreateCategories(negated ? kAllCategoryMask & ~mask : mask).release();
  else if (const uint8_t script = LookupScript(name))
    set = TPatternChar::CreateScript(script, negated).release();
  else if (const uint8_t block = LookupBlock(name))
    set = TPatternChar::CreateBlock(block, negated).release();
  else
    Fail(s, u"%s is not a valid Unicode property", {name}, u"unicode.html#prop");
  ClassAddSet(s, set);
}
