/*
 * Checks INI reading and writing at two levels: the base class, which keeps each value as the text
 * stored in the file, and the derived class, which escapes on write and unescapes on read. Calling
 * the base method by its qualified name on a derived object shows the stored form beside the
 * decoded one. Text passes through SetText and GetText, bytes through LoadFromBytes and
 * SaveToBytes, and the last test goes through real files in a temporary folder, where UpdateFile
 * must run before another object can see a change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/TestFolders.h"
#include "text/VQIniFiles.h"

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

namespace {

// The low byte goes first, so U+4E2D becomes 2D 4E. Passing false for bom leaves out the FF FE
// mark, for input whose encoding has to be detected without it.
std::string Utf16LE(std::u16string_view s, bool bom = true) {
  std::string b = bom ? "\xFF\xFE" : "";
  for (char16_t c : s) b += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return b;
}

std::string Utf16BE(std::u16string_view s) {
  std::string b = "\xFE\xFF";
  for (char16_t c : s) b += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return b;
}

// The stored form, as the base class holds it.
std::u16string Stored(const TVQMemIniFile& ini, const std::u16string& s, const std::u16string& k) {
  // The qualified call bypasses the derived ReadString, so the quotes and backslashes remain in
  // the result. The default is a marker that no row stores, so an absent key can't pass for an
  // empty value.
  return ini.TMemIniFile::ReadString(s, k, u"<missing>");
}

}  // namespace

// Every value comes back exactly, in memory and through the bytes of a file, in its escaped stored form.
TEST(IniValues, EscapingRoundTrip) {
  // A row's index becomes its key, so the CR LF row must stay at index 8 for the k8 check at the
  // end. Quotes are added when the first or last character is a space, a control character or a
  // quote, while quotes inside the value stay bare. A final LF gets no quotes because its escape
  // already ends in a visible letter. The NUL row passes its length, as the text would otherwise
  // end at the NUL.
  struct Row {
    std::u16string value, stored;
  } rows[] = {
      {u"plain", u"plain"},
      {u"", u""},
      {u" leading space", u"\" leading space\""},
      {u"trailing tab\t", u"\"trailing tab\t\""},
      {u"\"leading quote", u"\"\"leading quote\""},
      {u"trailing quote\"", u"\"trailing quote\"\""},
      {u"\"", u"\"\"\""},
      {u"in \"the\" middle", u"in \"the\" middle"},
      {u"line1\r\nline2", u"line1\\r\\nline2"},
      {u"C:\\Dir\\x.txt", u"C:\\\\Dir\\\\x.txt"},
      {u"\\", u"\\\\"},
      {std::u16string(u"nul\0inside", 10), u"nul\\0inside"},
      {u"ends with LF\n", u"ends with LF\\n"},
      {u"\x01 control first", u"\"\x01 control first\""},
      {u"=;[x]", u"=;[x]"},
      {u"\u00e9\u4e2d\U0001F600", u"\u00e9\u4e2d\U0001F600"},
  };
  TVQMemIniFile ini;
  for (size_t i = 0; i < std::size(rows); ++i)
    ini.WriteString(u"S", u"k" + plat::AsciiToUtf16(std::to_string(i)), rows[i].value);
  // A second object parses the saved bytes, so a value must also survive the trimming and line
  // splitting that the first object's memory never goes through.
  TVQMemIniFile reread;
  reread.LoadFromBytes(ini.SaveToBytes());
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(plat::Utf16ToUtf8(rows[i].stored));
    std::u16string key = u"k" + plat::AsciiToUtf16(std::to_string(i));
    EXPECT_EQ(Stored(ini, u"S", key), rows[i].stored);
    EXPECT_EQ(ini.ReadString(u"S", key, u"default"), rows[i].value);
    EXPECT_EQ(reread.ReadString(u"S", key, u"default"), rows[i].value);
  }
  // CR LF inside a value stays on its line.
  EXPECT_NE(ini.GetText().find(u"k8=line1\\r\\nline2\r\n"), std::u16string::npos);
}

TEST(IniValues, MissingKeyGivesTheDefaultUnchanged) {
  TVQMemIniFile ini;
  ini.WriteString(u"S", u"present", u"x");
  // The first three defaults look like stored text and would change if they were unescaped: the
  // doubled backslash would shrink to one and the quotes would vanish.
  for (const char16_t* def : {u"C:\\\\Temp", u"\"quoted\"", u"\\n", u""}) {
    EXPECT_EQ(ini.ReadString(u"S", u"absent", def), def);
    EXPECT_EQ(ini.ReadString(u"Nowhere", u"present", def), def);
  }
}

// Key presence decides, not a comparison with the default: a stored escaped text equal to the default
// is still unescaped.
TEST(IniValues, StoredValueEqualToTheDefaultIsUnescaped) {
  TVQMemIniFile ini;
  ini.SetText(u"[S]\r\npath=C:\\\\Temp\r\nempty=\r\n");
  // The stored text and the default both hold two backslashes, yet the result has one. Code that
  // took "equal to the default" to mean "absent" would return two.
  EXPECT_EQ(ini.ReadString(u"S", u"path", u"C:\\\\Temp"), u"C:\\Temp");
  EXPECT_EQ(ini.ReadString(u"S", u"empty", u"default"), u"");
}

// Values edited by hand: quotes are removed only as a pair, so a lone leading quote keeps every character.
TEST(IniValues, HandEditedValues) {
  // A single quote character is both first and last but is not a pair, so it stays, whereas two
  // quotes give an empty value. A backslash before a letter with no escape meaning is dropped, so
  // a\tb reads as atb, and one at the very end is kept. Blanks around the key and the value are
  // trimmed.
  struct Row {
    const char16_t *line, *value;
  } rows[] = {
      {u"k=\"only leading", u"\"only leading"},
      {u"k=\"paired\"", u"paired"},
      {u"k=\"", u"\""},
      {u"k=\"\"", u""},
      {u"k=  spaced out  ", u"spaced out"},
      {u"k=trailing backslash\\", u"trailing backslash\\"},
      {u"k=a\\tb", u"atb"},
      {u"  K  =  v  ", u"v"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.line));
    TVQMemIniFile ini;
    ini.SetText(u"[S]\n" + std::u16string(r.line) + u"\n");
    EXPECT_EQ(ini.ReadString(u"s", u"k", u"default"), r.value);
  }
}

TEST(IniValues, SectionValuesAreUnescaped) {
  TVQMemIniFile ini;
  ini.SetText(u"[List]\r\n; a comment\r\nplain=a b c\r\nquoted=\" x \"\r\npath=C:\\\\x\r\nempty=\r\n");
  TIniValues values;
  ini.ReadSectionValues(u"LIST", values);
  // The comment line is not counted, but the key with an empty value is.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].Name, u"plain");
  EXPECT_EQ(values[0].Value, u"a b c");
  EXPECT_EQ(values[1].Value, u" x ");
  EXPECT_EQ(values[2].Value, u"C:\\x");
  EXPECT_EQ(values[3].Value, u"");
  // The base class gives the stored forms.
  ini.TMemIniFile::ReadSectionValues(u"List", values);
  // The same list is passed again. Index 2 now holds the stored path, which shows that the call
  // replaces the earlier four entries instead of appending to them.
  EXPECT_EQ(values[2].Value, u"C:\\\\x");
}

TEST(IniValues, TypedValuesGoThroughTheEscapingReads) {
  TVQMemIniFile ini;
  ini.WriteInteger(u"S", u"n", -42);
  ini.WriteBool(u"S", u"b", true);
  EXPECT_EQ(ini.ReadString(u"S", u"b", u""), u"1");
  // The quoted number is added as raw text because WriteInteger would not produce quotes.
  // ReadInteger gets 17 only if the quotes are removed first; the blanks left around the digits
  // are accepted.
  ini.SetText(ini.GetText() + u"[T]\r\nq=\" 17 \"\r\n");
  EXPECT_EQ(ini.ReadInteger(u"S", u"n", 0), -42);
  EXPECT_TRUE(ini.ReadBool(u"S", u"b", false));
  EXPECT_EQ(ini.ReadInteger(u"T", u"q", 0), 17);
}

TEST(MemIniFile, IntegersAndBooleans) {
  // The default 99 marks text that is rejected. Hexadecimal takes a $ or 0x prefix and may fill
  // all 32 bits, so $FFFFFFFF wraps to -1, while decimal 2147483648, one past INT_MAX, is refused.
  // A sign applies after the prefix is read: -$10 is -16.
  struct Row {
    const char16_t* text;
    int expected;
  } rows[] = {
      {u"12", 12},
      {u"-7", -7},
      {u"+7", 7},
      {u" 5 ", 5},
      {u"$1F", 31},
      {u"0x1f", 31},
      {u"-$10", -16},
      {u"$FFFFFFFF", -1},
      {u"2147483647", INT_MAX},
      {u"-2147483648", INT_MIN},
      {u"2147483648", 99},
      {u"12a", 99},
      {u"", 99},
      {u"$", 99},
      {u"1.5", 99},
      {u"0x", 99},
  };
  TMemIniFile ini;
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.text));
    ini.WriteString(u"S", u"n", r.text);
    EXPECT_EQ(ini.ReadInteger(u"S", u"n", 99), r.expected);
  }
  EXPECT_EQ(ini.ReadInteger(u"S", u"missing", 3), 3);
  ini.WriteString(u"S", u"b", u"2");
  // Any nonzero number counts as true, not just the 1 that WriteBool stores.
  EXPECT_TRUE(ini.ReadBool(u"S", u"b", false));
  ini.WriteString(u"S", u"b", u"true");  // not a number: the default
  EXPECT_FALSE(ini.ReadBool(u"S", u"b", false));
  EXPECT_TRUE(ini.ReadBool(u"S", u"b", true));
  ini.WriteBool(u"S", u"b", false);
  EXPECT_EQ(ini.ReadString(u"S", u"b", u""), u"0");
}

TEST(MemIniFile, BinaryValues) {
  TMemIniFile ini;
  // The explicit length is needed because the first byte is a NUL.
  std::string bytes("\x00\x01\xAB\xFFxyz", 7);
  TMemoryStream in(bytes);
  in.SetPosition(1);  // from the position to the end
  ini.WriteBinaryStream(u"S", u"Part1", in);
  EXPECT_EQ(ini.ReadString(u"S", u"Part1", u""), u"01ABFF78797A");
  TMemoryStream out;
  out.WriteBuffer("<", 1);
  // Decoding writes at the output stream's current position, after the "<", and the result counts
  // only the six decoded bytes.
  EXPECT_EQ(ini.ReadBinaryStream(u"S", u"Part1", out), 6);
  EXPECT_EQ(out.Bytes(), "<" + bytes.substr(1));
  ini.WriteString(u"S", u"bad", u"41zz42");
  TMemoryStream partial;
  // Decoding stops at the first pair that is not hexadecimal: 41 gives one byte, zz ends it, and
  // the valid 42 after it is not reached.
  EXPECT_EQ(ini.ReadBinaryStream(u"S", u"bad", partial), 1);
  EXPECT_EQ(ini.ReadBinaryStream(u"S", u"missing", partial), 0);
}

TEST(MemIniFile, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  TMemIniFile ini;
  ini.WriteString(u"Prefs", u"TempFolder", u"/tmp/a");
  ini.WriteString(u"PREFS", u"tempfolder", u"/tmp/b");
  ini.WriteString(u"prefs", u"Other", u"x");
  ini.WriteString(u"Second", u"k", u"v");
  // Writing under another spelling finds the existing entry, so the three spellings of Prefs give
  // one section, and the second write changes the value but not the key's name.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::u16string>{u"Prefs", u"Second"}));
  EXPECT_EQ(ini.ReadSection(u"pReFs"), (std::vector<std::u16string>{u"TempFolder", u"Other"}));
  EXPECT_EQ(ini.ReadString(u"Prefs", u"TEMPFOLDER", u""), u"/tmp/b");
  EXPECT_TRUE(ini.ValueExists(u"PREFS", u"other"));
  EXPECT_FALSE(ini.ValueExists(u"Prefs", u"missing"));
  EXPECT_TRUE(ini.SectionExists(u"second"));
  // Only ASCII letters fold.
  ini.WriteString(u"\u00C4", u"k", u"1");
  EXPECT_FALSE(ini.SectionExists(u"\u00E4"));

  ini.DeleteKey(u"prefs", u"tempfolder");
  EXPECT_EQ(ini.ReadSection(u"Prefs"), std::vector<std::u16string>{u"Other"});
  EXPECT_EQ(ini.ReadString(u"Prefs", u"Other", u""), u"x");  // the index follows the deletion
  ini.EraseSection(u"PREFS");
  EXPECT_FALSE(ini.SectionExists(u"Prefs"));
  EXPECT_EQ(ini.ReadString(u"Second", u"k", u""), u"v");
}

TEST(MemIniFile, CommentsAndOtherLinesStayInPlace) {
  TMemIniFile ini;
  // The input mixes LF, CR LF and a lone CR after [B], each of which ends a line.
  ini.SetText(
      u"; preamble comment\n"
      u"\n"
      u"[A]\n"
      u"; about x\n"
      u"x=1\n"
      u"not a pair\n"
      u"# hash comment\n"
      u"x=duplicate\n"
      u"\n\n"
      u"[B]\r"
      u"y=2\r\n"
      u"[a]\n"
      u"z=3\n");
  EXPECT_EQ(ini.ReadString(u"A", u"x", u""), u"1");  // the first of equal keys
  EXPECT_EQ(ini.ReadString(u"A", u"z", u""), u"3");  // a repeated section is merged into the first
  ini.WriteString(u"A", u"x", u"changed");
  ini.WriteString(u"B", u"new", u"n");
  // Only the first x is changed, and its duplicate stays as it was. The z from the repeated [a]
  // joins the end of the first section, a new key goes at the end of its own, and the two blank
  // lines before [B] come out as one. Line ends are all written as CR LF.
  EXPECT_EQ(ini.GetText(),
            u"; preamble comment\r\n"
            u"\r\n"
            u"[A]\r\n"
            u"; about x\r\n"
            u"x=changed\r\n"
            u"not a pair\r\n"
            u"# hash comment\r\n"
            u"x=duplicate\r\n"
            u"z=3\r\n"
            u"\r\n"
            u"[B]\r\n"
            u"y=2\r\n"
            u"new=n\r\n");
}

// The file is written as UTF-16 LE with a mark; every accepted form reads to the same content.
TEST(MemIniFile, FileEncodings) {
  const std::u16string text = u"[S]\r\nk=\u00e9\u4e2d\r\n";
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"UTF-16 LE with mark", Utf16LE(text)},           {"UTF-16 BE with mark", Utf16BE(text)},
      {"UTF-16 LE without mark", Utf16LE(text, false)}, {"UTF-8 with mark", "\xEF\xBB\xBF" + plat::Utf16ToUtf8(text)},
      {"UTF-8 without mark", plat::Utf16ToUtf8(text)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TMemIniFile ini;
    ini.LoadFromBytes(r.bytes);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"\u00e9\u4e2d");
    // Saving does not depend on the encoding that was read, so the five inputs give identical
    // bytes.
    EXPECT_EQ(ini.SaveToBytes(), Utf16LE(text));
  }
  // Bytes that are not UTF-8 are kept by the lossless mapping and come back as the same bytes.
  TMemIniFile latin1;
  // E9 followed by a line feed is not a valid UTF-8 sequence, so the text can't be decoded as
  // UTF-8.
  latin1.LoadFromBytes("[S]\nk=caf\xE9\n");
  std::u16string v = latin1.ReadString(u"S", u"k", u"");
  EXPECT_EQ(plat::UnicodeToFileName(v), "caf\xE9");
}

TEST(MemIniFile, FileIsReadWholeAndWrittenThroughTheSafeWriter) {
  TTempFolder t;
  // A missing file, even in a missing folder, is an empty INI.
  TVQMemIniFile missing(t.Name("no/such/Tarvex4.ini"));
  EXPECT_TRUE(missing.ReadSections().empty());

  std::u16string name = t.Name("Tarvex4.ini");
  {
    TVQMemIniFile ini(name);
    ini.WriteString(u"Portable", u"OldDrive", u"/media/old");
    ini.WriteString(u"Prefs", u"Text", u" two\r\nlines ");
    ini.UpdateFile();
  }
  // The blank line between the two sections comes from the writer, since no call asked for it.
  EXPECT_EQ(ReadBytes(t.Path() / "Tarvex4.ini"),
            Utf16LE(u"[Portable]\r\nOldDrive=/media/old\r\n\r\n[Prefs]\r\nText=\" two\\r\\nlines \"\r\n"));
  ::chmod((t.Path() / "Tarvex4.ini").c_str(), 0600);
  {
    TVQMemIniFile ini(name);
    EXPECT_EQ(ini.ReadString(u"Prefs", u"Text", u""), u" two\r\nlines ");
    ini.WriteString(u"Prefs", u"More", u"1");
    TVQMemIniFile other(name);  // changes reach the disk only through UpdateFile
    EXPECT_FALSE(other.ValueExists(u"Prefs", u"More"));
    ini.UpdateFile();
  }
  struct stat st;
  ASSERT_EQ(::stat((t.Path() / "Tarvex4.ini").c_str(), &st), 0);
  // The mode set by chmod before the second update must survive the rewrite.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One directory entry means that the two updates left no temporary or backup file behind. This
  // has to be counted before folder.ini is created below.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path()), fs::directory_iterator()), 1);

  TVQMemIniFile again(name);
  EXPECT_EQ(again.ReadString(u"prefs", u"more", u""), u"1");
  // With true the object reloads from the new name. No such file exists, so the old sections are
  // gone.
  again.Rename(t.Name("elsewhere.ini"), true);
  EXPECT_FALSE(again.SectionExists(u"Prefs"));

  // A folder in the file's place cannot be read.
  fs::create_directories(t.Path() / "folder.ini");
  EXPECT_THROW(TVQMemIniFile(t.Name("folder.ini")), EFOpenError);
  TVQMemIniFile blocked;
  // With false the new name is accepted without an error here, so the folder in the way is met
  // only when UpdateFile tries to write.
  blocked.Rename(t.Name("folder.ini"), false);
  blocked.WriteString(u"S", u"k", u"v");
  EXPECT_THROW(blocked.UpdateFile(), EFCreateError);
}
