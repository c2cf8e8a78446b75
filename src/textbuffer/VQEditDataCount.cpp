// Counting characters and line breaks, converting CR and LF line breaks in place, and classifying the letter
// case of a range, over the decoded characters of any text buffer.
#include <algorithm>
#include <cstdlib>

#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditData.h"

namespace {
constexpr char16_t kLF = 10, kCR = 13;
}  // namespace

int64_t TVQEditorData::CharCountBetween(int64_t A, int64_t B) const {
  if (A == B) return 0;
  if (FixedCharWidth > 0) return std::llabs(A - B) / FixedCharWidth;
  PosVQEdit p;
  p.Offset = std::min(A, B);
  InitPos(p);
  return CountCharsTo(p, std::max(A, B));
}

int64_t TVQEditorData::CountCharsTo(PosVQEdit& Pos, int64_t Target) const {
  Target = std::clamp<int64_t>(Target, 0, Size);
  if (Pos.Offset == Target) return 0;
  if (FixedCharWidth > 0) {
    const int64_t n = std::llabs(Target - Pos.Offset) / FixedCharWidth;
    Pos.Offset = Target;
    SyncPos(Pos);
    return n;
  }
  // The readers take a four-byte UTF-8 sequence as one character although UTF-8's MaxCharWidth is 3; skipping
  // by 4 there keeps every batch of skips inside the distance.
  const int64_t width = DataFormat == dfUtf8 ? 4 : MaxCharWidth;
  int64_t count = 0;
  while (Pos.Offset != Target) {
    const int64_t before = Pos.Offset;
    const int64_t n = std::max<int64_t>(std::llabs(Target - Pos.Offset) / width, 1);
    if (Pos.Offset < Target) {
      SkipForward(Pos, n);
      if (Pos.Offset >= Target) {  // a batch of one that ended inside or after Target's character
        count += n;
        break;
      }
    } else {
      SkipBackward(Pos, n);
      if (Pos.Offset <= Target) {
        count += n;
        break;
      }
    }
    if (Pos.Offset == before) break;  // no progress: the buffer's end
    count += n;
  }
  return count;
}

int64_t TVQEditorData::CountLineBreaks(int64_t Start, int64_t Stop) const {
  PosVQEdit p;
  p.Offset = Start;
  InitPos(p);
  Stop = std::min(Stop, Size);
  int64_t count = 0;
  char16_t prev = 0;
  while (p.Offset < Stop) {
    const char16_t c = ReadNextChar(p);
    if (IsLineBreakChar(c) && !(c == kLF && prev == kCR)) ++count;
    prev = c;
  }
  return count;
}

void TVQEditorData::ConvertLineBreaks(int Style) {
  if (Style < 1 || Style > 3) return;
  PosVQEdit p;
  InitPos(p);
  while (p.Offset < Size) {
    PosVQEdit before = p;  // at the character about to be read
    const char16_t c = ReadNextChar(p);
    if (c == kLF) {
      if (Style == 1) {  // insert a CR before it, then go on after the LF
        InsertText(before, u"\r");
        p = before;
        SkipForward(p, 1);
      } else if (Style == 3) {  // the LF becomes a CR
        DeleteRange(before, p.Offset);
        InsertText(before, u"\r");
        p = before;
      }
      continue;
    }
    if (c != kCR) continue;
    if (p.Offset >= Size) {  // a CR at the very end
      if (Style == 1) {
        InsertText(p, u"\n");
      } else if (Style == 2) {
        DeleteRange(before, p.Offset);
        InsertText(before, u"\n");
        p = before;
      }
      continue;
    }
    PosVQEdit afterCR = p;
    const char16_t d = ReadNextChar(p);
    if (d == kLF) {  // CR LF
      if (Style == 2) {
        DeleteRange(before, afterCR.Offset);
        p = before;
        SkipForward(p, 1);
      } else if (Style == 3) {
        DeleteRange(afterCR, p.Offset);
        p = afterCR;
      }
      continue;
    }
    // A CR followed by another character, which is read next in every style.
    if (Style == 1) {
      InsertText(afterCR, u"\n");
      p = afterCR;
    } else if (Style == 2) {
      DeleteRange(before, afterCR.Offset);
      InsertText(before, u"\n");
      p = before;
    } else {
      p = afterCR;
    }
  }
}

CaseKind TVQEditorData::GetRangeCaseKind(const PosVQEdit& Pos, int64_t Stop) const {
  // Still-possible answers as bits: 1 upper, 2 lower, 3 every word capitalised, 4 only the first letter.
  constexpr unsigned kUpper = 1u << 1, kLower = 1u << 2, kWords = 1u << 3, kFirst = 1u << 4;
  unsigned possible = kUpper | kLower | kWords | kFirst;
  bool firstLetter = true, wordStart = true;
  PosVQEdit p = Pos;
  if (p.Offset >= Size) return 0;
  do {
    const char16_t c = ReadNextChar(p);
    switch (UnicodeCategories[c]) {
      case ucLu:
        if (firstLetter)
          firstLetter = false;
        else
          possible &= ~kFirst;
        possible &= ~kLower;
        if (!wordStart) possible &= ~kWords;
        wordStart = false;
        break;
      case ucLl:
        if (firstLetter) {
          possible &= ~kFirst;
          firstLetter = false;
        }
        possible &= ~kUpper;
        if (wordStart) possible &= ~kWords;
        wordStart = false;
        break;
      case ucLt:
      case ucLm:
      case ucLo:
      case ucNd:
      case ucNl:
      case ucNo:
      case ucPc: wordStart = false; break;
      default:
        if (c != u'\'' && c != 0x2019) wordStart = true;
        break;
    }
  } while (possible != 0 && p.Offset < Stop && p.Offset < Size);
  if (possible == kUpper) return ckUpper;
  if (possible == kLower) return ckLower;
  if ((possible & ~kWords) == kFirst) return ckSentence;
  if (possible == kWords) return ckTitle;
  return ckNone;
}
