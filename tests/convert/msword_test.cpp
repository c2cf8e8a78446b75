// The Word 97-2003 reader over documents built byte by byte: the special-character step and fields, piece
// decoding (UTF-16 LE and Windows-1252), the piece-table rules (table stream, property blocks, 501 pieces,
// fWhichTblStm clear), encryption, the bounds of everything read from the file, the files that are no compound
// files, and the Word route's text.
#include "convert/MSWord.h"

#include <gtest/gtest.h>

#include "convert/TarvexConvertPrefs.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"
#include "support/WordFileBuilder.h"

using testsupport::TWordDocSpec;
using testsupport::TWordPieceSpec;

namespace {

TWordPieceSpec Wide(std::u16string text) { return {std::move(text), false, {}}; }
TWordPieceSpec Narrow(std::u16string text) { return {std::move(text), true, {}}; }

TMSWordDocument Load(const std::string& bytes) {
  TMemoryStream s(bytes);
  TMSWordDocument doc;
  doc.LoadFromStream(s);
  return doc;
}

std::u16string TextOf(const TWordDocSpec& spec) {
  TMSWordDocument doc = Load(testsupport::BuildWordFile(spec));
  EXPECT_EQ(doc.Lines().Count(), 3);
  EXPECT_EQ(doc.Lines().Get(0), u"");
  EXPECT_EQ(doc.Lines().Get(2), u"");
  return doc.Lines().Get(1);
}

std::u16string TextOf(std::u16string raw) {
  TWordDocSpec spec;
  spec.Pieces = {Wide(std::move(raw))};
  return TextOf(spec);
}

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

void ExpectPieceBounds(const std::string& bytes) {
  try {
    Load(bytes);
    ADD_FAILURE() << "no error";
  } catch (const EMSWDocumentError& e) {
    EXPECT_EQ(e.Message(), u"Piece Bounds out of range");
  }
}

std::string WriteFile(const testsupport::TTempFolder& tmp, const std::string& leaf, const std::string& bytes) {
  std::string path = tmp.Bytes(leaf);
  TFileStream out(plat::FileNameToUnicode(path), TFileStream::fmCreate);
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return path;
}

}  // namespace

TEST(MSWord, SpecialCharactersAndFields) {
  const std::u16string dash = u"\u2013";
  const std::u16string longField = u"\x13 " + Repeat(u'x', 250);
  struct Row {
    const char* name;
    std::u16string raw, expected;
  };
  const Row rows[] = {
      {"paragraphs and breaks", u"one\rtwo\x0Bthree\tfour\r", u"one\r\ntwo\r\nthree\tfour\r\n"},
      {"dropped controls", std::u16string(u"a\x01\x02\x03\x05\x06\x08\x0C\x1F\0b", 11), u"ab"},
      {"table row of two cells",
       u"a\x07"
       u"b\x07\x07",
       u"a b\r\n"},
      {"cell mark as the last character", u"a\x07", u"a "},
      {"three marks: row end then a cell mark", u"a\x07\x07\x07", u"a\r\n "},
      {"hyperlink gives its result", u"go \x13 HYPERLINK \"http://x.invalid\" \x14site\x15!", u"go site!"},
      {"page gives its result",
       u"p. \x13 PAGE \x14"
       u"3\x15",
       u"p. 3"},
      {"lower-case kind", u"\x13 embed Paint \x14\x01\x15z", u"z"},
      {"embedded object gives nothing", u"\x13 EMBED Word.Picture.8 \x14\x01\x15.", u"."},
      {"no separator, a switch", u"\x13 XE abc \\f x\x15", u" \\f x"},
      {"no separator, no switch", u"[\x13 XE \"entry\"\x15]", u"[]"},
      {"field inside a field is flattened",
       u"\x13 HYPERLINK \"u\" \x14\x13 PAGE \x14"
       u"7\x15 site\x15",
       u"7 site"},
      {"paragraph inside a result", u"\x13 TOC \x14line1\rline2\x15", u"line1\r\nline2"},
      {"stray field end",
       u"a\x15"
       u"b",
       u"ab"},
      {"field begin as the last character", u"abc\x13", u"abc" + dash},
      {"unterminated long field", longField, dash + u" " + Repeat(u'x', 250)},
      {"unterminated short field",
       u"a\x13 PAGE \x14"
       u"5",
       u"a" + dash +
           u" PAGE \x14"
           u"5"},
      {"surrogate pair", u"\U0001F600", u"\U0001F600"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextOf(row.raw), row.expected);
  }
}

TEST(MSWord, FieldFlushAfter200Characters) {
  // A terminated field longer than 200 characters is given up after 201 and written out as it stands; the end
  // mark that follows is a stray one.
  std::u16string instruction = u" HYPERLINK \"" + Repeat(u'y', 230) + u"\" ";
  std::u16string got = TextOf(u"\x13" + instruction + u"\x14site\x15.");
  EXPECT_EQ(got, u"\u2013" + instruction + u"\x14site.");
}

TEST(MSWord, ConvertSysCharactersOffAndTheEvent) {
  TWordDocSpec spec;
  spec.Pieces = {Wide(u"a\tb\r")};
  std::string bytes = testsupport::BuildWordFile(spec);
  TMemoryStream s(bytes);
  TMSWordDocument doc;
  doc.ConvertSysCharacters = false;
  doc.LoadFromStream(s);
  EXPECT_EQ(doc.Lines().Get(1), u"a\tb\r");
  doc.ConvertSysCharacters = true;
  doc.OnConvertSysChar = [](TMSWBaseDocument&, TMSSysCharKind kind, char16_t, std::u16string& result) {
    if (kind == TMSSysCharKind::Tab) result = u" -> ";
  };
  doc.LoadFromStream(s);
  EXPECT_EQ(doc.Lines().Get(1), u"a -> b\r\n");
  // The header and footer lines are empty for plain text; the events may change them.
  doc.OnBeforeText = [](TMSWBaseDocument&, std::u16string& text) { text = u"<<"; };
  doc.OnAfterText = [](TMSWBaseDocument&, std::u16string& text) { text += u">>"; };
  doc.LoadFromStream(s);
  EXPECT_EQ(doc.Lines().Text(), u"<<\r\na -> b\r\n\r\n>>\r\n");
}

TEST(MSWord, PieceDecoding) {
  TWordDocSpec spec;
  spec.Pieces = {Narrow(u"caf\u00e9 "),
                 {u"", true, std::string("\x80 \x93q\x94 ", 6)},  // Windows-1252: euro and curly quotes
                 Wide(u"\u03b1\u03b2\u03b3 \u0436\u0434 \u4e2d\u6587 \U0001F600\r")};
  EXPECT_EQ(TextOf(spec),
            u"caf\u00e9 \u20ac \u201cq\u201d \u03b1\u03b2\u03b3 \u0436\u0434 \u4e2d\u6587 \U0001F600\r\n");
}

TEST(MSWord, PiecesFollowTheTableNotTheFile) {
  TWordDocSpec spec;
  spec.Pieces = {Narrow(u"one "), Wide(u"two "), Narrow(u"three")};
  spec.StoreOrder = {2, 0, 1};
  EXPECT_EQ(TextOf(spec), u"one two three");
  spec.PropertyBlock = true;  // skipped before the piece table
  EXPECT_EQ(TextOf(spec), u"one two three");
  spec.TableName = u"0Table";  // the other table stream serves when "1Table" is absent
  EXPECT_EQ(TextOf(spec), u"one two three");
}

TEST(MSWord, OneRunWithoutAUsablePieceTable) {
  // The pieces are stored in reverse: through the piece table the text reads forwards, as one run from fcMin
  // to fcMac it reads backwards.
  auto Spec = [](size_t n) {
    TWordDocSpec spec;
    for (size_t i = 0; i < n; ++i)
      spec.Pieces.push_back(Narrow(std::u16string(1, static_cast<char16_t>(u'a' + i % 26))));
    for (size_t i = 0; i < n; ++i) spec.StoreOrder.push_back(n - 1 - i);
    return spec;
  };
  auto Backwards = [](const TWordDocSpec& spec) {
    std::u16string s;
    for (auto it = spec.Pieces.rbegin(); it != spec.Pieces.rend(); ++it) s += it->Text;
    return s;
  };
  TWordDocSpec spec500 = Spec(500), spec501 = Spec(501);
  std::u16string forwards;
  for (const auto& p : spec500.Pieces) forwards += p.Text;
  EXPECT_EQ(TextOf(spec500), forwards);
  EXPECT_EQ(TextOf(spec501), Backwards(spec501));

  TWordDocSpec clear = Spec(5);
  clear.Flags = 0x0004;  // fWhichTblStm clear
  EXPECT_EQ(TextOf(clear), u"edcba");
  TWordDocSpec noTable = Spec(5);
  noTable.WithTable = false;
  EXPECT_EQ(TextOf(noTable), u"edcba");
  TWordDocSpec old = Spec(5);
  old.NFib = 100;  // version 2: always the plain run
  EXPECT_EQ(TextOf(old), u"edcba");
}

TEST(MSWord, VersionsFromTheFib) {
  struct Row {
    uint16_t ident, nFib;
    int version;
  };
  const Row rows[] = {{0xA5EC, 0x00C1, 8}, {0xA5EC, 104, 7}, {0xA5DC, 101, 6}, {0x37FE, 0x00C1, 5},
                      {0xA5EC, 100, 2},    {0xA5EC, 103, 0}, {0xA5EC, 102, 8}};
  for (const Row& row : rows) {
    TWordDocSpec spec;
    spec.Pieces = {Narrow(u"x")};
    spec.WIdent = row.ident;
    spec.NFib = row.nFib;
    TMSWordDocument doc = Load(testsupport::BuildWordFile(spec));
    EXPECT_EQ(doc.DocVersion(), row.version) << row.nFib;
  }
}

TEST(MSWord, Word95TextUsesTheCodePageOfItsLanguage) {
  // A Word 95 document has no table stream: its text is the plain run of single bytes.
  TWordDocSpec spec;
  spec.NFib = 104;
  spec.WithTable = false;
  spec.Lid = 0x0419;  // Russian: Windows-1251
  spec.Pieces = {{u"", true, std::string("\xCF\xF0\xE8\xE2\xE5\xF2\r", 7)}};
  EXPECT_EQ(TextOf(spec), u"\u041f\u0440\u0438\u0432\u0435\u0442\r\n");
  spec.Lid = 0x0408;  // Greek: Windows-1253
  spec.Pieces = {{u"", true, std::string("\xE1\xE2\xE3", 3)}};
  EXPECT_EQ(TextOf(spec), u"\u03b1\u03b2\u03b3");
}

TEST(MSWord, EncryptedDocumentHasNoText) {
  TWordDocSpec spec;
  spec.Pieces = {Wide(u"secret")};
  spec.Flags |= 0x0100;
  spec.SummaryInformation = testsupport::BuildPropertySet({{4, 30, std::string("\x06\0\0\0Smith\0", 10)}});
  TMSWordDocument doc = Load(testsupport::BuildWordFile(spec));
  EXPECT_TRUE(doc.IsPasswordProtected());
  EXPECT_EQ(doc.Lines().Count(), 0);
  EXPECT_EQ(doc.SummaryInformation.Author, u"Smith");

  testsupport::TTempFolder tmp;
  std::string path = WriteFile(tmp, "locked.doc", testsupport::BuildWordFile(spec));
  std::u16string text;
  EXPECT_THROW(ReadWordDocumentText(plat::FileNameToUnicode(path), text), EConvertPassword);
}

// Every place and length of the piece table comes from the file and is checked.
TEST(MSWord, PieceBoundsOutOfRange) {
  using W = testsupport::TCompoundFileWriter;
  auto Damaged = [](auto damage) {
    TWordDocSpec spec;
    spec.Pieces = {Wide(u"abc"), Narrow(u"def")};
    std::string document, table;
    testsupport::BuildWordStreams(spec, document, table);
    damage(document, table);
    W w;
    w.AddStream(0, u"WordDocument", document);
    w.AddStream(0, u"1Table", table);
    return w.Build();
  };
  // Table layout: 2, lcb, cp0..cp2 (from byte 5), then descriptors of 8 bytes (fc at +2).
  ExpectPieceBounds(Damaged([](std::string&, std::string& t) { W::Set32(t, 5 + 12 + 2, 0x00FFFF00); }));
  ExpectPieceBounds(Damaged([](std::string&, std::string& t) { W::Set32(t, 5 + 8, 0x7FFFFFF0); }));
  ExpectPieceBounds(Damaged([](std::string&, std::string& t) { W::Set32(t, 5 + 4, 7); }));         // descending
  ExpectPieceBounds(Damaged([](std::string&, std::string& t) { W::Set32(t, 5, 0xFFFFFFFF); }));    // negative
  ExpectPieceBounds(Damaged([](std::string&, std::string& t) { W::Set32(t, 1, 0x10000); }));       // lcb too long
  ExpectPieceBounds(Damaged([](std::string& d, std::string&) { W::Set32(d, 418, 0x7FFFFFFF); }));  // fcClx outside
  ExpectPieceBounds(Damaged([](std::string& d, std::string&) { W::Set32(d, 422, 0x7FFFFFFF); }));  // lcbClx outside
  // Every piece inside the stream but all of them together longer than it: overlapping pieces would multiply
  // the text beyond the file's size.
  ExpectPieceBounds(Damaged([](std::string& d, std::string& t) {
    W::Set32(t, 5 + 4, 1500);
    W::Set32(t, 5 + 8, 3300);
    W::Set32(t, 5 + 12 + 2, 0);
    W::Set32(t, 5 + 12 + 8 + 2, 0x40000000);
    d.resize(3200);
  }));
  // The plain run must lie in the stream too.
  TWordDocSpec spec;
  spec.Pieces = {Narrow(u"abc")};
  spec.WithTable = false;
  std::string document, table;
  testsupport::BuildWordStreams(spec, document, table);
  W::Set32(document, 28, 0x7FFFFFFF);
  W w;
  w.AddStream(0, u"WordDocument", document);
  ExpectPieceBounds(w.Build());
}

TEST(MSWord, DocumentInMiniStreamOrSectorsAndNameCase) {
  TWordDocSpec spec;
  spec.Pieces = {Wide(u"small\r")};
  EXPECT_EQ(TextOf(spec), u"small\r\n");  // under 4096 bytes: in the mini-stream
  spec.DocumentName = u"WORDDOCUMENT";
  spec.TableName = u"1table";
  EXPECT_EQ(TextOf(spec), u"small\r\n");
  spec.Pieces = {Wide(Repeat(u'w', 20000))};
  spec.SectorShift = 12;
  EXPECT_EQ(TextOf(spec), Repeat(u'w', 20000));
}

TEST(MSWord, FilesByName) {
  testsupport::TTempFolder tmp;
  TWordDocSpec spec;
  spec.Pieces = {Wide(u"Hello\r")};
  spec.SummaryInformation = testsupport::BuildPropertySet({{4, 30, std::string("\x06\0\0\0Smith\0", 10)}});
  std::u16string good = plat::FileNameToUnicode(WriteFile(tmp, "good.doc", testsupport::BuildWordFile(spec)));
  TMSWordDocument doc;
  doc.LoadFromFile(good);
  EXPECT_EQ(doc.FileName(), good);
  EXPECT_EQ(doc.Lines().Get(1), u"Hello\r\n");
  EXPECT_EQ(doc.SummaryInformation.Author, u"Smith");
  std::u16string text;
  EXPECT_TRUE(ReadWordDocumentText(good, text));
  EXPECT_EQ(text, u"Hello\r\n");

  // An old Word file that is no compound file is read directly by its first word.
  std::string old(256, '\0');
  testsupport::TCompoundFileWriter::Set16(old, 0, 0xA59B);
  testsupport::TCompoundFileWriter::Set16(old, 2, 45);
  testsupport::TCompoundFileWriter::Set32(old, 24, 128);
  testsupport::TCompoundFileWriter::Set32(old, 28, 139);
  old.replace(128, 11, "Old text\r\x07.");
  std::u16string oldName = plat::FileNameToUnicode(WriteFile(tmp, "old.doc", old));
  doc.LoadFromFile(oldName);
  EXPECT_EQ(doc.DocVersion(), 2);
  EXPECT_EQ(doc.Lines().Get(1), u"Old text\r\n .");
  EXPECT_FALSE(ReadWordDocumentText(oldName, text));  // the Word route reads compound files only

  std::u16string other = plat::FileNameToUnicode(WriteFile(tmp, "other.doc", "plain text, no document"));
  try {
    doc.LoadFromFile(other);
    ADD_FAILURE();
  } catch (const EMSWDocumentError& e) {
    EXPECT_EQ(e.Message(), u"File " + other + u" is not valid MS Word document");
  }
  testsupport::TCompoundFileWriter w;
  w.AddStream(0, u"Workbook", "not a document");
  std::u16string workbook = plat::FileNameToUnicode(WriteFile(tmp, "book.doc", w.Build()));
  EXPECT_THROW(doc.LoadFromFile(workbook), EMSWDocumentError);
  std::u16string missing = plat::FileNameToUnicode(tmp.Bytes("missing.doc"));
  try {
    doc.LoadFromFile(missing);
    ADD_FAILURE();
  } catch (const EMSWDocumentError& e) {
    EXPECT_EQ(e.Message(), u"File " + missing + u" is not found.");
  }
}

TEST(MSWord, FieldKinds) {
  struct Row {
    const char16_t* instruction;
    TWordFieldKind kind;
  };
  const Row rows[] = {{u"PAGEREF _Toc1 \\h", TWordFieldKind::PageRef},
                      {u"PAGE", TWordFieldKind::Page},
                      {u"numpages", TWordFieldKind::NumPages},
                      {u"SEQ Text_Box \\* ARABIC", TWordFieldKind::TextBoxSeq},
                      {u"SEQ Figure", TWordFieldKind::Other},
                      {u"EMBED Excel.Sheet.8", TWordFieldKind::Embed},
                      {u"INCLUDEPICTURE \"a.png\"", TWordFieldKind::IncludePicture},
                      {u" PAGE", TWordFieldKind::Other},
                      {u"", TWordFieldKind::Other}};
  for (const Row& row : rows)
    EXPECT_EQ(WordFieldKindOf(row.instruction), row.kind) << plat::Utf16ToUtf8(row.instruction);
}

// Documents saved by an office suite (tools/fixtures/make_word_fixtures.py): the text that was checked by eye
// once, and the password-protected copy.
TEST(MSWord, SavedDocuments) {
  const std::string folder = std::string(TARVEX_TEST_DATA) + "/word/";
  std::u16string text;
  ASSERT_TRUE(ReadWordDocumentText(plat::FileNameToUnicode(folder + "sample97.doc"), text));
  TFileStream expected(plat::FileNameToUnicode(folder + "sample97.txt"), TFileStream::fmOpenRead);
  std::string utf8(static_cast<size_t>(expected.Size()), '\0');
  expected.ReadBuffer(utf8.data(), expected.Size());
  EXPECT_EQ(plat::Utf16ToUtf8(text), utf8);
  EXPECT_NE(text.find(u"a b\r\nLink: site and page 1.\r\n"), std::u16string::npos);

  TMSWordDocument doc;
  doc.LoadFromFile(plat::FileNameToUnicode(folder + "sample97-password.doc"));
  EXPECT_TRUE(doc.IsPasswordProtected());
  EXPECT_EQ(doc.Lines().Count(), 0);
  EXPECT_THROW(ReadWordDocumentText(plat::FileNameToUnicode(folder + "sample97-password.doc"), text), EConvertPassword);
}
