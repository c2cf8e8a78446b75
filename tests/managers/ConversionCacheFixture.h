// Shared pieces of the conversion cache tests: a cache whose clock and source times the test sets, a cache
// folder of the test's own, and helpers that play a client converting a file into its slot.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "managers/ConversionCache.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace cachetest {

// The cache with a clock that advances by Step at every reading, source times from a table (a path missing
// from it has no readable time) and, when set, a fixed answer to "one file system?".
class TTestCache : public TConversionCache {
 public:
  using TConversionCache::TConversionCache;
  mutable TDateTime Clock = 46000.0;
  TDateTime Step = 1.0 / 1024;
  std::map<std::u16string, TDateTime> Times;
  std::optional<bool> SameFs;

 protected:
  TDateTime Now() const override {
    const TDateTime now = Clock;
    Clock += Step;
    return now;
  }
  bool SourceTime(const std::u16string& Path, TDateTime& Time) const override {
    auto it = Times.find(Path);
    if (it == Times.end()) return false;
    Time = it->second;
    return true;
  }
  bool SameFileSystem(const std::u16string& A, const std::u16string& B) const override {
    return SameFs ? *SameFs : TConversionCache::SameFileSystem(A, B);
  }
};

class CacheTest : public ::testing::Test {
 protected:
  CacheTest() {
    prefs_.ConvertCacheFolder = temp_.Name("cache") + u"/";
    prefs_.ConvertCacheSizeMBRunning = 100;
    prefs_.ConvertCacheSizeMBPersist = 100;
    std::filesystem::create_directories(temp_.Path() / "cache");
    std::filesystem::permissions(temp_.Path() / "cache", std::filesystem::perms::owner_all);
  }

  std::filesystem::path TextPath(int32_t Id) const { return Bytes(prefs_.CacheTextFileName(Id)); }
  std::filesystem::path SidePath(int32_t Id) const { return Bytes(prefs_.CacheHeaderFileName(Id)); }
  static std::filesystem::path Bytes(const std::u16string& Name) { return plat::UnicodeToFileName(Name); }
  std::filesystem::path CacheFolder() const { return Bytes(prefs_.ConvertCacheFolder); }

  // A file of Size bytes (sparse, so that megabytes cost nothing).
  static void MakeFile(const std::filesystem::path& Path, int64_t Size) {
    std::filesystem::create_directories(Path.parent_path());
    { std::ofstream(Path, std::ios::binary).put('x'); }
    std::filesystem::resize_file(Path, static_cast<uintmax_t>(Size));
  }
  // A client converts Path: the query must hand out a slot, the text (and a header file) are written, and
  // the stored outcome is reported. Returns the slot.
  int32_t Store(const std::u16string& Path, int64_t Size, TCacheClient Client = 1,
                TCacheList List = TCacheList::Converter) {
    const int32_t answer = cache_.Query(List, Path, Client);
    EXPECT_LT(answer, 0) << plat::Utf16ToUtf8(Path);
    MakeFile(TextPath(-answer), Size);
    MakeFile(SidePath(-answer), 1);
    cache_.RecordOutcome(List, answer, coStored, Client);
    return -answer;
  }
  const TConversionCacheItem* Item(const std::u16string& Path, TCacheList List = TCacheList::Converter) const {
    return cache_.List(List).Find(Path);
  }

  testsupport::TTempFolder temp_;
  TTarvexConvertPrefs prefs_;
  TTestCache cache_{prefs_};
};

inline constexpr int64_t kMB = 1024 * 1024;

}  // namespace cachetest
