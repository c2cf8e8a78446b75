// Replacement building: the element rules as strings, into other buffers and over the match in place, and
// replace-all over strings and block buffers (UTF-16 strings, UTF-8 and single-byte block buffers).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ReplaceTestSupport.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexFunctions.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace replace_build_test {

namespace {

std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }
std::string N(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

constexpr TVQEditDataFormat kUtf8Format = 1;
constexpr TVQEditDataFormat kWindows1252 = 10;

// Every match of regex in subject replaced, three ways: in place in a UTF-16 string buffer, in place in a
// UTF-8 block buffer, and as strings appended to the pieces between the matches. All three must agree.
std::string ReplaceThreeWays(const std::string& regex, const std::string& replacement, const std::string& subject) {
  TCompiledReplace c = CompileReplace(regex, replacement);
  const std::string inString = N(c.Matcher->ReplaceAllInString(c.Replacement.get(), W(subject)));

  TVQEditorDataBufferedPtr utf8 = TVQEditorDataBuffered::CreateFromEncoded(subject, kUtf8Format);
  c.Matcher->ReplaceAll(c.Replacement.get(), utf8.get());
  c.Matcher->ReleaseData();
  ByteString bytes;
  utf8->GetBytesBetween(bytes, 0, utf8->Size);
  EXPECT_EQ(bytes, inString) << "UTF-8 buffer: " << regex << " -> " << replacement;

  TVQEditorDataUnicodeString source(W(subject));
  std::u16string built;
  int64_t last = 0;
  for (bool found = c.Matcher->FindFirst(&source); found; found = c.Matcher->FindNext()) {
    built += W(subject).substr(last / 2, (c.Matcher->MatchStart.Offset - last) / 2);
    built += c.Matcher->GetReplacementText(c.Replacement.get());
    last = c.Matcher->MatchEnd.Offset;
  }
  built += W(subject).substr(last / 2);
  EXPECT_EQ(N(built), inString) << "as strings: " << regex << " -> " << replacement;
  return inString;
}

struct Case {
  const char* regex;
  const char* replacement;
  const char* subject;
  const char* want;
};

TEST(ReplaceBuild, ReplaceAllThreeWays) {
  const Case cases[] = {
      {"b", "$0", "abc", "abc"},
      {"b", "$`-$'", "abc", "aa-cc"},
      {"b", "", "abcb", "ac"},
      {"b", "[$&]", "abcb", "a[b]c[b]"},
      {"(\\w)(\\w)", "$2$1", "ab cd e", "ba dc e"},
      {"(\\w)(\\w)", "$2$1$0", "ab cd", "baab dccd"},
      {"(\\w)(\\w)", "$0$0", "ab", "abab"},
      {"(\\w)(\\w)", "$0-$0$1", "ab", "ab-aba"},
      {"b", "$_", "abc", "aabcc"},
      {"b", "$_$_", "abc", "aabcabcc"},
      {"b", "$&$_", "abc", "ababcc"},
      {"b", "<$'>", "abcbd", "a<cbd>c<d>d"},
      {"(x)?b", "[$1]", "ab", "a[]"},
      {"x*", "", "abc", "abc"},
      {"x*", "-", "abc", "-a-b-c-"},
      {"x*", "-", "axb", "-a-b-"},
      {"x*", "<$0>", "axxb", "<>a<xx>b<>"},
      {"(a)(b)?", "<$+>", "a ab", "<a> <b>"},
      {"(a)|(b)", "<$+>", "ba", "<b><a>"},
      {"(\\w+) (\\w+)", "\\U1 \\L2 \\I1 \\F2", "hello WORLD", "HELLO world Hello World"},
      {"(\\w+)", "\\U1",
       "stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E"},
      {"a", "\xF0\x9F\x98\x80$0\xF0\x9F\x98\x80", "bab",
       "b\xF0\x9F\x98\x80"
       "a\xF0\x9F\x98\x80"
       "b"},
      {"(\xC3\xA9+)", "[$1]", "x\xC3\xA9\xC3\xA9y", "x[\xC3\xA9\xC3\xA9]y"},
      {"(?<=a)b", "c", "abab", "acac"},
      {"\\bb", "X", "b bb", "X Xb"},
      {"$", "!", "ab", "ab!"},
      {"^", "!", "ab", "!ab"},
      // Every match and every element sees the original text, never an earlier replacement: a lookbehind, a
      // line start after a replaced line break, the text before and after the match, the subject.
      {"(?<=a)a", "X", "aaa", "aXX"},
      {"(?<!a)a", "b", "aaa", "baa"},
      {"(?m)x|^y", "\\n", "xy", "\ny"},
      {"b", "<$`>", "abcbd", "a<a>c<abc>d"},
      {"b", "[$_]", "abcb", "a[abcb]c[abcb]"},
      {"b", "<$`|$'>", "bb", "<|b><b|>"},
      {"(?<=(a))b", "[$1]", "abab", "a[a]a[a]"},
      // Captures after backtracking into a lazy optional group inside a repetition: the start of the capture is
      // that of the iteration that made it, not that of a later pass over the group.
      {"(?:(\\d)??\\w)+(?(1)!|Q)", "[$1]", "x1y!", "[1]"},
      {"a(?:(y?)??b){1,2}(?(1)|Q)", "[$1]", "ab", "[]"},
      {"a(?:(y)??.)+(?(1)|Q)", "[$1]", "ayb", "[y]"},
      {"a(?:(y?)??b){1,2}\\1", "[$0]", "ab", "[ab]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceThreeWays(c.regex, c.replacement, c.subject), c.want)
        << c.regex << " -> " << c.replacement << " in " << c.subject;
}

// Each "$`" copies the original text before its match. Were earlier replacements part of that text, the result
// would double with every match (forty words would not fit in memory); it grows with the square of the words.
TEST(ReplaceBuild, TextBeforeTheMatchIsTheOriginalText) {
  std::string subject, want;
  size_t last = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string word = "w" + std::to_string(i);
    const size_t start = subject.size();
    subject += word + " ";
    want += subject.substr(last, start - last) + "[" + subject.substr(0, start) + "]";
    last = start + word.size();
  }
  want += subject.substr(last);
  EXPECT_EQ(ReplaceThreeWays("\\w+", "[$`]", subject), want);
  TCompiledReplace c = CompileReplace("b", "<$`>");
  TVQEditorDataUnicodeString source(u"abcbd");
  ASSERT_TRUE(c.Matcher->FindFirst(&source));
  ASSERT_TRUE(c.Matcher->FindNext());
  EXPECT_EQ(c.Matcher->GetReplacementText(c.Replacement.get()), u"<abc>");
  c.Matcher->ReleaseData();
}

// A search that runs out of its step budget after some matches has not listed them all: replace-all leaves the
// text as it was rather than replacing only the matches before the place where it gave up.
TEST(ReplaceBuild, ReplaceAllThatGivesUpChangesNothing) {
  // Nothing that every match reads is missing here (a "b" missing would end the search at once, with no match).
  TCompiledReplace c = CompileReplace("x|(\\w+\\s?)+$", "-");
  c.Matcher->StepLimit = 2000;
  const std::u16string text = u"x x " + std::u16string(40, u'a') + u"!";
  TVQEditorDataUnicodeString data(text);
  EXPECT_EQ(c.Matcher->ReplaceAll(c.Replacement.get(), &data), 0);
  EXPECT_TRUE(c.Matcher->TooComplex);
  EXPECT_EQ(data.Text(), text);
  c.Matcher->StepLimit = kPatternStepLimit;
  EXPECT_EQ(c.Matcher->ReplaceAllInString(c.Replacement.get(), u"x x ab"), u"- - -");
}

TEST(ReplaceBuild, WholeMatchReferenceKeepsTheMatchedBytes) {
  // A UTF-8 buffer holding a malformed byte: a byte copy keeps it, a round trip through UTF-16 would not.
  TCompiledReplace c = CompileReplace("\\w.\\w", "[$0]");
  TVQEditorDataBufferedPtr data = TVQEditorDataBuffered::CreateFromEncoded("a\xFFz", kUtf8Format);
  EXPECT_EQ(c.Matcher->ReplaceAll(c.Replacement.get(), data.get()), 1);
  ByteString bytes;
  data->GetBytesBetween(bytes, 0, data->Size);
  EXPECT_EQ(bytes, "[a\xFFz]");
}

TEST(ReplaceBuild, MatchEndAndLimitsFollowTheReplacement) {
  TCompiledReplace c = CompileReplace("b", "xyz");
  TVQEditorDataUnicodeString data(u"abcb");
  ASSERT_TRUE(c.Matcher->FindFirst(&data));
  c.Matcher->ReplaceMatch(c.Replacement.get());
  EXPECT_EQ(data.Text(), u"axyzcb");
  EXPECT_EQ(c.Matcher->MatchStart.Offset, 2);
  EXPECT_EQ(c.Matcher->MatchEnd.Offset, 8);
  EXPECT_EQ(c.Matcher->LimitEnd, data.Size);
  ASSERT_TRUE(c.Matcher->FindNext());
  EXPECT_EQ(c.Matcher->MatchStart.Offset, 10);
  c.Matcher->ReleaseData();
}

TEST(ReplaceBuild, ReplaceAllStaysInsideTheRange) {
  TCompiledReplace c = CompileReplace("b", "BB");
  TVQEditorDataUnicodeString data(u"bbbbb");
  // Matches may start in [2, 6] (code units 1 to 3): the last "b" stays.
  bool found = c.Matcher->FindInRange(2, 6, &data);
  int count = 0;
  for (; found; found = c.Matcher->FindNext(), ++count) c.Matcher->ReplaceMatch(c.Replacement.get());
  EXPECT_EQ(count, 3);
  EXPECT_EQ(data.Text(), u"bBBBBBBb");
}

TEST(ReplaceBuild, AdaptedCaseAndPlaceholders) {
  TCompiledReplace c = CompileReplace("(x)?(\\w+)", "");
  TPatternGroup* g1 = c.Matcher->Pattern->Groups->FindByNumber(1);
  TPatternGroup* g2 = c.Matcher->Pattern->Groups->FindByNumber(2);
  TPatternReplacement r;
  TReplaceToken* adapted = TReplaceToken::CreateText(u"word", true);
  adapted->Group = g2;
  r.Add(adapted);
  TReplaceToken* notTakingPart = TReplaceToken::CreateText(u"-Word", true);
  notTakingPart->Group = g1;
  r.Add(notTakingPart);
  TPatternPlaceholder value;
  value.Value = u"+value";
  value.CaseGroup = g2;
  r.Add(TReplaceToken::CreatePlaceholder(&value));
  TPatternPlaceholder empty;
  r.Add(TReplaceToken::CreatePlaceholder(&empty));
  EXPECT_EQ(c.Matcher->ReplaceAllInString(&r, u"ABC def"), u"WORD-Word+VALUE word-Word+value");
  EXPECT_FALSE(r.IsLiteral());
}

TEST(ReplaceBuild, BytesFollowTheEncodingOfTheBuffer) {
  InitDefaultDataFormats(1252);
  ASSERT_EQ(AnsiDataFormat, kWindows1252);
  TCompiledReplace c = CompileReplace("b", "\\xE9\\x80");
  // A UTF-16 subject: the bytes are Windows-1252 text.
  EXPECT_EQ(N(c.Matcher->ReplaceAllInString(c.Replacement.get(), u"abc")),
            "a\xC3\xA9\xE2\x82\xAC"
            "c");
  // A single-byte buffer takes them unchanged; a UTF-8 buffer as Windows-1252 text.
  TVQEditorDataBufferedPtr single = TVQEditorDataBuffered::CreateFromEncoded("abc", kWindows1252);
  c.Matcher->ReplaceAll(c.Replacement.get(), single.get());
  ByteString bytes;
  single->GetBytesBetween(bytes, 0, single->Size);
  EXPECT_EQ(bytes,
            "a\xE9\x80"
            "c");
  TVQEditorDataBufferedPtr utf8 = TVQEditorDataBuffered::CreateFromEncoded("abc", kUtf8Format);
  c.Matcher->ReplaceAll(c.Replacement.get(), utf8.get());
  utf8->GetBytesBetween(bytes, 0, utf8->Size);
  EXPECT_EQ(bytes,
            "a\xC3\xA9\xE2\x82\xAC"
            "c");
  // As a string over a single-byte buffer: decoded in the buffer's format.
  TVQEditorDataBufferedPtr searched = TVQEditorDataBuffered::CreateFromEncoded("abc", kWindows1252);
  ASSERT_TRUE(c.Matcher->FindFirst(searched.get()));
  EXPECT_EQ(N(c.Matcher->GetReplacementText(c.Replacement.get())), "\xC3\xA9\xE2\x82\xAC");
  c.Matcher->ReleaseData();
}

TEST(ReplaceBuild, IntoAnotherBufferAndWithPreparedContext) {
  TCompiledReplace c = CompileReplace("(b)", "<$`|$1|$'>");
  TVQEditorDataUnicodeString source(u"abc");
  ASSERT_TRUE(c.Matcher->FindFirst(&source));
  TVQEditorDataBufferedPtr target = TVQEditorDataBuffered::CreateFromEncoded("[]", kUtf8Format);
  PosVQEdit pos;
  pos.Offset = 1;
  target->InitPos(pos);
  c.Matcher->InsertReplacement(c.Replacement.get(), target.get(), pos);
  EXPECT_EQ(pos.Offset, 8);
  c.Matcher->AppendReplacement(c.Replacement.get(), target.get());
  ByteString bytes;
  target->GetBytesBetween(bytes, 0, target->Size);
  EXPECT_EQ(bytes, "[<a|b|c>]<a|b|c>");

  // The context taken from another buffer.
  TPatternMatcherReplacer replacer;
  replacer.Replacement = std::move(c.Replacement);
  TVQEditorDataUnicodeString other(u"0123456");
  replacer.PrepareContext(&other, 10, 4);  // byte offsets: the match is "234"
  EXPECT_EQ(c.Matcher->GetReplacementText(replacer.Replacement.get()), u"<01|b|56>");
  replacer.ClearContext();
  EXPECT_EQ(c.Matcher->GetReplacementText(replacer.Replacement.get()), u"<a|b|c>");
  replacer.PrepareContext(&other, 14, 0);
  EXPECT_EQ(c.Matcher->GetReplacementText(replacer.Replacement.get()), u"<a|b|c>");  // both empty: from the match
  c.Matcher->ReleaseData();
}

TEST(ReplaceBuild, NoReplacementAndNoMatch) {
  TCompiledReplace c = CompileReplace("q", "x");
  EXPECT_EQ(c.Matcher->ReplaceAllInString(c.Replacement.get(), u"abc"), u"abc");
  EXPECT_EQ(c.Matcher->ReplaceAllInString(nullptr, u""), u"");
  TPatternMatcherReplacer replacer;  // without a replacement nothing happens
  TVQEditorDataUnicodeString target(u"t");
  replacer.AppendReplacement(&target);
  replacer.PrepareContext(&target, 0, 0);
  replacer.ClearContext();
  EXPECT_EQ(target.Text(), u"t");
}

TEST(ReplaceBuild, CopyMapsGroupsByPlace) {
  TCompiledReplace c = CompileReplace("(a)(b)", "$2-$1$+\\x41");
  std::unique_ptr<TPattern> copy = c.Matcher->Pattern->Copy();
  std::unique_ptr<TPatternReplacement> r = c.Replacement->Copy(c.Matcher->Pattern->Groups, copy->Groups);
  TPatternMatcher m(std::move(copy));
  EXPECT_EQ(m.ReplaceAllInString(r.get(), u"ab"), u"b-abA");
  for (const TReplaceToken* t = r->Head; t; t = t->Next)
    if (t->Group) {
      EXPECT_EQ(t->Group, m.Pattern->Groups->FindByNumber(t->Group->Number));
    }
  // A group outside both chains stays as it is.
  TPatternGroup outside(u"", 7);
  TPatternReplacement own;
  own.Add(TReplaceToken::CreateGroupRef(&outside, kCaseNone, false));
  EXPECT_EQ(own.Copy(m.Pattern->Groups, m.Pattern->Groups)->Head->Group, &outside);
  own.RemoveLast();
  EXPECT_TRUE(own.IsEmpty());
}

}  // namespace

}  // namespace replace_build_test
