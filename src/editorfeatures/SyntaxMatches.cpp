// The match highlighter: its options and the search loop that colours matches or lines.
#include "editorfeatures/SyntaxMatches.h"

#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBinary.h"

// Highlights the occurrences of a search text or byte string, or the whole lines that do or do not
// contain one, as runs of colour 1 between plain runs of colour 0. Parse drives the search through
// FindMatch and asks ContinueParse in each round whether to go on. It may run on a background
// thread that reads the search options, so the option setters here stop that thread before they
// change a value. An edit or a stop aborts a running search; Parse then returns to the position
// where that search began.
TSyntaxParserMatches::TSyntaxParserMatches() {
  Threshold = kThreshold;
  DataPerView = DataPerViewBrackets = true;
  ResetColors();
}

// The thread must end while this class's members still exist, because its Parse reads them.
TSyntaxParserMatches::~TSyntaxParserMatches() { StopBackgroundParse(); }

void TSyntaxParserMatches::ResetColors() {
  ColorPlain = TSyntaxColor();
  ColorPlain.SpellCheck = true;
  ColorMatch = TSyntaxColor(clDefault, 0x00F0FF, fsUnderline);
  ColorMatch.SpellCheck = true;
}

// Only the plain colour follows the palette; the match style stays as ResetColors left it.
void TSyntaxParserMatches::SetColors(const TSyntaxColors& Colors) { ColorPlain.AssignColor(Colors.GetColors(0)); }

// Aborting first makes a long search return early, so the inherited stop need not wait for it to
// reach the end of the text.
void TSyntaxParserMatches::StopBackgroundParse() {
  if (Thread) AbortSearch(Text);
  TSyntaxParserThreaded::StopBackgroundParse();
}

void TSyntaxParserMatches::Restarting() { AbortSearch(Text); }

// Text and bytes exclude each other, so setting one clears the other. Without case, text is stored
// in lower case and bytes in upper case, the forms handed to the searches that ignore case.
void TSyntaxParserMatches::SetSearchText(std::u16string_view S) {
  StopBackgroundParse();
  searchText_ = caseless_ ? UnicodeLowerCase(S) : std::u16string(S);
  searchBytes_.clear();
  ApplyLineLocality();
}

void TSyntaxParserMatches::SetSearchBytes(std::string_view Bytes) {
  StopBackgroundParse();
  searchBytes_ = caseless_ ? ByteUpperCase(Bytes) : std::string(Bytes);
  searchText_.clear();
  ApplyLineLocality();
}

// Folding replaces the stored search: "Abc" becomes "abc" and stays so when the option is switched
// off. To search with case again, set the text anew.
void TSyntaxParserMatches::SetCaseless(bool Value) {
  StopBackgroundParse();
  caseless_ = Value;
  if (Value) {
    searchText_ = UnicodeLowerCase(searchText_);
    searchBytes_ = ByteUpperCase(searchBytes_);
  }
}

void TSyntaxParserMatches::SetLines(bool Value) {
  if (Value == lines_) return;
  StopBackgroundParse();
  lines_ = Value;
  // Inversion has a meaning only for lines, so it cannot outlast line mode; SetInvert in turn
  // switches lines on.
  if (!Value) invert_ = false;
  ApplyLineLocality();
}

void TSyntaxParserMatches::SetInvert(bool Value) {
  if (Value == invert_) return;
  StopBackgroundParse();
  invert_ = Value;
  if (Value) {
    lines_ = true;
    DataPerView = DataPerViewBrackets = true;
  }
}

// Without a line break in the search, a match cannot leave its line, and line mode colours whole
// lines, so separate ranges can be parsed on their own. Otherwise a match may cross the end of a
// range.
void TSyntaxParserMatches::ApplyLineLocality() {
  bool spans = false;
  for (char16_t c : searchText_) spans = spans || IsLineBreakChar(c);
  for (char c : searchBytes_) spans = spans || c == '\r' || c == '\n';
  DataPerView = DataPerViewBrackets = lines_ || !spans;
}

// Bytes are judged by the ASCII letters, digits and underscore, text by its Unicode category.
bool TSyntaxParserMatches::IsWordCharAt(int64_t Offset, bool Before, bool Bytes) const {
  PosVQEdit p;
  p.Offset = Offset;
  Text->InitPos(p);
  if (Bytes) {
    uint8_t b = 0;
    if (!(Before ? Text->ReadPrevByte(p, b) : Text->ReadNextByte(p, b))) return false;
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
  }
  const char16_t c = Before ? Text->ReadPrevChar(p) : Text->ReadNextChar(p);
  // An unmoved offset means the start or end of the text, which counts as a word boundary.
  if (p.Offset == Offset) return false;  // nothing there
  const TUnicodeCategory k = UnicodeCategories[c];
  return k <= ucLo || k == ucNd || k == ucNl || k == ucNo || k == ucPc;
}

// A byte search applies only to a binary buffer; over any other the whole range stays plain.
bool TSyntaxParserMatches::HasSearch() const {
  return !searchText_.empty() || (!searchBytes_.empty() && dynamic_cast<const TVQEditorDataBinary*>(Text));
}

// On a hit, Pos ends up behind the match. A hit refused by WholeWords continues from there: "cat"
// in "concat cat" is refused at 3 because of the "n" before it and found at 7.
int64_t TSyntaxParserMatches::FindMatch(PosVQEdit& Pos, int64_t SearchLimit, int64_t Limit) {
  const auto* binary = dynamic_cast<const TVQEditorDataBinary*>(Text);
  const bool bytes = !searchBytes_.empty() && binary;
  for (;;) {
    int64_t found;
    if (bytes)
      found = caseless_ ? binary->FindBytesIgnoreCase(searchBytes_, Pos, SearchLimit)
                        : binary->FindBytes(searchBytes_, Pos, SearchLimit);
    else
      found = caseless_ ? Text->FindTextIgnoreCase(searchText_, Pos, SearchLimit)
                        : Text->FindText(searchText_, Pos, SearchLimit);
    if (found < 0 || !WholeWords) return found;
    const bool wordAfter = Pos.Offset < Limit && IsWordCharAt(Pos.Offset, false, bytes);
    const bool wordBefore = found > 0 && IsWordCharAt(found, true, bytes);
    if (!wordAfter && !wordBefore) return found;
    if (lines_) return -1;  // a line counts by its first occurrence
  }
}

bool TSyntaxParserMatches::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool /*Brackets*/,
                                 bool /*Quick*/) {
  TSyntaxData& data = *Data;
  int64_t limit;
  if (DataPerView) {
    data.AdjustParseRange(From, To);
    if (From >= To) return true;
    // Here a match must end within To. In the other branch the limit is RangeTo, so a match that
    // starts before To may run past it.
    limit = To;
  } else {
    data.FitRangeToRuns(From, To, RangeFrom, RangeTo);
    limit = RangeTo;
  }
  // Text before runStart already has its runs; what lies from there to the next match is still to
  // become plain.
  int64_t runStart = From;
  if (HasSearch()) {
    PosVQEdit pos;
    pos.Offset = From;
    Text->InitPos(pos);
    while (pos.Offset < To) {
      if (!ContinueParse(true, pos.Offset)) {
        // What was searched without a highlight up to here is plain.
        if (runStart < pos.Offset) data.AddRun(0, runStart);
        if (To > pos.Offset) data.TruncateAt(pos.Offset);
        To = std::max(pos.Offset, runStart);
        return true;
      }
      if (TextChanged.exchange(false)) {
        // The buffer changed after pos while the thread was paused: limits behind the change move with it.
        const int64_t offset = ChangeOffset.load(), delta = ChangeDelta.load();
        // With limit 1000, inserting 20 characters at 600 gives 1020. Removing 500 there would
        // give 500, so the limit is held at the change, 600.
        if (limit >= offset) limit = std::max(offset, limit + delta);
        if (To >= offset) To = std::max(offset, To + delta);
        Text->InitPos(pos);
      }
      int64_t lineStart = pos.Offset, lineEnd = limit, searchLimit = limit;
      if (lines_) {
        PosVQEdit q = pos;
        // Skips all line breaks in front of the next line, so empty lines are never coloured, not
        // even when inverted.
        while (q.Offset < limit) {
          const PosVQEdit before = q;
          if (!IsLineBreakChar(Text->ReadNextChar(q)) || q.Offset == before.Offset) {
            q = before;
            break;
          }
        }
        pos = q;
        if (pos.Offset >= limit) break;
        lineStart = pos.Offset;
        while (q.Offset < limit) {
          const PosVQEdit before = q;
          const char16_t c = Text->ReadNextChar(q);
          if (q.Offset == before.Offset) break;
          // The break belongs to its line: in "ab\r\n\r\ncd" the first line is [0, 4) and the next
          // starts at 6.
          if (IsLineBreakChar(c)) {
            if (c == u'\r' && q.Offset < limit) {
              PosVQEdit r = q;
              if (Text->ReadNextChar(r) == u'\n') q = r;
            }
            break;
          }
        }
        lineEnd = searchLimit = q.Offset;
      }
      const PosVQEdit searchFrom = pos;
      const int64_t found = FindMatch(pos, searchLimit, limit);
      // On the parser thread a negative result can mean an aborted search rather than no match, so
      // it must not be taken as an answer yet.
      if (found < 0 && OnParserThread() && (Thread->RestartPending.load() || Stopping.load())) {
        // The search was aborted for an edit or a stop: answer it at the top of the loop, then search again.
        pos = searchFrom;
        Text->InitPos(pos);
        continue;
      }
      if (lines_) {
        // One occurrence settles a line. With inversion the test flips, and lines without a match
        // get the colour.
        if ((found >= 0) != invert_) {
          if (runStart < lineStart) data.AddRun(0, runStart);
          data.AddRun(1, lineStart);
          runStart = lineEnd;
        }
        pos.Offset = lineEnd;
        Text->InitPos(pos);
      } else {
        if (found < 0) break;
        if (runStart < found) data.AddRun(0, runStart);
        data.AddRun(1, found);
        runStart = pos.Offset;
      }
    }
  }
  if (runStart < To)
    data.AddRun(0, runStart);
  else
    To = runStart;  // a match that ran past To extends the coloured range to its end
  return true;
}
