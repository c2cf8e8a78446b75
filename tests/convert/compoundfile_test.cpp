// The compound file reader: streams of every size class come back byte for byte with both sector sizes, names
// are found without regard to case and listed in tree order, and every kind of damage (loops in the FAT, the
// DIFAT, the mini-FAT and the directory, sector numbers past the end, sizes larger than the file) raises
// ECompoundFileError instead of crashing, looping or allocating.
#include "convert/CompoundFile.h"

#include <gtest/gtest.h>

#include <random>

#include "support/CompoundFileWriter.h"
#include "support/TestFolders.h"

using testsupport::TCompoundFileWriter;

namespace {

// The standard fixes the output of mt19937, so the same size and seed give the same bytes on every
// platform and a failure can be repeated. The cast keeps the low eight bits of each number.
std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::mt19937 rng(seed);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Rewinds first, so the result does not depend on where earlier reads left the stream.
std::string ReadAll(TStream& s) {
  std::string out(static_cast<size_t>(s.Size()), '\0');
  s.SetPosition(0);
  s.ReadBuffer(out.data(), s.Size());
  return out;
}

// Reads a little-endian number, highest byte first: the bytes 01 02 00 00 give 0x0201, which is
// 513. The cast to uint8_t matters because a plain char may be signed, and a byte such as 0xFF
// would then set all the higher bits.
uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// Each name gets a comma, the last one too, so one comparison checks the names, their number and
// their order.
std::u16string Names(const TCompoundFile& f, uint32_t storage) {
  std::u16string out;
  for (uint32_t e : f.Elements(storage)) out += f.Entry(e).Name + u",";
  return out;
}

}  // namespace

TEST(CompoundFile, StreamsOfEverySizeComeBackWithBothSectorSizes) {
  // The sizes lie on both sides of two borders: 64 bytes, the size of a mini-sector, and 4096,
  // from which a stream is kept in ordinary sectors. 0 is a stream with no data at all, and 70000
  // needs a long chain with either sector size.
  const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000};
  // A shift of 9 means sectors of 512 bytes, and 12 means 4096.
  for (unsigned shift : {9u, 12u}) {
    for (bool mini : {true, false}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + (mini ? " mini" : " no mini"));
      TCompoundFileWriter w(shift, mini);
      std::vector<std::string> data;
      for (size_t i = 0; i < std::size(sizes); ++i) {
        // The index serves as seed, so two streams that got mixed up would differ in content and
        // not just in length.
        data.push_back(Pattern(sizes[i], static_cast<unsigned>(i)));
        w.AddStream(0, u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i)), data.back());
      }
      TMemoryStream file(w.Build());
      TCompoundFile cf(file);
      EXPECT_EQ(cf.SectorSize(), 1u << shift);
      for (size_t i = 0; i < std::size(sizes); ++i) {
        auto s = cf.OpenStream(0, u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Size(), static_cast<int64_t>(sizes[i]));
        EXPECT_EQ(ReadAll(*s), data[i]) << "stream " << i;
      }
    }
  }
}

TEST(CompoundFile, ReadsBySeekingAnywhere) {
  TCompoundFileWriter w;
  // Big is above the 4096-byte cut-off and Small below it, so the same random reads go through the
  // FAT as well as the mini-FAT.
  std::string big = Pattern(50000, 7), small = Pattern(3000, 8);
  w.AddStream(0, u"Big", big);
  w.AddStream(0, u"Small", small);
  TMemoryStream file(w.Build());
  TCompoundFile cf(file);
  for (const auto& [name, data] : {std::pair{u"Big", &big}, std::pair{u"Small", &small}}) {
    auto s = cf.OpenStream(0, name);
    std::mt19937 rng(1);
    for (int k = 0; k < 200; ++k) {
      // at always lies inside the stream, while len may be 0 and may reach past the end.
      size_t at = rng() % data->size(), len = rng() % 1500;
      s->SetPosition(static_cast<int64_t>(at));
      std::string got(len, '\0');
      int64_t n = s->Read(got.data(), static_cast<int64_t>(len));
      // A read across the end is cut short instead of failing: at 49000 in the 50000 bytes of Big,
      // a request for 1400 must return 1000.
      ASSERT_EQ(n, static_cast<int64_t>(std::min(len, data->size() - at)));
      got.resize(static_cast<size_t>(n));
      ASSERT_EQ(got, data->substr(at, static_cast<size_t>(n)));
    }
    // A position behind the end is allowed; reading there gives 0 bytes and no exception.
    s->SetPosition(static_cast<int64_t>(data->size()) + 10);
    char c;
    EXPECT_EQ(s->Read(&c, 1), 0);
    EXPECT_THROW(s->Write("x", 1), EWriteError);
  }
}

TEST(CompoundFile, ElementsInTreeOrderAndNamesWithoutCase) {
  TCompoundFileWriter w;
  // The streams are added out of order, b even before A, so the expected list cannot come from the
  // order of adding. Inner belongs to the sub-storage and must not show up in the root's list.
  w.AddStream(0, u"WordDocument", "doc");
  w.AddStream(0, u"1Table", "tbl");
  int sub = w.AddStorage(0, u"ObjectPool");
  w.AddStream(sub, u"Inner", "in");
  w.AddStream(0, u"b", "b");
  w.AddStream(0, u"A", "a");
  TMemoryStream file(w.Build());
  TCompoundFile cf(file);
  // The format orders by length first, then by upper case.
  EXPECT_EQ(Names(cf, 0), u"A,b,1Table,ObjectPool,WordDocument,");
  EXPECT_NE(cf.Find(0, u"worddocument"), TCompoundFile::kNoEntry);
  EXPECT_NE(cf.Find(0, u"WORDDOCUMENT"), TCompoundFile::kNoEntry);
  // One letter short: a name that is only the beginning of an entry's name must not match.
  EXPECT_EQ(cf.Find(0, u"WordDocumen"), TCompoundFile::kNoEntry);
  uint32_t pool = cf.Find(0, u"objectpool");
  // Stops the test here, since the lines below use pool as an entry number.
  ASSERT_NE(pool, TCompoundFile::kNoEntry);
  EXPECT_TRUE(cf.Entry(pool).IsStorage());
  EXPECT_EQ(Names(cf, pool), u"Inner,");
  EXPECT_EQ(cf.OpenStream(0, u"ObjectPool"), nullptr);  // a storage is no stream
  EXPECT_EQ(ReadAll(*cf.OpenStream(pool, u"INNER")), "in");
}

TEST(CompoundFile, ManyFatSectorsGoThroughTheDifat) {
  // 109 FAT sectors of 512 bytes map about 7 MB; a larger stream needs DIFAT sectors.
  TCompoundFileWriter w;
  // 7,500,000 bytes fill 14,649 sectors. A FAT sector maps 128 of them, so at least 115 FAT
  // sectors are needed, six more than the header can list.
  std::string big = Pattern(7500000, 3);
  w.AddStream(0, u"Big", big);
  TMemoryStream file(w.Build());
  TCompoundFile cf(file);
  EXPECT_EQ(ReadAll(*cf.OpenStream(0, u"Big")), big);
}

TEST(CompoundFile, SignatureTest) {
  TCompoundFileWriter w;
  w.AddStream(0, u"x", "1");
  // bad is longer than a 512-byte header, so it must be refused for its content; shortOne starts
  // like the signature but ends after three bytes.
  TMemoryStream good(w.Build()), bad(std::string(600, 'x')), shortOne(std::string("\xD0\xCF\x11", 3));
  // The check has to look at the start of the file, yet must put the caller's position back, here
  // 5.
  good.SetPosition(5);
  EXPECT_TRUE(TCompoundFile::IsCompoundFile(good));
  EXPECT_EQ(good.Position(), 5);
  EXPECT_FALSE(TCompoundFile::IsCompoundFile(bad));
  EXPECT_FALSE(TCompoundFile::IsCompoundFile(shortOne));
  EXPECT_THROW(TCompoundFile{bad}, ECompoundFileError);
  EXPECT_THROW(TCompoundFile{shortOne}, ECompoundFileError);
  testsupport::TTempFolder tmp;
  // A file that does not exist is answered with false, not with an exception.
  EXPECT_FALSE(TCompoundFile::IsCompoundFileName(plat::FileNameToUnicode(tmp.Bytes("missing"))));
}

// Each row damages one number of a well-formed file; opening it, listing the root and reading every stream
// must end in ECompoundFileError.
TEST(CompoundFile, DamageRaisesOneExceptionType) {
  using W = TCompoundFileWriter;
  // The damage functions capture nothing, which lets them convert to plain function pointers. big
  // and small are the directory entry numbers that AddStream returned.
  struct Row {
    const char* name;
    void (*damage)(std::string& bytes, const W& w, int big, int small);
  };
  const Row rows[] = {
      {"FAT loop",
       [](std::string& b, const W& w, int big, int) {
         // Big needs 40 sectors of 512 bytes. Linking the fourth back to the first closes a circle
         // long before the stream's size is reached; this relies on the writer placing the sectors
         // in a row.
         uint32_t first = w.StartSector(big);
         W::Set32(b, w.FatEntryOffset(first + 3), first);
       }},
      {"FAT entry past the file",
       [](std::string& b, const W& w, int big, int) { W::Set32(b, w.FatEntryOffset(w.StartSector(big)), 0x00FFFFF0); }},
      {"chain ends early", [](std::string& b, const W& w, int big,
                              int) { W::Set32(b, w.FatEntryOffset(w.StartSector(big) + 1), W::kEnd); }},
      {"start sector past the file",
       [](std::string& b, const W& w, int big, int) {
         // Sector 0 comes after the 512-byte header, so a file of 100 blocks ends with sector 98,
         // and 100 is past it.
         W::Set32(b, w.EntryOffset(big) + 116, static_cast<uint32_t>(b.size() / 512));
       }},
      {"huge stream size",
       [](std::string& b, const W& w, int big, int) { W::Set32(b, w.EntryOffset(big) + 120, 0xFFFFFFF0); }},
      {"small stream larger than the mini-stream",
       [](std::string& b, const W& w, int, int small) { W::Set32(b, w.EntryOffset(small) + 120, 4000); }},
      {"mini-FAT loop",
       [](std::string& b, const W& w, int, int small) {
         // The small stream's first mini-FAT entry points back at itself.
         uint32_t first = w.StartSector(small);
         // The header's number at 60 leads to the first mini-FAT sector, where each entry takes
         // four bytes. Small fills five mini-sectors of 64 bytes, so a reader has to follow this
         // link.
         W::Set32(b, w.SectorOffset(Get32(b, 60)) + 4 * first, first);
       }},
      {"directory loop through the child",
       [](std::string& b, const W& w, int, int) {
         W::Set32(b, w.EntryOffset(1) + 68, 0);  // a child's left link names the root
       }},
      {"directory self loop", [](std::string& b, const W& w, int big,
                                 int) { W::Set32(b, w.EntryOffset(big) + 72, static_cast<uint32_t>(big)); }},
      {"directory link past the directory",
       [](std::string& b, const W& w, int big, int) { W::Set32(b, w.EntryOffset(big) + 68, 5000); }},
      {"directory chain loop",
       [](std::string& b, const W& w, int, int) { W::Set32(b, w.FatEntryOffset(Get32(b, 48)), Get32(b, 48)); }},
      {"FAT sector count larger than the file", [](std::string& b, const W&, int, int) { W::Set32(b, 44, 100000); }},
      {"DIFAT past the file",
       [](std::string& b, const W&, int, int) {
         W::Set32(b, 44, 120);  // needs DIFAT sectors the header does not chain
         W::Set32(b, 68, 0x7FFFFFFF);
         W::Set32(b, 72, 1);
       }},
      {"root is no root", [](std::string& b, const W& w, int, int) { b[w.EntryOffset(0) + 66] = 1; }},
      {"cut short", [](std::string& b, const W&, int, int) { b.resize(b.size() - 700); }},
      {"bad sector size", [](std::string& b, const W&, int, int) { W::Set16(b, 30, 30); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row builds its own file, so the damage of one row cannot hide or cause the failure of
    // the next.
    TCompoundFileWriter w;
    // Big and Other are above the 4096-byte cut-off and Small is below it, which gives both FAT
    // and mini-FAT damage a stream to hit.
    int big = w.AddStream(0, u"Big", Pattern(20000, 1));
    int small = w.AddStream(0, u"Small", Pattern(300, 2));
    w.AddStream(0, u"Other", Pattern(5000, 3));
    std::string bytes = w.Build();
    row.damage(bytes, w, big, small);
    TMemoryStream file(bytes);
    // Some damage may show only when a chain is followed, so the block goes on to list and read
    // everything; which of the steps throws is left open.
    EXPECT_THROW(
        {
          TCompoundFile cf(file);
          for (uint32_t e : cf.Elements(0)) ReadAll(*cf.OpenStream(e));
        },
        ECompoundFileError);
  }
}

TEST(CompoundFile, DifatLoopIsCaught) {
  TCompoundFileWriter w;
  w.AddStream(0, u"Big", Pattern(7500000, 3));
  std::string b = w.Build();
  // The DIFAT's first sector names itself as the next one.
  uint32_t difat = Get32(b, 68);
  // Claims five DIFAT sectors and, on the next line, the 744 FAT sectors that the header's 109 and
  // five times 127 would list. The two counts agree, so the loop itself is what has to be noticed.
  TCompoundFileWriter::Set32(b, 72, 5);
  TCompoundFileWriter::Set32(b, 44, 109 + 127 * 5);
  // The last four bytes of a 512-byte DIFAT sector hold the number of the next one; the 127
  // numbers before them name FAT sectors.
  TCompoundFileWriter::Set32(b, w.SectorOffset(difat) + 508, difat);
  TMemoryStream file(b);
  EXPECT_THROW(TCompoundFile{file}, ECompoundFileError);
}

TEST(CompoundFile, DirectoryBudget) {
  TCompoundFileWriter w;
  // Twenty streams and the root make 21 entries, well over the budget of 8 set below.
  for (int i = 0; i < 20; ++i) w.AddStream(0, u"s" + std::u16string(1, static_cast<char16_t>(u'A' + i)), "x");
  TMemoryStream file(w.Build());
  TCompoundFileBudget budget;
  budget.MaxDirectoryEntries = 8;
  EXPECT_THROW(TCompoundFile(file, budget), ECompoundFileError);
  // The same file opens with the default budget, so the refusal above came from the limit and not
  // from the file.
  EXPECT_NO_THROW(TCompoundFile{file});
}

TEST(CompoundFile, OpensByName) {
  testsupport::TTempFolder tmp;
  TCompoundFileWriter w;
  w.AddStream(0, u"Data", "payload");
  std::string path = tmp.Bytes("file.bin");
  {
    // The block ends the life of the output stream before the file is opened again by name.
    TFileStream out(plat::FileNameToUnicode(path), TFileStream::fmCreate);
    std::string bytes = w.Build();
    out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  std::u16string name = plat::FileNameToUnicode(path);
  EXPECT_TRUE(TCompoundFile::IsCompoundFileName(name));
  TCompoundFile cf(name);
  EXPECT_EQ(ReadAll(*cf.OpenStream(0, u"data")), "payload");
}
