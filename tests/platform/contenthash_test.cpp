// The content hash that tells whether a file still holds what was read: the same bytes give the same value however
// they are fed, and any one changed, added or dropped byte gives another.
#include "platform/contenthash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "../support/TestFolders.h"

TEST(ContentHash, PiecesOfAnySizeGiveTheHashOfTheWhole) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  const uint64_t whole = plat::ContentHashOf(text.data(), text.size());
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{31}, size_t{32}, size_t{33}, size_t{999}}) {
    plat::TContentHash h;
    for (size_t at = 0; at < text.size(); at += piece) h.Add(text.data() + at, std::min(piece, text.size() - at));
    EXPECT_EQ(h.Value(), whole) << piece;
  }
  testsupport::TTempFolder t;
  const std::string file = (t.Path() / "f").string();
  std::ofstream(file, std::ios::binary) << text;
  uint64_t fromFile = 0;
  ASSERT_TRUE(plat::ContentHashOfFile(file, fromFile));
  EXPECT_EQ(fromFile, whole);
  EXPECT_FALSE(plat::ContentHashOfFile((t.Path() / "missing").string(), fromFile));
}

TEST(ContentHash, EveryChangeOfOneByteOrOfTheLengthTells) {
  const std::string base(100, 'x');
  const uint64_t h = plat::ContentHashOf(base.data(), base.size());
  for (size_t at = 0; at < base.size(); ++at) {
    std::string changed = base;
    changed[at] = 'y';
    EXPECT_NE(plat::ContentHashOf(changed.data(), changed.size()), h) << at;
  }
  EXPECT_NE(plat::ContentHashOf(base.data(), base.size() - 1), h);
  const std::string longer = base + '\0';
  EXPECT_NE(plat::ContentHashOf(longer.data(), longer.size()), h);
  EXPECT_NE(plat::ContentHashOf("", 0), plat::ContentHashOf("\0", 1));
}
