// The XML writer's bytes: golden documents compared byte for byte, a table of small fragments, how output
// reaches the stream (large documents in several writes, raw bytes in order, nothing before a flush),
// short writes raising, dates under another locale, and a differential check of well-formedness and
// content against Python's expat parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <random>
#include <sstream>

#include "platform/strings.h"
#include "support/TestPaths.h"
#include "text/VQXMLwrite.h"

namespace {

// Keeps every write as its own chunk, so tests can see how output was cut.
class RecordingStream : public TMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    writes.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return TMemoryStream::Write(buffer, count);
  }
  std::vector<std::string> writes;
};

// Takes at most `capacity` bytes in all, then reports short writes (a full disk that does not raise).
class ShortStream : public TMemoryStream {
 public:
  explicit ShortStream(int64_t capacity) : capacity_(capacity) {}
  int64_t Write(const void* buffer, int64_t count) override {
    int64_t n = std::min(count, capacity_ - Size());
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

 private:
  int64_t capacity_;
};

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) std::snprintf(buf, sizeof buf, "%02X ", c), out += buf;
  return out;
}

// The document behind the golden files: every kind of operation once.
void WriteSampleDocument(TVQXMLWriter& w) {
  w.WriteHeader(false);
  w.WriteOpeningTag("selection");
  w.WriteRawAttribute("version", "4");
  w.WriteAttribute("name", u"Tom & \"Jerry\" <x>\t'y'\r\n");
  w.WriteBoolAttribute("recursive", true);
  w.WriteBoolAttribute("hidden", false);
  w.WriteTextElement("mask", u"*.txt");
  w.WriteTextElement("empty", u"");
  w.WriteOpeningTag("folder");
  w.WriteAttribute("path", u"/home/\u00E9\u20AC");
  w.WriteClosingTag("ignored");  // "/>": the name is not written
  w.WriteOpeningTag("group");
  w.WriteTextElements("item", {u"a\nb", u"", u"x > \" y", u"\U0001F600"});
  w.WriteHexElement("bytes", std::string("\x00\xAB\xFF", 3));
  w.WriteCDATAElement("formula", u"a<b && \"c\"\n");
  w.WriteClosingTag("group");
  w.WriteOpeningTag("note");
  w.WriteText(u"");
  w.WriteClosingTag("note");
  w.WriteTextElement("date", TVQXMLWriter::DateTimeToXML(plat::EncodeDateTime({2011, 2, 25, 14, 5, 9})));
  w.WriteClosingTag("selection");
  w.Flush();
}

// Bytes of a fragment written with a fresh writer and flushed.
std::string Fragment(bool indent, const std::function<void(TVQXMLWriter&)>& ops) {
  TMemoryStream m;
  TVQXMLWriter w(m, indent);
  ops(w);
  w.Flush();
  return m.Bytes();
}

}  // namespace

TEST(XMLWriter, GoldenDocuments) {
  for (bool indent : {true, false}) {
    SCOPED_TRACE(indent ? "indented.xml" : "flat.xml");
    TMemoryStream m;
    TVQXMLWriter w(m, indent);
    WriteSampleDocument(w);
    const std::string golden =
        ReadFile(std::filesystem::path(TARVEX_TEST_DATA) / "xml" / (indent ? "indented.xml" : "flat.xml"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(m.Bytes(), golden);
  }
}

TEST(XMLWriter, Fragments) {
  struct Row {
    const char* what;
    bool indent;
    std::function<void(TVQXMLWriter&)> ops;
    std::string expected;
  } rows[] = {
      {"empty text element", false, [](auto& w) { w.WriteTextElement("a", u""); }, "<a/>"},
      {"empty WriteText closes the start tag", false,
       [](auto& w) {
         w.WriteOpeningTag("a");
         w.WriteText(u"");
         w.WriteClosingTag("a");
       },
       "<a></a>"},
      {"closing right after attributes ignores the name", true,
       [](auto& w) {
         w.WriteOpeningTag("a");
         w.WriteRawAttribute("n", "1");
         w.WriteClosingTag("zzz");
       },
       "<a n=\"1\"/>\n"},
      {"attribute escapes", false, [](auto& w) { w.WriteOpeningTag("a"), w.WriteAttribute("v", u"\n\r\"&<\t>'"); },
       "<a v=\"&#10;&#13;&quot;&amp;&lt;\t>'\""},
      {"text escapes keep quote, apostrophe, tab and a lone >", false,
       [](auto& w) { w.WriteTextElement("t", u"\n\r\"&<\t>'"); }, "<t>&#10;&#13;\"&amp;&lt;\t>'</t>"},
      {"UTF-8 of each character, a surrogate pair as four bytes", false,
       [](auto& w) { w.WriteTextElement("t", u"\u00E9\u20AC\U0001F600\u007F\u0080\u07FF\u0800\uFFFD"); },
       "<t>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD</t>"},
      {"units XML cannot hold become plane-16 references", false,
       [](auto& w) {
         w.WriteTextElement("t", u"\xDC80\xD800\xDC00\xD83Dx\x01\x1F\t\uFFFE\uFFFF\xDBFF");
         w.WriteOpeningTag("a");
         w.WriteAttribute("v", u"caf\xDCE9\x0B");
         w.CloseEmptyTag();
       },
       "<t>&#x10DC80;\xF0\x90\x80\x80&#x10D83D;x&#x100001;&#x10001F;\t&#x10FFFE;&#x10FFFF;&#x10DBFF;</t>"
       "<a v=\"caf&#x10DCE9;&#x10000B;\"/>"},
      {"CDATA holding a unit XML cannot hold becomes escaped text", false,
       [](auto& w) { w.WriteCDATAElement("f", u"<\x02\U0001F600"); }, "<f>&lt;&#x100002;\xF0\x9F\x98\x80</f>"},
      {"]]> in text content", false, [](auto& w) { w.WriteTextElement("t", u"a]]>b]>]]]>]] >"); },
       "<t>a]]&gt;b]>]]]&gt;]] ></t>"},
      {"]]> split over two WriteText calls", false,
       [](auto& w) {
         w.WriteOpeningTag("t");
         w.WriteText(u"]");
         w.WriteText(u"]");
         w.WriteText(u">");
         w.WriteClosingTag("t");
       },
       "<t>]]&gt;</t>"},
      {"]] ending one element, > starting the next", false,
       [](auto& w) { w.WriteTextElement("t", u"]]"), w.WriteTextElement("t", u">"); }, "<t>]]</t><t>></t>"},
      {"]] in an attribute does not escape >", false,
       [](auto& w) { w.WriteOpeningTag("a"), w.WriteAttribute("v", u"]]>"); }, "<a v=\"]]>\""},
      {"CDATA holding ]]> becomes escaped text", true, [](auto& w) { w.WriteCDATAElement("f", u"x]]><y/>\n"); },
       "<f>x]]&gt;&lt;y/>&#10;</f>\n"},
      {"empty CDATA", true, [](auto& w) { w.WriteCDATAElement("f", u""); }, "<f><![CDATA[]]></f>\n"},
      {"CDATA is not escaped", false, [](auto& w) { w.WriteCDATAElement("f", u"<&\r\u00E9]]"); },
       "<f><![CDATA[<&\r\xC3\xA9]]]]></f>"},
      {"hex digits upper-case, high half first", false,
       [](auto& w) { w.WriteHexElement("h", std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8)); },
       "<h>0123456789ABCDEF</h>"},
      {"empty hex element", false, [](auto& w) { w.WriteHexElement("h", ""); }, "<h/>"},
      {"US-ASCII declaration", true, [](auto& w) { w.WriteHeader(true); },
       "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n"},
      {"empty child leaves the parent end tag on its own line", true,
       [](auto& w) {
         w.WriteHeader(false);
         w.WriteOpeningTag("p");
         w.WriteOpeningTag("c");
         w.WriteClosingTag("c");
         w.WriteClosingTag("p");
       },
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p>\n\t<c/>\n</p>\n"},
      {"three levels", true,
       [](auto& w) {
         w.WriteOpeningTag("a");
         w.WriteOpeningTag("b");
         w.WriteTextElement("c", u"1");
         w.WriteTextElement("c", u"2");
         w.WriteClosingTag("b");
         w.WriteOpeningTag("b");
         w.CloseEmptyTag();
         w.WriteClosingTag("a");
       },
       "<a>\n\t<b>\n\t\t<c>1</c>\n\t\t<c>2</c>\n\t</b>\n\t<b/>\n</a>\n"},
      {"raw markup, indent and line break", true,
       [](auto& w) {
         w.WriteRaw("<!-- x -->");
         w.WriteIndent();
         w.WriteLineBreak();
       },
       "<!-- x -->\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string got = Fragment(r.indent, r.ops);
    EXPECT_EQ(got, r.expected) << Hex(got);
  }
}

TEST(XMLWriter, NothingReachesTheStreamBeforeAFlushAndDestructionDoesNotFlush) {
  RecordingStream s;
  {
    TVQXMLWriter w(s, true);
    w.WriteHeader(false);
    w.WriteTextElement("a", u"text");
    EXPECT_TRUE(s.writes.empty());
    EXPECT_GT(w.BufferLength(), 0);
  }
  EXPECT_TRUE(s.writes.empty());
  TVQXMLWriter w(s, false);
  w.Flush();  // an empty buffer makes no write
  w.WriteBufferToStream();
  EXPECT_TRUE(s.writes.empty());
}

// A document of many elements arrives in writes of at most 64 KiB, each ending at a piece boundary (so
// every write is whole UTF-8 and no escape is cut), and the writes together are the document.
TEST(XMLWriter, LargeDocumentArrivesInSeveralWholeWrites) {
  RecordingStream s;
  TVQXMLWriter w(s, true);
  std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list>\n";
  w.WriteHeader(false);
  w.WriteOpeningTag("list");
  for (int i = 0; i < 5000; ++i) {
    std::u16string text = u"line " + plat::AsciiToUtf16(std::to_string(i)) + u" \u20AC & \U0001F600 <\n>";
    w.WriteTextElement("item", text);
    expected += "\t<item>line " + std::to_string(i) + " \xE2\x82\xAC &amp; \xF0\x9F\x98\x80 &lt;&#10;></item>\n";
  }
  w.WriteClosingTag("list");
  expected += "</list>\n";
  w.Flush();

  ASSERT_GT(expected.size(), 3u * kXMLWriterBufferSize);
  ASSERT_GE(s.writes.size(), 4u);
  std::string joined;
  for (const std::string& chunk : s.writes) {
    EXPECT_LE(chunk.size(), static_cast<size_t>(kXMLWriterBufferSize));
    // The chunk ends where a piece ends: never inside a multi-byte sequence or an escape.
    const unsigned char last = static_cast<unsigned char>(chunk.back());
    EXPECT_TRUE(last < 0x80 || (chunk.size() >= 3 && static_cast<unsigned char>(chunk[chunk.size() - 3]) >= 0xE0));
    const size_t amp = chunk.rfind('&');
    EXPECT_TRUE(amp == std::string::npos || chunk.find(';', amp) != std::string::npos);
    joined += chunk;
  }
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(s.Bytes(), expected);
}

// A single text larger than the buffer is cut between pieces too.
TEST(XMLWriter, OneTextLargerThanTheBuffer) {
  RecordingStream s;
  TVQXMLWriter w(s, false);
  std::u16string text(100000, u'\u20AC');
  w.WriteTextElement("t", text);
  w.Flush();
  std::string expected = "<t>";
  for (int i = 0; i < 100000; ++i) expected += "\xE2\x82\xAC";
  expected += "</t>";
  EXPECT_EQ(s.Bytes(), expected);
  ASSERT_EQ(s.writes.size(), 5u);
  for (size_t i = 0; i + 1 < s.writes.size(); ++i) {
    EXPECT_GT(s.writes[i].size(), static_cast<size_t>(kXMLWriterBufferSize - 3));
    EXPECT_EQ((s.writes[i].size() - (i == 0 ? 3 : 0)) % 3, 0u) << i;
  }
}

// Raw data goes out in one write of its own, after the markup before it and before the markup after it;
// raw literals larger than the buffer still arrive whole and in order.
TEST(XMLWriter, RawBytesKeepTheirPlace) {
  RecordingStream s;
  TVQXMLWriter w(s, false);
  w.WriteOpeningTag("data");
  w.WriteRawAttribute("format", "utf8");
  UTF8array raw(70000, 'Q');
  w.WriteRawBytes(raw);
  w.WriteClosingTag("data");
  w.WriteRawBytes(UTF8array());
  const std::string big(2 * kXMLWriterBufferSize + 7, 'r');
  w.WriteRaw(big);
  w.Flush();
  ASSERT_GE(s.writes.size(), 3u);
  EXPECT_EQ(s.writes[0], "<data format=\"utf8\">");
  EXPECT_EQ(s.writes[1], std::string(70000, 'Q'));
  EXPECT_EQ(s.writes[2], "</data>");
  EXPECT_EQ(s.Bytes(), "<data format=\"utf8\">" + std::string(70000, 'Q') + "</data>" + big);
  for (size_t i = 2; i < s.writes.size(); ++i) EXPECT_LE(s.writes[i].size(), static_cast<size_t>(kXMLWriterBufferSize));
}

TEST(XMLWriter, ShortWritesRaise) {
  struct Row {
    const char* what;
    std::function<void(TVQXMLWriter&)> ops;
  } rows[] = {
      {"flush", [](auto& w) { w.WriteTextElement("a", u"more than ten bytes"), w.Flush(); }},
      {"write buffer to stream",
       [](auto& w) { w.WriteTextElement("a", u"more than ten bytes"), w.WriteBufferToStream(); }},
      {"raw bytes", [](auto& w) { w.WriteRawBytes(UTF8array(11, 'x')); }},
      {"buffer filling up", [](auto& w) { w.WriteText(std::u16string(kXMLWriterBufferSize + 1, u'x')); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ShortStream s(10);
    TVQXMLWriter w(s, false);
    EXPECT_THROW(r.ops(w), EWriteError);
    EXPECT_EQ(w.BufferLength(), 0);  // the pending bytes are lost, never written twice
  }
  // A document that just fits is written in full.
  ShortStream s(12);
  TVQXMLWriter w(s, false);
  w.WriteTextElement("a", u"12345");
  EXPECT_NO_THROW(w.Flush());
  EXPECT_EQ(s.Bytes(), "<a>12345</a>");
}

// A stream that takes a few bytes per call (a pipe, a socket) but keeps taking them is not an error.
TEST(XMLWriter, PartialWritesThatProgressAreCompleted) {
  class TrickleStream : public TMemoryStream {
   public:
    int64_t Write(const void* buffer, int64_t count) override {
      return TMemoryStream::Write(buffer, std::min<int64_t>(count, 7));
    }
  } s;
  TVQXMLWriter w(s, false);
  w.WriteTextElement("a", u"some text of a few dozen bytes");
  w.WriteRawBytes(UTF8array(20, 'r'));
  w.Flush();
  EXPECT_EQ(s.Bytes(), "<a>some text of a few dozen bytes</a>" + std::string(20, 'r'));
}

TEST(XMLWriter, Dates) {
  struct Row {
    plat::DateTimeParts parts;
    const char16_t* dateTime;
    const char16_t* date;
  } rows[] = {
      {{2011, 2, 25, 14, 5, 9}, u"2011-02-25T14:05:09", u"2011-02-25"},
      {{1999, 12, 31, 23, 59, 59, 999}, u"1999-12-31T23:59:59", u"1999-12-31"},
      {{2000, 1, 1, 0, 0, 0}, u"2000-01-01T00:00:00", u"2000-01-01"},
      {{1899, 12, 30, 6, 0, 0}, u"1899-12-30T06:00:00", u"1899-12-30"},
      {{1850, 7, 4, 18, 30, 1}, u"1850-07-04T18:30:01", u"1850-07-04"},
      {{812, 3, 9, 1, 2, 3}, u"0812-03-09T01:02:03", u"0812-03-09"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.dateTime));
    const TDateTime value = plat::EncodeDateTime(r.parts);
    EXPECT_EQ(TVQXMLWriter::DateTimeToXML(value), r.dateTime);
    EXPECT_EQ(TVQXMLWriter::DateToXML(value), r.date);
  }
}

// A process locale with a full stop for the time separator (and digit grouping) changes nothing.
TEST(XMLWriter, DatesIgnoreTheLocale) {
  struct DotPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\1"; }
  };
  const TDateTime value = plat::EncodeDateTime({2011, 2, 25, 14, 5, 9});
  const std::u16string before = TVQXMLWriter::DateTimeToXML(value);
  std::locale old = std::locale::global(std::locale(std::locale::classic(), new DotPunct));
  const std::u16string after = TVQXMLWriter::DateTimeToXML(value);
  std::locale::global(old);
  EXPECT_EQ(before, u"2011-02-25T14:05:09");
  EXPECT_EQ(after, before);
}

// Differential: Python's expat parses what the writer made and gives back the same attribute values,
// text and CDATA content, for random strings heavy in the characters that need escaping. Code units that
// XML 1.0 forbids (most controls, surrogates, U+FFFE/U+FFFF) are left out; a TAB in an attribute value
// reads as a space under the XML rules for attribute values.
TEST(XMLWriter, ExpatReadsBackWhatWasWritten) {
  const char* tmpBase = std::getenv("TARVEX_TEST_TMP");
  std::filesystem::path dir = tmpBase ? tmpBase : std::filesystem::temp_directory_path();
  dir /= "text_xmlwriter_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "random.xml";

  const std::u16string alphabet = u"]]>><<&&\"'\t\r\n a\u00E9\u20AC\uFFFD[!CDATA";
  std::mt19937 rng(12345);
  std::vector<std::u16string> texts = {u"]]>", u"a]]>]]>b", u"]]]>>", u"]]", u">", u"", u"\r\n\r"};
  for (int i = 0; i < 300; ++i) {
    std::u16string s(rng() % 12, u' ');
    for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
    texts.push_back(s);
  }
  {
    TFileStream f(plat::FileNameToUnicode(file.string()), TFileStream::fmCreate);
    TVQXMLWriter w(f, (rng() & 1) != 0);
    w.WriteHeader(false);
    w.WriteOpeningTag("root");
    for (size_t i = 0; i < texts.size(); ++i) {
      w.WriteOpeningTag("e");
      w.WriteAttribute("v", texts[i]);
      w.WriteText(texts[i]);
      w.WriteClosingTag("e");
      w.WriteCDATAElement("c", texts[i]);
    }
    w.WriteClosingTag("root");
    w.Flush();
  }
  // One line per element: its attribute and its text, as hexadecimal UTF-8.
  const std::string script =
      "import sys, xml.dom.minidom as m\n"
      "d = m.parse(sys.argv[1])\n"
      "for e in d.documentElement.childNodes:\n"
      "  if e.nodeType != e.ELEMENT_NODE: continue\n"
      "  t = ''.join(n.data for n in e.childNodes)\n"
      "  print(e.tagName, e.getAttribute('v').encode().hex() + '.', t.encode().hex() + '.')\n";
  const std::filesystem::path scriptFile = dir / "read.py";
  std::ofstream(scriptFile) << script;
  FILE* p = popen(("python3 '" + scriptFile.string() + "' '" + file.string() + "' 2>&1").c_str(), "r");
  if (!p) GTEST_SKIP() << "python3 is not available";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (WEXITSTATUS(status) == 127) GTEST_SKIP() << "python3 is not available";
  ASSERT_EQ(status, 0) << out;

  auto hex = [](const std::u16string& s) {
    std::string h;
    char b[3];
    for (unsigned char c : plat::Utf16ToUtf8(s)) std::snprintf(b, sizeof b, "%02x", c), h += b;
    return h + ".";
  };
  std::istringstream lines(out);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(plat::Utf16ToUtf8(texts[i]));
    std::u16string attr = texts[i];
    for (char16_t& c : attr)
      if (c == u'\t') c = u' ';
    // CDATA is written unescaped, so an XML parser's line-end handling turns CR LF and CR into LF there.
    std::u16string cdata;
    for (size_t k = 0; k < texts[i].size(); ++k) {
      if (texts[i][k] != u'\r')
        cdata += texts[i][k];
      else if (k + 1 == texts[i].size() || texts[i][k + 1] != u'\n')
        cdata += u'\n';
    }
    // Unless it holds "]]>" and so was written as escaped text.
    if (texts[i].find(u"]]>") != std::u16string::npos) cdata = texts[i];
    std::string tag, v, t;
    ASSERT_TRUE(lines >> tag >> v >> t);
    EXPECT_EQ(tag, "e");
    EXPECT_EQ(v, hex(attr));
    EXPECT_EQ(t, hex(texts[i]));
    ASSERT_TRUE(lines >> tag >> v >> t);
    EXPECT_EQ(tag, "c");
    EXPECT_EQ(t, hex(cdata));
  }
  std::filesystem::remove_all(dir);
}
