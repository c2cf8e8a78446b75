// The conversion preferences' answers with and without the mask-list suffix shortcut: over random file names
// (backup and compression extensions, letter case, extra dots, characters outside ASCII) and over the shipped
// lists as well as lists a user might type, every answer of the search must stay the same.
#include <array>
#include <random>
#include <string>
#include <vector>

#include "PrefsFixture.h"
#include "pattern/VQFileMasks.h"
#include "platform/strings.h"

using namespace prefstest;

namespace {

std::u16string Pick(std::mt19937& rng, const std::vector<std::u16string>& from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}

// A name made of a stem, one or two extensions from the lists' own world and a few strays, maybe a backup
// extension, in any letter case.
std::u16string RandomName(std::mt19937& rng) {
  static const std::vector<std::u16string> stems = {u"a", u"Report", u"x.y", u"", u".", u"tar", u"\u00e9t\u00e9"};
  static const std::vector<std::u16string> exts = {
      u".pdf",  u".doc", u".dot", u".docx", u".DOCM",    u".xls",      u".xlsx",   u".wk1", u".wq2", u".wpd", u".wri",
      u".zip",  u".jar", u".tar", u".gz",   u".tgz",     u".bz2",      u".7z",     u".odt", u".chm", u".txt", u".ppt",
      u".pptx", u".p",   u".",    u"",      u".g\u212a", u".do\u017f", u".tar.gz", u".x-y", u".a_b"};
  static const std::vector<std::u16string> backups = {u"", u"", u"", u".bak", u".BAK2", u".~1~", u".bakup"};
  std::u16string name = Pick(rng, stems) + Pick(rng, exts);
  if (rng() % 3 == 0) name += Pick(rng, exts);
  name += Pick(rng, backups);
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z' && rng() % 4 == 0) c = static_cast<char16_t>(c - 32);
  return name;
}

struct TAnswers {
  TArchiveFormat archive, archiveIFilter;
  bool useIFilter, allowed;
  std::array<TConvertFileFormat, 3> convert;
  bool operator==(const TAnswers&) const = default;
};

TAnswers AskAll(TFixedPrefs& p, const std::u16string& path, const std::u16string& name, bool shortcut) {
  FileMaskShortcut.store(shortcut);
  TAnswers a{};
  a.archive = p.ArchiveFormatOf(path, name);
  a.archiveIFilter = p.ArchiveIFilterOf(path, name, a.useIFilter);
  a.allowed = p.IFilterAllowed(path, name);
  a.convert = {p.ConvertFormatOf(path, name, afNone), p.ConvertFormatOf(path, name, afGZ),
               p.ConvertFormatOf(path, name, afBZ2)};
  return a;
}

// Rebuilds the mask sets from the fields as they stand, then compares both answers over random names.
void CompareOverRandomNames(TFixedPrefs& p, unsigned seed) {
  p.UpdateConvertMasks();
  p.UpdateIFilterMasks();
  p.UpdateArchiveMasks();
  std::mt19937 rng(seed);
  for (int i = 0; i < 8000; ++i) {
    const std::u16string name = RandomName(rng);
    const std::u16string path = u"/docs/sub/" + name;
    ASSERT_EQ(AskAll(p, path, name, true), AskAll(p, path, name, false)) << plat::Utf16ToUtf8(name);
  }
}

}  // namespace

TEST_F(PrefsTest, ShortcutGivesTheSameAnswersAsThePatterns) {
  const bool saved = FileMaskShortcut.load();
  TFixedPrefs p;
  p.FilterIndex = 3;
  p.LoadDefaults();
  CompareOverRandomNames(p, 1);
  // Spreadsheet packages opened as zipped documents move their masks to the archive set.
  p.ConvertModes[cffXLSX] = cmBinary;
  CompareOverRandomNames(p, 2);
  // Lists a user might type: overlapping extensions in different formats, a path mask, a wildcard in an
  // extension, spaces and an empty mask, and a list with one simple mask only.
  p.ConvertMasks[cffPDF] = u"*.PDF;*.doc";
  p.ConvertMasks[cffWord] = u"*.do?;*.tar.gz";
  p.IFilterIncludeMasks = u"*.doc, *.pptx";
  p.IFilterExcludeMasks = u"*.x-y;;*.a_b";
  p.ArchiveMasks[afGZ] = u"*.gz;docs/*.p";
  CompareOverRandomNames(p, 3);
  p.ConvertMasks[cffWord] = u"*.tar.gz;*.do[ct];*.[Dd]ocx";
  p.ArchiveMasks[afGZ] = u"*.gz";
  p.IFilterExcludeMasks = u"*.txt";
  CompareOverRandomNames(p, 4);
  FileMaskShortcut.store(saved);
}
