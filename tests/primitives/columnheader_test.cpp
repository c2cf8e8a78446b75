// The column header record: its byte layout, round trips of single records and lists, the readings the
// layout allows for odd stored values, and the refusal of records cut short or with impossible lengths.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "primitives/VQEditColumnHeaders.h"

namespace {

using Header = TVQEditorColumnHeader;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Saved(const Header& h) {
  TMemoryStream s;
  h.SaveToStream(s);
  return s.Bytes();
}

TEST(ColumnHeader, RecordLayoutAndRoundTrip) {
  struct Row {
    const char* what;
    Header header;
    std::string bytes;
  };
  const Row rows[] = {
      {"empty caption: 11 bytes, length 0", Header(5, u"", taLeftJustify, false, false),
       Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"three characters: 17 bytes, length 3 (code units, not bytes)", Header(300, u"abc", taRightJustify, true, false),
       Bytes({0x2C, 0x01, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 1, 1, 0})},
      {"a surrogate pair counts as two code units", Header(-2, u"\u20AC\U0001D11E", taCenter, false, true),
       Bytes({0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD, 2, 0, 1})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Saved(r.header), r.bytes);
    EXPECT_EQ(static_cast<int64_t>(r.bytes.size()), Header::kRecordFixedBytes + 2 * int64_t(r.header.Caption.size()));
    TMemoryStream in(r.bytes + "next");
    auto loaded = Header::LoadFromStream(in);
    EXPECT_EQ(*loaded, r.header);
    EXPECT_EQ(in.Position(), static_cast<int64_t>(r.bytes.size())) << "the stream stays right after the record";
  }
}

TEST(ColumnHeader, ListReadsBackInOrderByteForByte) {
  TVQEditorColumnHeaderList list;
  list.push_back(std::make_unique<Header>(0, u"Name", taLeftJustify, true, false));
  list.push_back(std::make_unique<Header>(12, u"", taCenter, false, false));
  list.push_back(std::make_unique<Header>(20, u"Amount \u00E9", taRightJustify, true, true));
  TMemoryStream file;
  file.Write("HDR", 3);  // records are read where the stream stands, not from its start
  for (const auto& h : list) h->SaveToStream(file);
  const std::string written = file.Bytes();

  file.SetPosition(3);
  TVQEditorColumnHeaderList read;
  while (file.Position() < file.Size()) read.push_back(Header::LoadFromStream(file));
  ASSERT_EQ(read.size(), list.size());
  TMemoryStream again;
  again.Write("HDR", 3);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(*read[i], *list[i]) << i;
    read[i]->SaveToStream(again);
  }
  EXPECT_EQ(again.Bytes(), written);
}

TEST(ColumnHeader, CloneIsAnIndependentCopy) {
  Header h(7, u"Col", taCenter, true, true);
  auto copy = h.Clone();
  EXPECT_EQ(*copy, h);
  copy->Caption = u"changed";
  EXPECT_EQ(h.Caption, u"Col");
}

// Values the converter never writes but the layout can hold, read as the record form defines them.
TEST(ColumnHeader, OddStoredValuesReadAsDefined) {
  struct Row {
    const char* what;
    std::string bytes;
    Header expected;
    int64_t consumed;
  };
  const Row rows[] = {
      {"a negative length is an empty caption and consumes no caption bytes",
       Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 1, 'x', 0}), Header(1, u"", taRightJustify, false, true), 11},
      {"the most negative length too", Bytes({1, 0, 0, 0, 0, 0, 0, 0x80, 0, 1, 0}),
       Header(1, u"", taLeftJustify, true, false), 11},
      {"flag bytes other than 0 read as true", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0xFF}),
       Header(0, u"", taLeftJustify, true, true), 11},
      {"an unknown alignment byte is kept", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0}),
       Header(0, u"", TAlignment(7), false, false), 11},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TMemoryStream in(r.bytes);
    EXPECT_EQ(*Header::LoadFromStream(in), r.expected);
    EXPECT_EQ(in.Position(), r.consumed);
  }
}

TEST(ColumnHeader, DamagedRecordsAreRefused) {
  const std::string record = Saved(Header(9, u"abc", taCenter, true, false));
  // Cut short anywhere: in the integers, in the caption, in the flags.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    SCOPED_TRACE(cut);
    TMemoryStream in(record.substr(0, cut));
    EXPECT_THROW(Header::LoadFromStream(in), EReadError);
  }
  struct Row {
    const char* what;
    std::string bytes;
  };
  const Row rows[] = {
      {"a length beyond the bytes left", Bytes({0, 0, 0, 0, 0xE8, 0x03, 0, 0, 'a', 0, 0, 0, 0})},
      // Refused before any allocation: 4 GiB of caption would be asked for otherwise.
      {"the largest length", Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 0, 0, 0})},
      {"a caption that fits but leaves no room for the flags", Bytes({0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0, 0})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TMemoryStream in(r.bytes);
    try {
      Header::LoadFromStream(in);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      // Refused by the length test itself, before the caption is sized or read.
      EXPECT_NE(std::string(e.what()).find("longer than the data left"), std::string::npos) << e.what();
      EXPECT_EQ(in.Position(), 8);
    }
  }
}

// A stream that takes at most a given number of bytes, as a full disk does.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(int64_t room) : room_(room) {}
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::min(count, room_ - Size());
    return n <= 0 ? 0 : TMemoryStream::Write(buffer, n);
  }

 private:
  int64_t room_;
};

TEST(ColumnHeader, AShortWriteIsAnError) {
  TFullStream full(12);
  EXPECT_THROW(Header(1, u"abc", taLeftJustify, false, false).SaveToStream(full), EWriteError);
}

// Whatever the bytes, reading gives a header or EReadError; a header consumes exactly its record.
TEST(ColumnHeader, RandomBytesNeverCrash) {
  std::mt19937 rng(1111);
  std::uniform_int_distribution<int> byte(0, 255), size(0, 40);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes(size_t(size(rng)), '\0');
    for (char& b : bytes) b = static_cast<char>(byte(rng));
    // Small lengths are likelier to fit, so make the length field small often.
    if (bytes.size() >= 8 && round % 2) bytes[5] = bytes[6] = bytes[7] = 0, bytes[4] &= 0x0F;
    TMemoryStream in(bytes);
    try {
      while (in.Position() < in.Size()) {
        const int64_t start = in.Position();
        auto h = Header::LoadFromStream(in);
        EXPECT_EQ(in.Position() - start, Header::kRecordFixedBytes + 2 * int64_t(h->Caption.size()));
      }
    } catch (const EReadError&) {
    }
  }
}

}  // namespace
