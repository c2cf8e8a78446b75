// The stored-document frame (exact bytes written, versions accepted and refused, the base64 switch), the
// element-reader conventions, the word tables with their parsers, the results options in the preferences
// file, the "error" element and the table of result texts.
#include <gtest/gtest.h>

#include <string>

#include "model/TarvexExceptions.h"
#include "model/TarvexStrings.h"
#include "model/TarvexTypes.h"
#include "platform/strings.h"

using namespace std::literals;

namespace {

// The closing tag is the same whatever Root opens with. That works for roots with another prefix
// because reading the frame stops at the file element, long before the closing tag.
std::string Document(std::string_view Root, std::string_view Body = "<actionfile/>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(Root) + std::string(Body) + "</tvr:tarvex>";
}

// Reads the frame of Bytes; returns the exception message, or "" when the frame was accepted.
std::u16string FrameError(const std::string& Bytes) {
  TMemoryStream Stream(Bytes);
  TTarvexXMLReader Reader(Stream);
  try {
    // The messages show only the last part of this path, so the expected texts below name
    // sample.tva without its folders.
    ReadXMLFileStart(Reader, u"/home/u/docs/sample.tva");
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"";
}

}  // namespace

TEST(Frame, WritesTheExactFrame) {
  TMemoryStream Stream;
  TTarvexXMLWriter Writer(Stream, false);
  // The file element's opening tag is left unfinished, so the caller can still add attributes to
  // it. When nothing goes inside, WriteXMLFileEnd turns it into an empty tag. The bytes are
  // compared without a Flush here, so the end call must have passed everything to the stream.
  WriteXMLFileStart(Writer, "actionfile");
  Writer.WriteRawAttribute("x", "1");
  WriteXMLFileEnd(Writer, "actionfile");
  EXPECT_EQ(Stream.Bytes(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"4.2\"><actionfile x=\"1\"/></tvr:tarvex>");

  TMemoryStream Indented;
  TTarvexXMLWriter W2(Indented, true);
  WriteXMLFileStart(W2, "resultsfile");
  WriteXMLFileEnd(W2, "resultsfile");
  // Indenting adds only line breaks and tabs, one break after the last tag included; the elements
  // and attributes are the same.
  EXPECT_EQ(Indented.Bytes(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"4.2\">\n\t<resultsfile/>\n</tvr:tarvex>\n");
}

TEST(Frame, VersionsAcceptedAndRefused) {
  struct Case {
    const char* Version;
    bool Accepted;
    bool Base64;
  };
  // Versions are matched as exact texts and not as a range or a number: 3.2 is refused between two
  // accepted neighbours, and 4.20 is not taken for 4.2. The last column turns true at 3.5, where
  // data elements change to base64.
  const Case Cases[] = {{"3.0", true, false},  {"3.1", true, false},  {"3.3", true, false},   {"3.4", true, false},
                        {"3.5", true, true},   {"4.0", true, true},   {"4.1", true, true},    {"4.2", true, true},
                        {"3.2", false, false}, {"4.3", false, false}, {"4.20", false, false}, {"", false, false}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Version);
    TMemoryStream Stream(Document("<tvr:tarvex xmlns:tvr=\"x\" version=\"" + std::string(c.Version) + "\">"));
    TTarvexXMLReader Reader(Stream);
    if (c.Accepted) {
      ReadXMLFileStart(Reader, u"");
      // After an accepted frame the reader stands on the file element, with the version and the
      // base64 switch already set for whatever reads the content.
      EXPECT_EQ(Reader.Name, u"actionfile");
      EXPECT_EQ(Reader.Version, plat::AsciiToUtf16(c.Version));
      EXPECT_EQ(Reader.Base64Data, c.Base64);
      EXPECT_EQ(Reader.IsVersion3(), c.Version[0] == '3');
    } else {
      try {
        ReadXMLFileStart(Reader, u"/tmp/dir/old.tvr");
        ADD_FAILURE() << "accepted";
      } catch (const ETarvexFileException& e) {
        // Every version off the list gets this one text, 3.2 and the empty one included. It comes
        // as the file exception and not as the XML reader's own, so a caller can tell a refused
        // version from malformed XML.
        EXPECT_EQ(e.Message(),
                  u"The file old.tvr was created with a more recent version of Tarvex.\r\n"
                  u"Please upgrade your copy of Tarvex.");
      }
    }
  }
}

TEST(Frame, DataElementsFollowTheVersion) {
  // The same three bytes, in hexadecimal for the version 3 files up to 3.4 and in base64 from 3.5 on.
  const struct {
    const char* Version;
    const char* Content;
  } Cases[] = {{"3.0", "414243"}, {"3.4", "414243"}, {"3.5", "QUJD"}, {"4.2", "QUJD"}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Version);
    TMemoryStream Stream(
        Document("<tvr:tarvex version=\"" + std::string(c.Version) + "\">",
                 "<actionfile><data format=\"utf8\">" + std::string(c.Content) + "</data></actionfile>"));
    TTarvexXMLReader Reader(Stream);
    ReadXMLFileStart(Reader, u"");
    // Attributes have to be read to the end before the next tag, even when there are none; the
    // false result is that end.
    ASSERT_FALSE(Reader.ReadAttribute());
    ASSERT_TRUE(Reader.ReadTag());
    // The reader must stand on the data element's tag with its format attribute unread. The bytes
    // 41, 42 and 43 are the letters A, B and C, and QUJD is their base64 form.
    TVQEditorDataBigBufferPtr Data = Reader.ReadDataElement();
    std::u16string Text;
    Data->GetText(Text);
    EXPECT_EQ(Text, u"ABC");
  }
}

TEST(Frame, RootsThatAreNotOurs) {
  const std::u16string NotOurs = u"The file sample.tva is not a Tarvex file";
  // Another prefix, or none, is accepted; the namespace is not checked; the file element's attributes stay
  // unread.
  EXPECT_EQ(FrameError(Document("<abc:tarvex version=\"4.2\">")), u"");
  EXPECT_EQ(FrameError(Document("<tarvex xmlns:tvr=\"other\" version=\"3.4\">")), u"");
  TMemoryStream Stream(Document("<tarvex version=\"4.2\">", "<fileselectionfile a=\"b\"/>"));
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, u"");
  EXPECT_EQ(Reader.Name, u"fileselectionfile");
  ASSERT_TRUE(Reader.ReadAttribute());
  EXPECT_EQ(Reader.Name, u"a");

  // One message covers every way the frame can fail to be ours: a wrong root name, no version, a
  // closing tag where the file element should be, an empty root, and a closing tag where the root
  // should be.
  EXPECT_EQ(FrameError(Document("<tvr:other version=\"4.2\">")), NotOurs);
  EXPECT_EQ(FrameError(Document("<tvr:tarvex xmlns:tvr=\"x\">")), NotOurs);          // no version
  EXPECT_EQ(FrameError(Document("<tvr:tarvex version=\"4.2\">", "</x>")), NotOurs);  // no file element
  EXPECT_EQ(FrameError("<?xml version=\"1.0\"?><tvr:tarvex version=\"4.2\"/>"), NotOurs);
  EXPECT_EQ(FrameError("<?xml version=\"1.0\"?></tvr:tarvex>"), NotOurs);
  // A missing declaration is the XML reader's own error.
  TMemoryStream NoDeclaration("<tvr:tarvex version=\"4.2\"><a/></tvr:tarvex>");
  TTarvexXMLReader Reader2(NoDeclaration);
  EXPECT_THROW(ReadXMLFileStart(Reader2, u""), EVQXMLReader);
}

TEST(Frame, WrittenDocumentReadsBack) {
  TMemoryStream Stream;
  TTarvexXMLWriter Writer(Stream, true);
  WriteXMLFileStart(Writer, "undofile");
  WriteXMLFileEnd(Writer, "undofile");
  // Writing leaves the position at the end of the stream, so without this the reader would find
  // nothing. The document is indented, which shows that blanks between the tags do not disturb the
  // frame.
  Stream.SetPosition(0);
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, u"");
  EXPECT_EQ(Reader.Name, u"undofile");
  EXPECT_EQ(Reader.Version, u"4.2");
  EXPECT_TRUE(Reader.Base64Data);
}

TEST(ElementReaders, AttributesChildrenAndClosingTags) {
  // Seen records what the callbacks met: T or F for the known attribute and c for each child read
  // to its end. It shows the order too, since attributes have to come before children.
  auto Read = [](std::string Body) {
    TMemoryStream Stream(Document("<tvr:tarvex version=\"4.2\">", Body));
    TTarvexXMLReader Reader(Stream);
    ReadXMLFileStart(Reader, u"");
    std::u16string Seen;
    // Returning false means that the name is not known, and the calling function then throws with
    // the type word it was given. A reader therefore lists only what it accepts.
    ReadXMLAttributes(Reader, u"Action", [&](TVQXMLReader& R) {
      if (R.Name != u"known") return false;
      Seen += R.ValueAsBoolean() ? u"T" : u"F";
      return true;
    });
    // The first name is the tag that must close the element, the second the type word for
    // messages. A callback that accepts a child must consume it whole, attributes first and then
    // children up to its closing tag, or the loop would go on in the middle of it. This holds for
    // empty tags as well.
    ReadXMLChildren(Reader, u"actionfile", u"Action", [&](TTarvexXMLReader& R) {
      if (R.Name != u"child") return false;
      ReadXMLAttributes(R, u"Child", [](TVQXMLReader&) { return false; });
      ReadXMLChildren(R, u"child", u"Child", [](TTarvexXMLReader&) { return false; });
      Seen += u"c";
      return true;
    });
    return Seen;
  };
  auto Error = [&](std::string Body) -> std::u16string {
    try {
      Read(std::move(Body));
    } catch (const EVQXMLReader& e) {
      return e.Message();
    }
    // An input that is not refused gives this text, so a missing exception shows up as a failed
    // comparison.
    return u"accepted";
  };
  EXPECT_EQ(Read("<actionfile known=\"1\"><child/><child></child></actionfile>"), u"Tcc");
  EXPECT_EQ(Read("<actionfile known=\"false\"/>"), u"F");
  EXPECT_EQ(Error("<actionfile other=\"1\"/>"),
            u"\"other\" is not a valid attribute for an element of type \"Action\"");
  EXPECT_EQ(Error("<actionfile><nope/></actionfile>"),
            u"\"nope\" is not a valid child element for an element of type \"Action\"");
  EXPECT_EQ(Error("<actionfile><child></other></actionfile>"),
            u"Opening tag \"child\" does not correspond with closing tag \"other\"");
  // Only the first seven characters are compared, enough to show that the message quotes the
  // refused value.
  EXPECT_EQ(Error("<actionfile known=\"yes\"/>").substr(0, 7), u"\"yes\" i");
}

TEST(ElementReaders, NestingIsBounded) {
  // A reader of nested folders, as the file selection has: each level reads its children the same way.
  std::string Body = "<actionfile>";
  for (int i = 0; i < 50; ++i) Body += "<folder>";
  for (int i = 0; i < 50; ++i) Body += "</folder>";
  Body += "</actionfile>";
  // The same 50 levels are read under a limit above them and one below.
  for (int32_t Max : {100, 20}) {
    TMemoryStream Stream(Document("<tvr:tarvex version=\"4.2\">", Body));
    TTarvexXMLReader Reader(Stream);
    Reader.MaxDepth = Max;
    ReadXMLFileStart(Reader, u"");
    int Deepest = 0;
    // A lambda cannot call itself by name, so it is passed to itself as Self. The depth is counted
    // by ReadXMLChildren, not here: the first call sees 0 and the innermost folder 50.
    auto Nested = [&](auto& Self, TTarvexXMLReader& R) -> void {
      Deepest = std::max(Deepest, R.Depth);
      ReadXMLChildren(R, R.Name, u"Folder", [&](TTarvexXMLReader& C) {
        if (C.Name != u"folder") return false;
        // The folders have no attributes, but the reader still has to be taken past them before it
        // can read children.
        while (C.ReadAttribute()) {
        }
        Self(Self, C);
        return true;
      });
    };
    // The explicit recursion of the test is bounded by MaxDepth.
    if (Max == 100) {
      Nested(Nested, Reader);
      EXPECT_EQ(Deepest, 50);
      EXPECT_EQ(Reader.Depth, 0);
    } else {
      EXPECT_THROW(Nested(Nested, Reader), EVQXMLReader);
      // The depth is back at 0 after the exception too, so each level takes its count back while
      // the stack unwinds.
      EXPECT_EQ(Reader.Depth, 0);
    }
  }
}

TEST(WordTables, EveryWordParsesToItsValue) {
  ASSERT_EQ(std::size(AllWordTables), 31u);
  for (const TWordTable* Table : AllWordTables) {
    SCOPED_TRACE(plat::Utf16ToUtf8(Table->TypeWord));
    for (size_t v = 0; v < Table->Count; ++v) {
      // This also rules out the same word twice in a table, since one text cannot parse to two
      // values.
      EXPECT_EQ(Table->Parse(Table->WordText(static_cast<int>(v))), static_cast<int>(v));
      // With only these characters a word needs no escaping in a document and survives the change
      // between narrow and wide text.
      for (char c : Table->Word(static_cast<int>(v)))
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ');
    }
  }
  EXPECT_EQ(ErrorTypeTable.Count, 37u);
  EXPECT_EQ(ArchiveFormatTable.Count, 19u);
  EXPECT_EQ(StrToSearchType(u"regex free list"), stRegexFreeList);
  // The empty text is a proper word of this table and means no error. Tables without an empty word
  // refuse it, as the execution modes do in the next test.
  EXPECT_EQ(StrToErrorType(u""), tveNone);
  EXPECT_EQ(StrToErrorType(u"aborted"), tveAbortedByUser);
  EXPECT_EQ(StrToErrorType(u"convertreadonly"), tveConvertReadOnlyProprietary);
  EXPECT_EQ(StrToLineBreakStyle(u"crlf"), lbsCRLF);
  EXPECT_EQ(StrToUndoStatusAction(u"nodrive"), usaNoDrive);
}

TEST(WordTables, RefusedWordsNameTheType) {
  struct Case {
    std::u16string_view Text;
    std::u16string_view Message;
  };
  // The parsers compare exactly: a capital, a leading blank or a doubled blank is enough to be
  // refused. Blanks are forgiven only when an element reader takes the value from an attribute.
  const Case Cases[] = {
      {u"Regex", u"\"Regex\" is not a valid value for type \"SearchType\""},
      {u" regex", u"\" regex\" is not a valid value for type \"SearchType\""},
      {u"regex  free", u"\"regex  free\" is not a valid value for type \"SearchType\""},
  };
  for (const Case& c : Cases) {
    try {
      StrToSearchType(c.Text);
      ADD_FAILURE();
    } catch (const EVQXMLReader& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  EXPECT_THROW(StrToExecutionMode(u""), EVQXMLReader);
  // Find reports an unknown word as -1 where the parsers throw.
  EXPECT_EQ(SearchTypeTable.Find(u"REGEX"), -1);
}

TEST(WordTables, EveryValueRoundTripsThroughADocument) {
  // One element per value of every table; element readers take the value's token form, so blanks around and
  // doubled inside a word still read.
  TMemoryStream Stream;
  TTarvexXMLWriter Writer(Stream, true);
  WriteXMLFileStart(Writer, "actionfile");
  for (const TWordTable* Table : AllWordTables)
    for (size_t v = 0; v < Table->Count; ++v) {
      Writer.WriteOpeningTag("w");
      Writer.WriteWordAttribute("v", *Table, static_cast<int>(v));
      Writer.CloseEmptyTag();
    }
  Writer.WriteOpeningTag("w");
  // Reduced to its token form, this value is "regex free": the ends are trimmed and the blank, tab
  // and blank in the middle become one blank.
  Writer.WriteAttribute("v", u"  regex \t free\n ");
  Writer.CloseEmptyTag();
  WriteXMLFileEnd(Writer, "actionfile");
  Stream.SetPosition(0);
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, u"");
  // These two follow the writing loops: Value runs through one table, then Table moves on and
  // Value starts again at 0. Once the tables are used up, the one attribute left is the value with
  // the extra blanks.
  size_t Table = 0, Value = 0;
  bool SawLast = false;
  ReadXMLChildren(Reader, u"actionfile", u"Action", [&](TTarvexXMLReader& R) {
    ReadXMLAttributes(R, u"W", [&](TVQXMLReader&) {
      if (Table < std::size(AllWordTables)) {
        EXPECT_EQ(R.ValueAsWord(*AllWordTables[Table]), static_cast<int>(Value));
        if (++Value == AllWordTables[Table]->Count) ++Table, Value = 0;
      } else {
        EXPECT_EQ(R.ValueAsWord(SearchTypeTable), stRegexFree);
        SawLast = true;
      }
      return true;
    });
    return true;
  });
  // The comparisons sit inside callbacks, which would pass unnoticed if they were called too
  // rarely. The end position and SawLast prove that every element was reached.
  EXPECT_EQ(Table, std::size(AllWordTables));
  EXPECT_TRUE(SawLast);
}

TEST(ResultsOptionsIni, ReadWriteAndMissingKeys) {
  TMemIniFile Ini;
  const TResultsOptions Options{rdoMatchContextNumber, rgoFileMatchVoid, rtoBeforeAfterGroup, rsfOldNew,
                                rsmTotalDec,           rroSeparate};
  WriteResultsOptionsIni(Ini, u"Results", Options);
  EXPECT_EQ(Ini.ReadString(u"Results", u"Display", u""), u"match context number");
  EXPECT_EQ(Ini.ReadString(u"Results", u"SortMatches", u""), u"total dec");
  TResultsOptions Back;
  ReadResultsOptionsIni(Ini, u"Results", Back);
  EXPECT_EQ(Back, Options);

  // Absent or empty keys leave the field as it was; a default record writes all six keys.
  TMemIniFile Partial;
  Partial.WriteString(u"R", u"Totals", u"header");
  Partial.WriteString(u"R", u"Group", u"");
  TResultsOptions Kept = Options;
  // Only Totals has a usable value, so it alone changes; the empty Group counts as absent.
  ReadResultsOptionsIni(Partial, u"R", Kept);
  TResultsOptions Expected = Options;
  Expected.Totals = rtoHeader;
  EXPECT_EQ(Kept, Expected);
  TMemIniFile Defaults;
  WriteResultsOptionsIni(Defaults, u"D", TResultsOptions{});
  EXPECT_EQ(Defaults.ReadSection(u"D").size(), 6u);
  EXPECT_EQ(Defaults.ReadString(u"D", u"Replace", u"?"), u"match");

  Partial.WriteString(u"R", u"Group", u"files");
  // An empty key is passed over, but a word the table does not have is an error, reported with the
  // type of the option and not with the key.
  try {
    ReadResultsOptionsIni(Partial, u"R", Kept);
    ADD_FAILURE();
  } catch (const EVQXMLReader& e) {
    EXPECT_EQ(e.Message(), u"\"files\" is not a valid value for type \"ResultsGroupOption\"");
  }
}

TEST(ErrorElement, ReadsTypeAndText) {
  // The results come back through references because ASSERT_TRUE can be used only in a function
  // that returns nothing.
  auto Read = [](std::string Element, TTarvexErrorType& Type, std::u16string& Text) {
    TMemoryStream Stream(Document("<tvr:tarvex version=\"4.2\">", "<resultsfile>" + Element + "</resultsfile>"));
    TTarvexXMLReader Reader(Stream);
    ReadXMLFileStart(Reader, u"");
    ASSERT_TRUE(Reader.ReadTag());
    ReadErrorElement(Reader, Type, Text);
  };
  auto Error = [&](std::string Element) -> std::u16string {
    TTarvexErrorType Type;
    std::u16string Text;
    try {
      Read(std::move(Element), Type, Text);
    } catch (const EVQXMLReader& e) {
      return e.Message();
    }
    return u"accepted";
  };
  // The starting value is not the expected one, so the result proves that the type was written. In
  // the same way the second element must replace the text left by the first with an empty one.
  TTarvexErrorType Type = tveGlob;
  std::u16string Text;
  Read("<error type=\"\">It failed</error>", Type, Text);
  EXPECT_EQ(Type, tveNone);
  EXPECT_EQ(Text, u"It failed");
  Read("<error type=\" fileopen \"/>", Type, Text);
  EXPECT_EQ(Type, tveFileOpen);
  EXPECT_EQ(Text, u"");
  EXPECT_EQ(Error("<error type=\"zip\" other=\"1\"/>"),
            u"\"other\" is not a valid attribute for an element of type \"Error\"");
  // The type has to be the first attribute. Another name in its place is reported as a missing
  // type, while an extra one after it is reported as not valid.
  EXPECT_EQ(Error("<error kind=\"zip\"/>"), u"Missing required attribute type for an element of type \"Error\"");
  EXPECT_EQ(Error("<error/>"), u"Missing required attribute type for an element of type \"Error\"");
  EXPECT_EQ(Error("<error type=\"Zip\"/>"), u"\"Zip\" is not a valid value for type \"ErrorType\"");
  EXPECT_EQ(Error("<error type=\"zip\">a<b/></error>"),
            u"Elements of type \"error\" must not contain any child elements");

  // Every type with a text written and read back.
  TMemoryStream Stream;
  TTarvexXMLWriter Writer(Stream, false);
  WriteXMLFileStart(Writer, "resultsfile");
  // Odd types get a text with characters that must be escaped, such as "Text <&> 1", and even ones
  // an empty text, so both forms alternate and a text carried over from the element before would
  // be noticed.
  for (size_t t = 0; t < ErrorTypeTable.Count; ++t)
    WriteErrorElement(Writer, static_cast<TTarvexErrorType>(t),
                      t % 2 ? u"Text <&> " + plat::AsciiToUtf16(std::to_string(t)) : u"");
  WriteXMLFileEnd(Writer, "resultsfile");
  Stream.SetPosition(0);
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, u"");
  size_t t = 0;
  ReadXMLChildren(Reader, u"resultsfile", u"Results", [&](TTarvexXMLReader& R) {
    ReadErrorElement(R, Type, Text);
    EXPECT_EQ(Type, t);
    EXPECT_EQ(Text, t % 2 ? u"Text <&> " + plat::AsciiToUtf16(std::to_string(t)) : u"");
    ++t;
    return true;
  });
  EXPECT_EQ(t, 37u);
}

TEST(CoreExceptions, CarryTheirType) {
  try {
    // Thrown as a derived class and caught as the base, so a handler can read the error type
    // without knowing the concrete class.
    throw ETarvexOverallException(tveRegexTooComplexSearch, u"too complex");
  } catch (const ETarvexCoreException& e) {
    EXPECT_EQ(e.ErrorType, tveRegexTooComplexSearch);
    EXPECT_EQ(e.Message(), u"too complex");
  }
  EXPECT_EQ(ETarvexCoreException(tveOutOfMemory, u"").Message(), u"");
}

TEST(ResultStrings, TableHoldsTheTexts) {
  // The table holds pointers to the members of ResultStrings, which lets the texts be reached by
  // index. The size and the first and last entries, 0 and 103, are pinned, so a field added or
  // dropped shows here.
  EXPECT_EQ(std::size(kResultStringFields), 104u);
  for (auto Field : kResultStringFields) EXPECT_FALSE((ResultStrings.*Field).empty());
  EXPECT_EQ(ResultStrings.*kResultStringFields[0], u"Updating results display...");
  EXPECT_EQ(ResultStrings.*kResultStringFields[103], ResultStrings.DisplayHintOrder);
  EXPECT_EQ(ResultStrings.ResultsHeader, u"Tarvex Results\r\n=================");
  EXPECT_EQ(ResultStrings.MatchesGroupsFiles, ResultStrings.MatchesGroupsInFiles);
  EXPECT_EQ(ResultStrings.CollectedTimesIn, u"\"%0:s\" collected %1:d times in %2:s");
  EXPECT_EQ(ResultStrings.BackupNotFound, u"Backup file %s not found.  This file will not be restored");
  // The numbers before the colons choose the argument, so a text can name them in its own order:
  // the archive is passed first and the file second, yet the file is named first.
  EXPECT_EQ(ResultStrings.UnableExtract, u"Unable to extract file %1:s from archive %0:s");
  EXPECT_EQ(ResultStrings.TooManyCounted,
            u"All %.0n search matches have been counted, but the results display only the first %0.n matches.");
  EXPECT_NE(ResultStrings.WarnNoResults.find(u"menu.\r\nSince"), std::u16string_view::npos);
}
