// The text-filter registry with fake filters: how chunks become text (separators, 64 KB blocks, pieces that do
// not fit), lookups remembered per extension, the password answer, the budgets that end a filter that never
// ends, every call of a read on the one filter thread, an abort while a filter hangs, and the converter's way
// in (masks, extension, archive paths).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "convert/IFilterRegistry.h"
#include "convert/TarvexConvertCore.h"
#include "support/TestSearchPrefs.h"

namespace {

struct TScriptChunk {
  bool Text = true;
  TFilterChunkBreak Break = fcbNoBreak;
  std::u16string Body;
};

// What a fake filter does, shared by the filters its factory makes.
struct TScript {
  std::vector<TScriptChunk> Chunks;
  TFilterAnswer InitAnswer = TFilterAnswer::Ok;
  bool PrepareAnswer = true;
  bool PrepareRaises = false;
  bool Endless = false;  // after the last chunk, the last chunk again, forever
  size_t Atom = 0;       // text comes only in pieces of this many characters (BufferTooSmall otherwise)
  // Every call's thread, and how often the factory was prepared.
  std::mutex Lock;
  std::set<std::thread::id> Threads;
  int Prepares = 0;
  std::u16string InitName;
  // A gate the filter waits at in NextChunk while Hold is set.
  bool Hold = false;
  std::condition_variable Released;

  void Seen() {
    std::lock_guard<std::mutex> g(Lock);
    Threads.insert(std::this_thread::get_id());
  }
};

class TScriptFilter : public ITextFilter {
 public:
  explicit TScriptFilter(TScript& Script) : s_(Script) { s_.Seen(); }
  ~TScriptFilter() override { s_.Seen(); }

  TFilterAnswer Init(const std::u16string& FileName) override {
    s_.Seen();
    std::lock_guard<std::mutex> g(s_.Lock);
    s_.InitName = FileName;
    return s_.InitAnswer;
  }
  TFilterAnswer NextChunk(TFilterChunk& Chunk) override {
    s_.Seen();
    {
      std::unique_lock<std::mutex> g(s_.Lock);
      s_.Released.wait(g, [&] { return !s_.Hold; });
    }
    if (next_ >= s_.Chunks.size()) {
      if (!s_.Endless || s_.Chunks.empty()) return TFilterAnswer::EndOfChunks;
      next_ = s_.Chunks.size() - 1;
    }
    current_ = &s_.Chunks[next_++];
    pos_ = 0;
    Chunk.Text = current_->Text;
    Chunk.Break = current_->Break;
    return TFilterAnswer::Ok;
  }
  TFilterAnswer NextText(char16_t* Buffer, size_t& Count) override {
    s_.Seen();
    const size_t left = current_->Body.size() - pos_;
    if (left == 0) {
      Count = 0;
      return TFilterAnswer::NoMoreText;
    }
    size_t n = std::min(Count, left);
    if (s_.Atom) {
      if (Count < std::min(s_.Atom, left)) {
        Count = 0;
        return TFilterAnswer::BufferTooSmall;
      }
      n = std::min(n, s_.Atom);
    }
    std::copy_n(current_->Body.data() + pos_, n, Buffer);
    pos_ += n;
    Count = n;
    return pos_ == current_->Body.size() ? TFilterAnswer::LastText : TFilterAnswer::Ok;
  }

 private:
  TScript& s_;
  size_t next_ = 0;
  const TScriptChunk* current_ = nullptr;
  size_t pos_ = 0;
};

class TScriptFactory : public ITextFilterFactory {
 public:
  explicit TScriptFactory(TScript& Script) : s_(Script) {}
  bool Prepare() override {
    s_.Seen();
    std::lock_guard<std::mutex> g(s_.Lock);
    ++s_.Prepares;
    if (s_.PrepareRaises) throw Exception(u"component missing");
    return s_.PrepareAnswer;
  }
  std::unique_ptr<ITextFilter> CreateFilter() override { return std::make_unique<TScriptFilter>(s_); }

 private:
  TScript& s_;
};

class IFilter : public ::testing::Test {
 protected:
  void SetUp() override { ResetTextFilterRegistry(); }
  void TearDown() override {
    ResetTextFilterRegistry();
    SetIFilterBudgets(kIFilterBudgets);
  }

  // Registers the script for Extension and reads a file through it.
  std::unique_ptr<TVQEditorDataIFilterReader> Read(const char16_t* Extension = u"fake") {
    RegisterTextFilter(Extension, std::make_shared<TScriptFactory>(script_));
    const int index = IFilterIndexOf(Extension);
    EXPECT_GE(index, 0);
    return ReadIFilterText(index, u"/docs/file.fake");
  }

  static std::u16string TextOf(const TVQEditorData& Data) {
    std::u16string text;
    Data.GetText(text);
    return text;
  }
  static std::vector<int32_t> BlockLengths(const TVQEditorDataIFilterReader& Reader) {
    std::vector<int32_t> lengths;
    for (const TVQDataBuffer* b = Reader.FirstBlock; b; b = b->Next) lengths.push_back(b->Length);
    return lengths;
  }

  TScript script_;
};

TEST_F(IFilter, ChunkBreaksBecomeSeparatorsAndOtherChunksAreSkipped) {
  struct TCase {
    std::vector<TScriptChunk> Chunks;
    std::u16string Expected;
  };
  const TCase cases[] = {
      {{{true, fcbNoBreak, u"text1"}, {true, fcbEndOfParagraph, u"text2"}, {true, fcbEndOfWord, u"text3"}},
       u"text1\r\ntext2 text3"},
      // No break, end of sentence and end of chapter join without a separator; a value chunk is skipped.
      {{{true, fcbEndOfParagraph, u"a"},
        {true, fcbEndOfSentence, u"b"},
        {false, fcbEndOfParagraph, u"value"},
        {true, fcbEndOfChapter, u"c"},
        {true, fcbNoBreak, u"d"}},
       u"abcd"},
      // A separator goes in even when the chunk before had no text.
      {{{true, fcbNoBreak, u"x"}, {true, fcbEndOfWord, u""}, {true, fcbEndOfWord, u"y"}}, u"x  y"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.Expected));
    ResetTextFilterRegistry();
    script_.Chunks = c.Chunks;
    auto reader = Read();
    ASSERT_TRUE(reader);
    EXPECT_EQ(TextOf(*reader), c.Expected);
    EXPECT_EQ(reader->Size, 2 * static_cast<int64_t>(c.Expected.size()));
    EXPECT_EQ(reader->DataFormat, 6);
    EXPECT_FALSE(reader->Modified);
  }
}

TEST_F(IFilter, ALongChunkFillsWholeBlocksThenContinues) {
  std::u16string body(100000, u'a');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char16_t>(u'a' + i % 26);
  script_.Chunks = {{true, fcbNoBreak, body}};
  auto reader = Read();
  ASSERT_TRUE(reader);
  EXPECT_EQ(BlockLengths(*reader), (std::vector<int32_t>{65536, 65536, 65536, 3392}));
  EXPECT_EQ(reader->Size, 200000);
  EXPECT_EQ(TextOf(*reader), body);
}

TEST_F(IFilter, ASeparatorThatDoesNotFitStartsTheNextBlock) {
  script_.Chunks = {{true, fcbNoBreak, std::u16string(32767, u'x')}, {true, fcbEndOfParagraph, u"next"}};
  auto reader = Read();
  ASSERT_TRUE(reader);
  EXPECT_EQ(BlockLengths(*reader), (std::vector<int32_t>{65534, 12}));
  EXPECT_EQ(TextOf(*reader).substr(32765), u"xx\r\nnext");
}

TEST_F(IFilter, PiecesThatDoNotFitGoToANewBlockAndAPieceTooLargeForAnyBlockEndsTheReading) {
  // Pieces of 1,000 characters: 32 fill the first block to 64,000 bytes, the rest starts a new one.
  script_.Chunks = {{true, fcbNoBreak, std::u16string(40000, u'p')}};
  script_.Atom = 1000;
  auto reader = Read();
  ASSERT_TRUE(reader);
  EXPECT_EQ(BlockLengths(*reader), (std::vector<int32_t>{64000, 16000}));
  // A piece larger than a whole block: the text so far is kept and the reading ends (no endless new blocks).
  ResetTextFilterRegistry();
  script_.Chunks = {
      {true, fcbNoBreak, u"kept"}, {true, fcbNoBreak, std::u16string(40000, u'q')}, {true, fcbNoBreak, u"never"}};
  script_.Atom = 40000;
  reader = Read();
  ASSERT_TRUE(reader);
  EXPECT_EQ(TextOf(*reader), u"kept");
}

TEST_F(IFilter, NoTextNoFilterAndAFailedInitGiveNothing) {
  script_.Chunks = {{false, fcbNoBreak, u"a value"}};
  EXPECT_FALSE(Read(u"empty"));
  script_.Chunks = {{true, fcbNoBreak, u"text"}};
  script_.InitAnswer = TFilterAnswer::Failed;
  EXPECT_FALSE(Read(u"broken"));
  EXPECT_FALSE(ReadIFilterText(-1, u"/x"));
  EXPECT_FALSE(ReadIFilterText(1000, u"/x"));
}

TEST_F(IFilter, ThePasswordAnswerRaisesEIFilterPassword) {
  script_.InitAnswer = TFilterAnswer::Password;
  try {
    Read();
    ADD_FAILURE() << "no exception";
  } catch (const EIFilterPassword& e) {
    EXPECT_EQ(e.Message(), u"IFilter does not support password-protected files");
  }
}

TEST_F(IFilter, AnExtensionIsLookedUpOnceAndAFailedPreparationIsRemembered) {
  EXPECT_EQ(IFilterIndexOf(u"none"), -1);
  EXPECT_EQ(IFilterIndexOf(u"none"), -1);
  EXPECT_EQ(TextFilterRegistrationLookups(), 1);
  // A filter registered later does not change the remembered answer.
  RegisterTextFilter(u"none", std::make_shared<TScriptFactory>(script_));
  EXPECT_EQ(IFilterIndexOf(u"none"), -1);
  EXPECT_EQ(TextFilterRegistrationLookups(), 1);

  // A factory that answers false, or raises, while being prepared is asked once.
  TScript failing, raising;
  failing.PrepareAnswer = false;
  raising.PrepareRaises = true;
  for (auto [extension, script] : {std::pair{u"bad", &failing}, std::pair{u"raise", &raising}}) {
    RegisterTextFilter(extension, std::make_shared<TScriptFactory>(*script));
    EXPECT_EQ(IFilterIndexOf(extension), -1);
    EXPECT_EQ(IFilterIndexOf(extension), -1);
    EXPECT_EQ(script->Prepares, 1);
  }

  RegisterTextFilter(u"good", std::make_shared<TScriptFactory>(script_));
  const int index = IFilterIndexOf(u"good");
  EXPECT_GE(index, 0);
  EXPECT_EQ(IFilterIndexOf(u"good"), index);
  EXPECT_EQ(TextFilterRegistrationLookups(), 4);
  // Indexes stay valid when later extensions sort before them.
  RegisterTextFilter(u"aaa", std::make_shared<TScriptFactory>(failing));
  IFilterIndexOf(u"aaa");
  EXPECT_EQ(IFilterIndexOf(u"good"), index);
}

TEST_F(IFilter, AFilterThatNeverEndsIsStoppedByTheBudgets) {
  SetIFilterBudgets({.MaxTextBytes = 100000, .MaxEmptyCalls = 5000});
  script_.Endless = true;
  script_.Chunks = {{true, fcbEndOfWord, u"again"}};
  EXPECT_THROW(Read(u"text"), EIFilterTextLimit);
  ResetTextFilterRegistry();
  script_.Chunks = {{false, fcbNoBreak, u""}};
  EXPECT_THROW(Read(u"values"), EIFilterTextLimit);
  // The thread is free for the next read afterwards.
  ResetTextFilterRegistry();
  script_.Endless = false;
  script_.Chunks = {{true, fcbNoBreak, u"fine"}};
  auto reader = Read();
  ASSERT_TRUE(reader);
  EXPECT_EQ(TextOf(*reader), u"fine");
}

TEST_F(IFilter, EveryCallOfEveryReadRunsOnTheOneFilterThread) {
  script_.Chunks = {{true, fcbNoBreak, u"text"}};
  ASSERT_TRUE(Read());
  std::thread other([&] { EXPECT_TRUE(ReadIFilterText(IFilterIndexOf(u"fake"), u"/docs/other.fake")); });
  other.join();
  EXPECT_EQ(script_.Threads.size(), 1u);
  EXPECT_EQ(script_.Threads.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(script_.Prepares, 1);
}

TEST_F(IFilter, AnAbortStopsTheWaitWhileTheFilterHangs) {
  script_.Chunks = {{true, fcbNoBreak, u"late"}};
  RegisterTextFilter(u"fake", std::make_shared<TScriptFactory>(script_));
  const int index = IFilterIndexOf(u"fake");
  script_.Hold = true;
  int polls = 0;
  EXPECT_THROW(ReadIFilterText(index, u"/docs/a.fake", u"", [&] { return ++polls >= 3; }), EAbort);
  {
    std::lock_guard<std::mutex> g(script_.Lock);
    script_.Hold = false;
  }
  script_.Released.notify_all();
  // The abandoned read ends at its next call; the following read is served.
  auto reader = ReadIFilterText(index, u"/docs/b.fake", u"/docs/shown.fake");
  ASSERT_TRUE(reader);
  EXPECT_EQ(TextOf(*reader), u"late");
  EXPECT_EQ(reader->FileName, u"/docs/shown.fake");
}

// --- Through the converter ---

class TFilterPrefs : public testsupport::TTestSearchPrefs {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> Asked;
  bool Allowed = true;
  bool IFilterAllowed(std::u16string_view Path, std::u16string_view Name) override {
    Asked.emplace_back(Path, Name);
    return Allowed;
  }
};

TEST_F(IFilter, TheConverterReadsThroughTheFilterOfTheLowerCaseExtension) {
  TFilterPrefs prefs;
  TSearchPrefsScope scope(prefs);
  script_.Chunks = {{true, fcbNoBreak, u"filtered"}};
  RegisterTextFilter(u"fake", std::make_shared<TScriptFactory>(script_));
  TTarvexConverter converter;
  TVQEditorDataPtr data = converter.ReadWithIFilter(u"", u"/a/b.zip::in/c.FAKE", u"/tmp/tvz123", u"c.FAKE");
  ASSERT_TRUE(data);
  std::u16string text;
  data->GetText(text);
  EXPECT_EQ(text, u"filtered");
  EXPECT_EQ(script_.InitName, u"/tmp/tvz123");  // the file on disk is read
  ASSERT_EQ(prefs.Asked.size(), 1u);
  EXPECT_EQ(prefs.Asked[0].first, u"/a/b.zip/in/c.FAKE");  // the masks see the member as a path

  // No extension, or masks that refuse: no lookup at all.
  const int64_t lookups = TextFilterRegistrationLookups();
  EXPECT_FALSE(converter.ReadWithIFilter(u"", u"/a/README", u"/a/README", u"README"));
  EXPECT_FALSE(converter.ReadWithIFilter(u"", u"/a/name.", u"/a/name.", u"name."));
  prefs.Allowed = false;
  EXPECT_FALSE(converter.ReadWithIFilter(u"", u"/a/x.other", u"/a/x.other", u"x.other"));
  EXPECT_EQ(TextFilterRegistrationLookups(), lookups);
  // No filter registered.
  prefs.Allowed = true;
  EXPECT_FALSE(converter.ReadWithIFilter(u"", u"/a/x.other", u"/a/x.other", u"x.other"));

  script_.InitAnswer = TFilterAnswer::Password;
  try {
    converter.ReadWithIFilter(u"", u"/a/x.fake", u"/a/x.fake", u"x.fake");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertPassword& e) {
    EXPECT_EQ(e.Message(), kConvertPasswordMessage);
  }
}

}  // namespace
