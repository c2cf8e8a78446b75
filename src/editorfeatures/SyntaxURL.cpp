// The URL parser: the address pattern, colouring a range, and the click and hint events.
#include "editorfeatures/SyntaxURL.h"

#include "pattern/VQRegexFunctions.h"
#include "textbuffer/VQEditData.h"

// Marks web and mail addresses in text as coloured runs and answers clicks and hovering on them.
// The constructor compiles the pattern once, and Parse runs that matcher over a range, writing
// runs of colour 0, 1 or 2 into Data. DoAction and DoHint do not match again: through Raise and
// AddressAt they look up the run at the position, take its text from Text and pass it to the event
// for its colour. They therefore depend on the runs Parse has written.
const std::u16string& TSyntaxParserURL::AddressPattern() {
  // P: a scheme, "www." or "ftp.", or one of the system's own link schemes.
  static const std::u16string p =
      u"(?:(?:https?|ftp|file)://|www\\.|ftp\\.|(?:kelvarolite|kelvaropro|tarvex|mirelo|sondrix):\\w+/)";
  static const std::u16string q = u"\"";
  // The alternatives are a bare address, one in double quotes, one in single quotes and a mail
  // address. A bare address takes parentheses in pairs and cannot end in a full stop or comma, so
  // the stop closing a sentence stays outside. Only the mail part is a capturing group, and Parse
  // tells the two kinds apart by it.
  static const std::u16string pattern = u"\\b" + p +
                                        u"(?:\\([-A-Z0-9+&@#/%=~_|$?!:,.]*\\)|[-A-Z0-9+&@#/"
                                        u"%=~_|$?!:,.])*(?:\\([-A-Z0-9+&@#/%=~_|$?!:,.]*\\)|[A-Z0-9+&@#/%=~_|$])|" +
                                        q + p + u"[^" + q + u"\\r\\n]+" + q + u"?|'" + p +
                                        u"[^'\\r\\n]+'?|((?:mailto:)?[A-Z0-9._%+-]+@[A-Z0-9._%-]+\\.[A-Z]{2,6}\\b)";
  return pattern;
}

TSyntaxParserURL::TSyntaxParserURL() : matcher_(CompileRegexMatcher(AddressPattern(), false, true, false, false)) {
  DataPerView = DataPerViewBrackets = true;
  ResetColors();
}

// Defined here because the header only declares TPatternMatcher, and the unique_ptr needs the full
// type to delete it.
TSyntaxParserURL::~TSyntaxParserURL() = default;

const TSyntaxColor* TSyntaxParserURL::GetColor(int32_t Index) const {
  return Index == 1 ? &ColorURL : Index == 2 ? &ColorMail : &ColorPlain;
}

std::u16string TSyntaxParserURL::GetColorName(int32_t Index) const {
  return Index == 1 ? u"URL" : Index == 2 ? u"email address" : u"Plain text";
}

void TSyntaxParserURL::ResetColors() {
  ColorPlain = TSyntaxColor();
  ColorPlain.SpellCheck = true;
  ColorURL = TSyntaxColor(0xFF0000, clDefault, fsUnderline);
  ColorURL.Cursor = cursor::HandPoint;
  // Copied last, so that mail addresses get the underline and the hand cursor as well.
  ColorMail = ColorURL;
}

void TSyntaxParserURL::SetColors(const TSyntaxColors& Colors) {
  ColorPlain.AssignColor(Colors.GetColors(0));
  ColorURL.AssignColor(Colors.GetColors(3));
  ColorMail.AssignColor(Colors.GetColors(3));
}

// The pattern sees only [From, To): anchors and look-around stop at its ends.
bool TSyntaxParserURL::Parse(int64_t& From, int64_t& To, int64_t /*RangeFrom*/, int64_t /*RangeTo*/, bool /*Brackets*/,
                             bool /*Quick*/) {
  Data->AdjustParseRange(From, To);
  if (From >= To) return true;
  // The start of the text that no run covers yet. In a range 0 to 40 with a match from 10 to 24,
  // the runs start at 0 (plain), 10 (address) and 24 (plain).
  int64_t plainFrom = From;
  bool any = false;
  for (bool found = matcher_->FindInRangeLimited(From, To, false, Text, To, From); found;
       found = matcher_->FindNext()) {
    const int64_t start = matcher_->MatchStart.Offset, end = matcher_->MatchEnd.Offset;
    // A match that begins where the last one ended leaves no gap, so no plain run of zero length
    // is written.
    if (plainFrom < start) Data->AddRun(0, plainFrom);
    Data->AddRun(matcher_->GetGroupTextByNumber(1).empty() ? 1 : 2, start);
    plainFrom = end;
    any = true;
  }
  matcher_->ReleaseData();
  // Without a match one plain run covers the range; after a match that ends at To nothing is left
  // to add.
  if (!any)
    Data->AddRun(0, From);
  else if (plainFrom < To)
    Data->AddRun(0, plainFrom);
  return true;
}

int32_t TSyntaxParserURL::AddressAt(int64_t Pos, std::u16string& Address) const {
  if (!Data || !Text) return 0;
  int64_t start = 0;
  const int32_t color = Data->GetRunAt(start, Pos);
  if (color != 1 && color != 2) return 0;
  int32_t nextColor = 0;
  int64_t end = Data->NextRunStart(nextColor, Pos);
  // A negative result means that no run follows, so the address reaches to the end of the text.
  if (end < 0) end = Text->Size;
  Text->GetTextBetween(Address, start, end);
  return color;
}

bool TSyntaxParserURL::Raise(const TSyntaxParserEvent& URLEvent, const TSyntaxParserEvent& MailEvent,
                             TVQLinearEditor* Editor, int64_t Pos) const {
  std::u16string address;
  const int32_t color = AddressAt(Pos, address);
  if (color == 0) return false;
  const TSyntaxParserEvent& event = color == 1 ? URLEvent : MailEvent;
  if (event) event(Editor, address);
  return true;
}

bool TSyntaxParserURL::DoAction(TVQLinearEditor* Editor, int64_t Pos) {
  return Raise(OnClickURL, OnClickMail, Editor, Pos);
}

bool TSyntaxParserURL::DoHint(TVQLinearEditor* Editor, int64_t Pos) {
  return Raise(OnHintURL, OnHintMail, Editor, Pos);
}
