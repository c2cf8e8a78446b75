// The conversion cache following a change of the preferences: the running limit raised, lowered or set to 0,
// and the cache folder moved within one file system, to another one, or to a name that differs only in
// letter case; moves that cross a mount point or fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "ConversionCacheFixture.h"
#include "platform/exceptions.h"
#include "platform/filemove.h"

namespace conversioncacheprefs_test {

namespace fs = std::filesystem;
using namespace cachetest;

namespace {

constexpr auto kConv = TCacheList::Converter;

// Replaces the rename that file moves use, for one test.
class TScopedMoveRename {
 public:
  explicit TScopedMoveRename(int (*Rename)(const char*, const char*)) : old_(plat::testing_hooks::MoveRename) {
    plat::testing_hooks::MoveRename = Rename;
  }
  ~TScopedMoveRename() { plat::testing_hooks::MoveRename = old_; }

 private:
  int (*old_)(const char*, const char*);
};

class CachePrefsTest : public CacheTest {
 protected:
  // The settings before a change, as the program keeps them while it reloads.
  std::unique_ptr<TTarvexConvertPrefs> Snapshot() const {
    auto old = std::make_unique<TTarvexConvertPrefs>();
    old->Assign(prefs_);
    return old;
  }
  // Three stored items (40, 30 and 20 MB, oldest first) and a fourth that client 9 is reading.
  void Fill() {
    prefs_.ConvertCacheSizeMBRunning = 1000;
    Store(u"/d/a.doc", 40 * kMB);
    Store(u"/d/b.doc", 30 * kMB);
    Store(u"/d/c.doc", 20 * kMB);
    Store(u"/d/held.doc", 1 * kMB);
    ASSERT_EQ(cache_.Query(kConv, u"/d/held.doc", 9), 4099);
    ASSERT_EQ(cache_.TotalSize(), 91 * kMB);
  }
  // Moves the cache to Folder (a name inside the test's folder) and returns the old settings.
  std::unique_ptr<TTarvexConvertPrefs> MoveTo(const std::string& Folder) {
    auto old = Snapshot();
    prefs_.ConvertCacheFolder = temp_.Name(Folder) + u"/";
    cache_.PreferencesChanged(*old);
    return old;
  }
  static fs::path OldPath(const TTarvexConvertPrefs& Old, int32_t Id, bool Text = true) {
    return Bytes(Text ? Old.CacheTextFileName(Id) : Old.CacheHeaderFileName(Id));
  }
};

TEST_F(CachePrefsTest, RunningLimitChanges) {
  struct Case {
    int32_t running;
    std::vector<const char16_t*> left;
  };
  const Case cases[] = {
      {2000, {u"/d/a.doc", u"/d/b.doc", u"/d/c.doc", u"/d/held.doc"}},  // raised: nothing happens
      {61, {u"/d/b.doc", u"/d/c.doc", u"/d/held.doc"}},                 // lowered: the oldest goes
      {0, {u"/d/held.doc"}},                                            // 0: every unheld item goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    cache_.ClientLeft(9);
    cache_.Clear();
    Fill();
    auto old = Snapshot();
    prefs_.ConvertCacheSizeMBRunning = c.running;
    cache_.PreferencesChanged(*old);
    EXPECT_EQ(cache_.List(kConv).Count(), c.left.size());
    for (const char16_t* name : c.left) EXPECT_NE(Item(name), nullptr) << plat::Utf16ToUtf8(name);
  }
}

TEST_F(CachePrefsTest, FolderMovedWithinOneFileSystem) {
  Fill();
  std::ofstream(CacheFolder() / "Tarvex 4 Conversion Cache.dat") << "old";
  const auto old = MoveTo("moved");
  for (int32_t id : {4096, 4097, 4098}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(fs::exists(OldPath(*old, id)));
    EXPECT_FALSE(fs::exists(OldPath(*old, id, false)));
    EXPECT_EQ(fs::file_size(TextPath(id)), static_cast<uintmax_t>((40 - 10 * (id - 4096)) * kMB));
    EXPECT_TRUE(fs::exists(SidePath(id)));
  }
  // The held item's files stay where its client uses them.
  EXPECT_TRUE(fs::exists(OldPath(*old, 4099)));
  EXPECT_FALSE(fs::exists(TextPath(4099)));
  // The old index no longer describes the cache.
  EXPECT_FALSE(fs::exists(temp_.Path() / "cache/Tarvex 4 Conversion Cache.dat"));
  EXPECT_EQ(cache_.TotalSize(), 91 * kMB);
  EXPECT_EQ(cache_.Query(kConv, u"/d/a.doc", 2), 4096);
}

TEST_F(CachePrefsTest, AFolderDifferingOnlyInLetterCaseIsAnotherFolder) {
  Fill();
  const auto old = MoveTo("Cache");
  EXPECT_TRUE(fs::exists(temp_.Path() / "Cache/00001/00001000.txt"));
  EXPECT_FALSE(fs::exists(OldPath(*old, 4096)));
  // The very same name changes nothing.
  auto same = Snapshot();
  cache_.PreferencesChanged(*same);
  EXPECT_TRUE(fs::exists(TextPath(4096)));
}

TEST_F(CachePrefsTest, FolderMovedToAnotherFileSystemLosesTheUnheldItems) {
  Fill();
  cache_.SameFs = false;
  const auto old = MoveTo("elsewhere");
  EXPECT_EQ(cache_.List(kConv).Count(), 1u);
  EXPECT_NE(Item(u"/d/held.doc"), nullptr);
  EXPECT_FALSE(fs::exists(OldPath(*old, 4096)));
  EXPECT_TRUE(fs::exists(OldPath(*old, 4099)));
  EXPECT_EQ(cache_.TotalSize(), 1 * kMB);
}

TEST_F(CachePrefsTest, FolderMovedToARealSecondFileSystem) {
  // Where /dev/shm is a file system of its own, the device numbers decide without any help.
  struct stat shm {
  }, here{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(temp_.Path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to move to";
  char pattern[] = "/dev/shm/tarvex-cache.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path other = pattern;
  struct TRemoveAfter {
    fs::path path;
    ~TRemoveAfter() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeAfter{other};
  Fill();
  const auto old = Snapshot();
  prefs_.ConvertCacheFolder = plat::FileNameToUnicode((other / "cache").string()) + u"/";
  cache_.PreferencesChanged(*old);
  EXPECT_EQ(cache_.List(kConv).Count(), 1u);
  EXPECT_FALSE(fs::exists(OldPath(*old, 4096)));
}

TEST_F(CachePrefsTest, MovesAcrossAMountPointAreCopies) {
  Fill();
  // One file system, but rename refuses (as between two bind mounts): the files are copied and removed.
  TScopedMoveRename exdev([](const char*, const char*) {
    errno = EXDEV;
    return -1;
  });
  const auto old = MoveTo("moved");
  EXPECT_EQ(cache_.List(kConv).Count(), 4u);
  EXPECT_EQ(fs::file_size(TextPath(4097)), static_cast<uintmax_t>(30 * kMB));
  EXPECT_FALSE(fs::exists(OldPath(*old, 4097)));
}

TEST_F(CachePrefsTest, ItemsWhoseFilesCannotBeMovedAreDeleted) {
  Fill();
  TScopedMoveRename failing([](const char*, const char*) {
    errno = EIO;
    return -1;
  });
  const auto old = MoveTo("moved");
  EXPECT_EQ(cache_.List(kConv).Count(), 1u);
  EXPECT_NE(Item(u"/d/held.doc"), nullptr);
  EXPECT_FALSE(fs::exists(OldPath(*old, 4096)));
  EXPECT_FALSE(fs::exists(TextPath(4096)));
  EXPECT_EQ(cache_.TotalSize(), 1 * kMB);
}

TEST_F(CachePrefsTest, ANewFolderThatCannotBeMadeRaisesAndDropsTheUnheldItems) {
  Fill();
  std::ofstream(temp_.Path() / "file") << "x";
  auto old = Snapshot();
  prefs_.ConvertCacheFolder = temp_.Name("file/cache") + u"/";
  EXPECT_THROW(cache_.PreferencesChanged(*old), Exception);
  EXPECT_EQ(cache_.List(kConv).Count(), 1u);
  EXPECT_FALSE(fs::exists(OldPath(*old, 4096)));
}

}  // namespace

}  // namespace conversioncacheprefs_test
