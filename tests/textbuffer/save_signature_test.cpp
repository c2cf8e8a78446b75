// Saving the byte buffers with and without the signature of their format, and putting the signature into the
// content as an edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBuffers.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataSignatures.h"
#include "textbuffer/VQEditDataStreamReader.h"

namespace {

using namespace std::string_literals;

struct TSignatureRow {
  TVQEditDataFormat Format;
  std::string Bytes;  // written before the content
  int32_t Length;     // SignatureLength
  bool Flagged;       // SaveToStream(with signature) sets HasSignature
};

const std::vector<TSignatureRow>& SignatureRows() {
  static const std::vector<TSignatureRow> rows = {
      {1, "\xEF\xBB\xBF", 3, true},
      {4, "\xFF\xFE\x00\x00"s, 4, true},
      {5, "\x00\x00\xFE\xFF"s, 4, true},
      {6, "\xFF\xFE", 2, true},
      {7, "\xFE\xFF", 2, true},
      {140, "\\uFEFF", 6, true},
      {141, "&#xFEFF;", 8, true},
      {142, "&#65279;", 8, true},
      {143, "", 0, true},  // a Unicode format without signature bytes
      {200, "", 5, false},
      {10, "", 0, false},
      {0, "", 0, false},
      {104, "", 0, false},
  };
  return rows;
}

// Every signature written is recognised again by the detection of the loaders, as the same format.
TEST(SaveSignature, BytesLengthsAndDetection) {
  for (const TSignatureRow& r : SignatureRows()) {
    SCOPED_TRACE(r.Format);
    EXPECT_EQ(SignatureBytes(r.Format), r.Bytes);
    EXPECT_EQ(SignatureLength(r.Format), r.Length);
    TMemoryStream out;
    WriteSignature(out, r.Format);
    EXPECT_EQ(out.Bytes(), r.Bytes);
    if (r.Bytes.empty()) continue;
    TVQEditDataFormat detected = 0;
    EXPECT_EQ(DetectSignature(r.Bytes + "xxxxxxxx", detected), r.Length);
    EXPECT_EQ(detected, r.Format);
  }
}

// SaveToStream through the three kinds of byte buffer: with the signature only for the Unicode formats (and
// HasSignature set accordingly, also for 143 that has no bytes), always followed by the raw content.
TEST(SaveSignature, SaveToStreamWithAndWithoutSignature) {
  const std::string content = "\x41\x00\x42\x00"s;
  for (const TSignatureRow& r : SignatureRows()) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE("format " + std::to_string(r.Format) + " kind " + std::to_string(kind));
      TMemoryStream source(content);
      std::unique_ptr<TVQEditorDataBinary> b;
      if (kind == 0) b = TVQEditorDataBuffered::CreateFromEncoded(content, r.Format);
      if (kind == 1) b = TVQEditorDataBigBuffer::CreateFromEncoded(content, r.Format);
      if (kind == 2)
        b = std::make_unique<TVQEditorDataStreamReader>(source, 0, static_cast<int64_t>(content.size()), r.Format,
                                                        false);
      for (bool with : {true, false}) {
        b->HasSignature = !with;
        TMemoryStream out;
        b->SaveToStream(out, with);
        const std::string expected = (with ? r.Bytes : "") + content;
        EXPECT_EQ(out.Bytes(), expected) << (with ? "with" : "without");
        EXPECT_EQ(b->HasSignature, with && r.Flagged);
      }
    }
  }
}

// A UTF-16 file with its byte-order mark loads without it and saves back byte for byte.
TEST(SaveSignature, LoadedSignatureSavesBackTheSameBytes) {
  const std::string file = "\xFF\xFE\x41\x00\x0A\x00"s;
  TVQEditorDataBuffered b;
  TMemoryStream in(file);
  b.LoadFromStream(in, 10);
  ASSERT_EQ(b.DataFormat, 6);
  ASSERT_TRUE(b.HasSignature);
  TMemoryStream out;
  b.SaveToStream(out, b.HasSignature);
  EXPECT_EQ(out.Bytes(), file);
}

TEST(SaveSignature, InsertSignatureOnlyIfFlaggedDoesNothingWithoutTheFlag) {
  auto b = TVQEditorDataBuffered::CreateFromEncoded("A\0"s, 6);
  TRecordingObserver o;
  b->Observer = &o;
  b->HasSignature = false;
  b->InsertSignature(true);
  EXPECT_EQ(b->Size, 2);
  EXPECT_TRUE(o.Calls.empty());
}

// The signature goes in at offset 0 as an ordinary, reported edit; Modified keeps whatever it was and
// HasSignature is cleared (the content now holds the mark itself).
TEST(SaveSignature, InsertSignatureIsAnEditThatKeepsModified) {
  for (bool modified : {false, true}) {
    SCOPED_TRACE(modified);
    auto b = TVQEditorDataBuffered::CreateFromEncoded("A\0"s, 6);
    TRecordingObserver o;
    b->Observer = &o;
    b->HasSignature = true;
    b->Modified = modified;
    b->InsertSignature(true);
    ByteString bytes;
    b->GetBytesBetween(bytes, 0, b->Size);
    EXPECT_EQ(bytes, "\xFF\xFE\x41\x00"s);
    EXPECT_FALSE(b->HasSignature);
    EXPECT_EQ(b->Modified, modified);
    ASSERT_FALSE(o.Calls.empty());
    EXPECT_EQ(o.Calls[0].Name, "Inserted");
    EXPECT_EQ(o.Calls[0].Offset, 0);
    EXPECT_EQ(o.Calls[0].Length, 2);
  }
}

// Formats without signature bytes insert nothing but still lose the flag; the read-only buffers change nothing.
TEST(SaveSignature, InsertSignatureWithoutBytesOrOnAReadOnlyBuffer) {
  for (TVQEditDataFormat format : {143, 10, 200}) {
    auto b = TVQEditorDataBuffered::CreateFromEncoded("abc", format);
    TRecordingObserver o;
    b->Observer = &o;
    b->HasSignature = true;
    b->InsertSignature(false);
    EXPECT_EQ(b->Size, 3) << format;
    EXPECT_FALSE(b->HasSignature);
    EXPECT_TRUE(o.Calls.empty());
  }
  auto m = TVQEditorDataBigBuffer::CreateFromEncoded("abc", 1);
  m->HasSignature = true;
  m->InsertSignature(true);
  EXPECT_EQ(m->Size, 3);
  EXPECT_FALSE(m->HasSignature);
  EXPECT_FALSE(m->Modified);
}

}  // namespace
