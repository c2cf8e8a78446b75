// The strict well-formedness check: a table of documents, each with its verdict, and the same verdicts from
// xmllint when it is installed; documents the writer makes from any UTF-16 text pass both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "text/VQXMLcheck.h"
#include "text/VQXMLwrite.h"

namespace {

// Gives an empty string for a well-formed document and the text of the fault otherwise.
std::string Check(const std::string& Doc) {
  TMemoryStream s(Doc);
  return CheckXMLWellFormed(s);
}

// The process number keeps test programs that run at the same time out of each other's folder. The
// caller removes the folder; both tests use the same name within one process, so each must be done
// with it first.
std::filesystem::path TempDir() {
  const char* base = std::getenv("TARVEX_TEST_TMP");
  std::filesystem::path dir = base ? base : std::filesystem::temp_directory_path();
  dir /= "text_xmlcheck_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// xmllint's verdict: 1 well-formed, 0 refused, -1 xmllint is not installed.
int XmllintAccepts(const std::filesystem::path& File) {
  // Probed first, because a missing program would otherwise give a non-zero status and look like a
  // refused document.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return -1;
  const int status = std::system(("xmllint --noout '" + File.string() + "' >/dev/null 2>&1").c_str());
  return status == 0 ? 1 : 0;
}

// These are 39 bytes, and the positions in the faults below count from 0. In the overlong row the
// tag <a> takes bytes 39 to 41, so the bad byte is at 42. A change to this text shifts every
// expected position.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

// Code units that XML cannot hold appear as references in plane 16, the unit plus 0x100000: U+DCE9
// becomes &#x10DCE9;, which is allowed, while &#xDCE9; itself is refused. A row may give just the
// beginning of the fault, which is compared as a prefix.
TEST(XMLCheck, VerdictsAgreeWithAnXMLParser) {
  struct Row {
    const char* what;
    std::string doc;
    std::string fault;  // empty: well-formed
  } rows[] = {
      {"plain document", kDecl + "<a x=\"1\" y='2'><b/>t&amp;&#233;&#x1F600;<!-- c --><?pi d?><![CDATA[]]]></a>\n", ""},
      {"UTF-8 signature and four-byte characters", "\xEF\xBB\xBF" + kDecl + "<a>\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF</a>",
       ""},
      {"plane-16 reference of a lone surrogate", kDecl + "<a v=\"caf&#x10DCE9;\">&#x100001;&#x10FFFF;</a>", ""},
      {"declaration of a single-byte encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>", ""},
      {"lone surrogate as three bytes", kDecl + "<a>caf\xED\xB3\xA9</a>", "Invalid UTF-8 at byte position 45"},
      {"surrogate pair as six bytes", kDecl + "<a v=\"\xED\xA0\xBD\xED\xB8\x80\"/>",
       "Invalid UTF-8 at byte position 45"},
      {"overlong form", kDecl + "<a>\xC0\xAF</a>", "Invalid UTF-8 at byte position 42"},
      {"cut sequence at the end", kDecl + "<a/>\xE2\x82", "Invalid UTF-8 at byte position 43"},
      {"above U+10FFFF", kDecl + "<a>\xF4\x90\x80\x80</a>", "Invalid UTF-8 at byte position 42"},
      {"control character in text", kDecl + "<a>x\x01</a>",
       "Character U+0001 is not allowed in XML at byte position 43"},
      {"U+FFFF in an attribute", kDecl + "<a v=\"\xEF\xBF\xBF\"/>",
       "Character U+FFFF is not allowed in XML at byte position 45"},
      {"reference to a control", kDecl + "<a>&#1;</a>", "Character reference to U+0001 is not allowed in XML"},
      {"reference to a surrogate", kDecl + "<a v=\"&#xDCE9;\"/>", "Character reference to U+DCE9 is not allowed"},
      {"undeclared entity", kDecl + "<a>&nbsp;</a>", "Reference to an undeclared entity"},
      {"]]> in text", kDecl + "<a>x]]>y</a>", "\"]]>\" in text content"},
      {"-- in a comment", kDecl + "<a><!-- a -- b --></a>", "\"--\" inside a comment"},
      {"< in an attribute value", kDecl + "<a v=\"<\"/>", "\"<\" in an attribute value"},
      {"repeated attribute", kDecl + "<a v=\"1\" v=\"2\"/>", "Attribute given twice"},
      {"attributes without a blank between", kDecl + "<a v=\"1\"w=\"2\"/>", "Unexpected character in a tag"},
      {"crossed tags", kDecl + "<a><b></a></b>", "End tag does not match its start tag"},
      {"truncated document", kDecl + "<a><b/>", "Unexpected end of the file"},
      {"two root elements", kDecl + "<a/><b/>", "Extra content after the root element"},
      {"text after the root", kDecl + "<a/>x", "Extra content after the root element"},
      {"declaration not at the start", "\n" + kDecl + "<a/>", "XML declaration not at the start"},
      {"no root element", kDecl, "No root element"},
  };
  const std::filesystem::path dir = TempDir();
  bool xmllint = true;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string fault = Check(r.doc);
    if (r.fault.empty())
      EXPECT_EQ(fault, "");
    else
      EXPECT_EQ(fault.rfind(r.fault, 0), 0u) << fault;
    const std::filesystem::path file = dir / "doc.xml";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // xmllint opens it. Binary mode keeps the bytes as they are, and each row overwrites the last.
    std::ofstream(file, std::ios::binary) << r.doc;
    const int verdict = XmllintAccepts(file);
    // The loop goes on without xmllint, so the check's own verdicts are still tested for the
    // remaining rows.
    if (verdict < 0) {
      xmllint = false;
      continue;
    }
    EXPECT_EQ(verdict == 1, r.fault.empty()) << "xmllint disagrees";
  }
  std::filesystem::remove_all(dir);
  // Skipping returns from the test, so it comes after the loop and after the folder has been
  // removed.
  if (!xmllint) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed: the verdicts were not compared with it";
}

// Text of random code units (lone surrogates, controls and U+FFFE/U+FFFF among them) in attributes, text and
// CDATA: what the writer makes is well-formed for the check and for xmllint.
TEST(XMLCheck, TheWriterMakesWellFormedDocumentsOfAnyText) {
  // The fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
  std::mt19937 rng(85);
  std::uniform_int_distribution<int> unit(0, 0xFFFF), len(0, 30), pick(0, 9);
  const std::u16string special = u"\xD800\xDBFF\xDC00\xDFFF\x01\x1F\uFFFE\uFFFF]>&<\"\r\n";
  TMemoryStream out;
  TVQXMLWriter w(out, true);
  w.WriteHeader();
  w.WriteOpeningTag("root");
  for (int i = 0; i < 400; ++i) {
    std::u16string s;
    for (int n = len(rng); n > 0; --n) {
      // Of ten picks, 0 to 3 take a special unit, 4 to 6 any unit from 0 to 0xFFFF, and 7 to 9 one
      // from 0x20 to 0x7F. Uniform units alone would seldom hit the few characters that need
      // escaping or form a sequence such as ]]>.
      const int k = pick(rng);
      s.push_back(k < 4 ? special[static_cast<size_t>(unit(rng)) % special.size()]
                        : static_cast<char16_t>(k < 7 ? unit(rng) : 0x20 + unit(rng) % 0x60));
    }
    w.WriteOpeningTag("e");
    w.WriteAttribute("v", s);
    w.WriteText(s);
    w.WriteClosingTag("e");
    w.WriteCDATAElement("c", s);
  }
  w.WriteClosingTag("root");
  // The writer holds output in a buffer, so without this call the end of the document would be
  // missing from the stream.
  w.Flush();
  EXPECT_EQ(Check(out.Bytes()), "");
  const std::filesystem::path dir = TempDir();
  const std::filesystem::path file = dir / "written.xml";
  std::ofstream(file, std::ios::binary) << out.Bytes();
  const int verdict = XmllintAccepts(file);
  // Removed before the verdict is looked at, because both the skip and a failed check would
  // otherwise leave the folder behind.
  std::filesystem::remove_all(dir);
  if (verdict < 0) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  EXPECT_EQ(verdict, 1);
}
