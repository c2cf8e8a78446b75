// The results writer's own rules beyond the golden documents: the element of results without files, the
// error words, the read lock around a stream that fails halfway, and workers adding files while the writer
// holds the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "model/TarvexExceptions.h"
#include "model/TarvexResultsXMLWrite.h"
#include "platform/stream.h"

namespace {

std::string WriteResultsElement(const TTarvexResults& R, TStream& Stream, bool Indent = false) {
  TTarvexXMLWriter Writer(Stream, Indent);
  Writer.WriteOpeningTag("results");
  WriteResults(R, Writer, TResultsOptions{});
  Writer.WriteClosingTag("results");
  Writer.Flush();
  return "";
}

std::string WriteResultsElement(const TTarvexResults& R) {
  TMemoryStream Stream;
  WriteResultsElement(R, Stream);
  return Stream.Bytes();
}

// A stream that takes Limit bytes and then refuses; OnWrite runs before the first write is taken.
class TTestStream : public TMemoryStream {
 public:
  int64_t Limit = INT64_MAX;
  std::function<void()> OnWrite;
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (OnWrite) std::exchange(OnWrite, nullptr)();
    if (Size() + Count > Limit) return 0;
    return TMemoryStream::Write(Buffer, Count);
  }
};

// A model whose element is well past the writer's buffer, so the stream is written to in the middle.
std::unique_ptr<TTarvexResults> ManyFiles(int Count) {
  auto r = std::make_unique<TTarvexResults>();
  for (int i = 0; i < Count; ++i) {
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = u"/data/some/longer/folder/name/file" + std::u16string(1, char16_t(u'a' + i % 26)) + u".txt";
    f->Matched = true;
    f->AddMatch(0, u"needle", 0, 0, {}, i, i + 6);
    r->AddFile(std::move(f), 0);
  }
  return r;
}

size_t CountOf(const std::string& Text, std::string_view What) {
  size_t n = 0;
  for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(ResultsWriter, ResultsWithoutFiles) {
  // Only the attributes, the options, the errors and the bookmarks (no slot in use: none).
  TTarvexResults r;
  r.AddError(tveAbortedByUser, u"Stopped", false);
  EXPECT_EQ(WriteResultsElement(r),
            "<results mode=\"preview\" matchedfilecount=\"0\" matchcount=\"0\" storedmatchcount=\"0\"><options "
            "display=\"none\" group=\"none\" totals=\"none\" sortfiles=\"none\" sortmatches=\"none\" "
            "replace=\"match\"/><error type=\"aborted\">Stopped</error></results>");
}

TEST(ResultsWriter, ErrorWordsInTheOrderOfTheirTypes) {
  const char* const words[] = {"",
                               "exception",
                               "outofmemory",
                               "lockup",
                               "aborted",
                               "importfilelist",
                               "glob",
                               "regextoocomplexfilterfile",
                               "regextoocomplexsection",
                               "regextoocomplexsearch",
                               "regextoocomplexextra",
                               "regextoocomplexcontext",
                               "warnnoresults",
                               "fileexception",
                               "readonlyattr",
                               "fileopen",
                               "fileread",
                               "invalidtargetplaceholders",
                               "invalidtargetreplacement",
                               "targetduplicate",
                               "targetfail",
                               "backupfail",
                               "zipopen",
                               "unzip",
                               "zip",
                               "decompress",
                               "compress",
                               "backupnotfound",
                               "undofailed",
                               "convertreadonly",
                               "convertreadonlyifilter",
                               "converterror",
                               "convertpassword",
                               "convertbusy",
                               "unziplist",
                               "unzippassword",
                               "unziponly"};
  static_assert(std::size(words) == tveUnZipOnly + 1);
  for (int type = 0; type <= tveUnZipOnly; ++type) {
    TMemoryStream stream;
    TTarvexXMLWriter writer(stream, false);
    WriteErrorElement(writer, TTarvexErrorType(type), type % 2 ? u"a < b" : u"");
    writer.Flush();
    EXPECT_EQ(stream.Bytes(), std::string("<error type=\"") + words[type] + (type % 2 ? "\">a &lt; b</error>" : "\"/>"))
        << type;
  }
}

TEST(ResultsWriter, RawTextClosesTheOpeningTag) {
  TMemoryStream stream;
  TTarvexXMLWriter writer(stream, true);
  writer.WriteOpeningTag("combinedfiles");
  writer.WriteRawText("0");
  writer.WriteRawText(",");
  writer.WriteRawText("12");
  writer.WriteClosingTag("combinedfiles");
  writer.WriteOpeningTag("combinedfiles");  // nothing written: an empty element
  writer.WriteClosingTag("combinedfiles");
  writer.Flush();
  EXPECT_EQ(stream.Bytes(), "<combinedfiles>0,12</combinedfiles>\n<combinedfiles/>\n");
}

TEST(ResultsWriter, StreamFailingHalfwayReleasesTheLock) {
  auto r = ManyFiles(3000);
  TTestStream stream;
  stream.Limit = kXMLWriterBufferSize;  // the first buffer goes through, the second is refused
  EXPECT_THROW(WriteResultsElement(*r, stream), EWriteError);
  // The partial output (the first buffer) is the caller's.
  EXPECT_GT(stream.Size(), 0);
  EXPECT_LE(stream.Size(), kXMLWriterBufferSize);
  ASSERT_TRUE(r->Lock.TryBeginWrite());
  r->Lock.EndWrite();
  // The model is intact and writes in full to a stream that takes it.
  const std::string whole = WriteResultsElement(*r);
  EXPECT_EQ(CountOf(whole, "</file>"), 3000u);
}

TEST(ResultsWriter, WorkersAddFilesWhileTheWriterHoldsTheLock) {
  // Workers start once the writer is well into the element and keep adding while it writes: AddFile never
  // waits for the read lock, so the document holds exactly the files present when writing began, and the
  // files added meanwhile join the model when the queue is flushed.
  constexpr int kBefore = 3000, kThreads = 2, kPerThread = 200;
  auto r = ManyFiles(kBefore);
  std::vector<std::thread> workers;
  std::atomic<int> started = 0;
  TTestStream stream;
  stream.OnWrite = [&] {
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&] {
        ++started;
        for (int i = 0; i < kPerThread; ++i) {
          auto f = std::make_unique<TResultsFileSource>();
          f->FileName = u"/late.txt";
          f->AddMatch(0, u"x", 0, 0, {}, i, i + 1);
          r->AddFile(std::move(f), 0);
        }
      });
    while (started < kThreads) std::this_thread::yield();  // both run while the lock is held
  };
  WriteResultsElement(*r, stream, true);
  for (auto& w : workers) w.join();
  EXPECT_EQ(CountOf(stream.Bytes(), "</file>"), size_t(kBefore));
  EXPECT_EQ(CountOf(stream.Bytes(), "/late.txt"), 0u);
  r->FlushQueue();
  EXPECT_EQ(r->SourceFiles.Count(), kBefore + kThreads * kPerThread);
}
