// A hex editor over a sparse file of 20 GB: rows and top rows beyond 2^31, the widened address column, scrolling
// to the end by keys and by the scroll bar, and painting the bytes that lie there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editorviews/HexFixture.h"
#include "support/TestFolders.h"
#include "textbuffer/VQEditFile.h"

using hextest::kCell;
using hextest::kRow;

TEST(HexBigFile, ASparseFileOfTwentyGigabytesScrollsAndPaintsToItsEnd) {
  testsupport::TTempFolder temp;
  const std::filesystem::path name = temp.Path() / "sparse.bin";
  const int64_t size = 20LL << 30;
  {
    std::ofstream out(name, std::ios::binary);
    out.seekp(size - 4);
    out.write("TAIL", 4);
  }
  ASSERT_EQ(static_cast<int64_t>(std::filesystem::file_size(name)), size);
  TVQEditorFile file;
  file.OpenFileAs(plat::FileNameToUnicode(name.string()), true, false, false, dfBytes);
  ASSERT_EQ(file.Size, size);

  hextest::TRecordingHexView view;
  view.SetScrollBars(ssNone);
  view.resize(hextest::WindowFor(60, 10));
  view.InitEditor();
  TVQEditorHex& h = view.Hex();
  h.SetData(&file);
  view.show();
  QApplication::processEvents();
  const auto detach = [&] { h.SetData(nullptr); };

  EXPECT_EQ(h.AddressDigits, 9);  // the last row starts at 0x500000000
  EXPECT_EQ(h.BytesPerRow[avMain], 8);
  EXPECT_EQ(h.RowWidth[avMain], 25 + 8 + h.AddressDigits + 2);
  EXPECT_EQ(h.LastRow(avMain), size / 8);
  EXPECT_GT(h.LastRow(avMain), int64_t{INT32_MAX});

  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(h.GetCaretOffset(), size);
  EXPECT_EQ(h.TopRow[avMain], size / 8 - 10 + 1);
  QTest::keyClick(&view, Qt::Key_PageUp);
  QTest::keyClick(&view, Qt::Key_PageUp);
  EXPECT_EQ(h.GetCaretOffset(), size - 2 * 10 * 8);  // a page each, the view along
  EXPECT_EQ(h.TopRow[avMain], size / 8 - 9 - 20);
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);

  view.Record = true;
  view.repaint();
  view.Record = false;
  std::vector<std::u16string> texts = view.Texts();
  bool tail = false;
  for (const std::u16string& t : texts)
    if (t.find(u"TAIL") != std::u16string::npos) tail = true;
  EXPECT_TRUE(tail) << "the last row's characters were painted";
  const std::u16string lastAddress = h.RowAddressText((size - 4) / 8 * 8);
  EXPECT_NE(std::find(texts.begin(), texts.end(), lastAddress), texts.end());

  TVQScrollInfo info;
  int scale = 1;
  h.GetScrollInfo(Qt::Vertical, info, avMain, scale);
  EXPECT_LE(info.Max, 32768);
  EXPECT_EQ(info.Pos, h.TopRow[avMain] / scale);
  h.ScrollToRow(avMain, static_cast<int64_t>(info.Pos / 2) * scale);  // the thumb halfway
  EXPECT_GT(h.TopRow[avMain], int64_t{INT32_MAX} / 2);
  detach();
}
