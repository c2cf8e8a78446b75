// The font description record: its six INI keys and its conversion to and from QFont (the character set kept in
// the INI file, ignored when a font is applied).
#include <gtest/gtest.h>

#include <QFont>

#include "editorservices/FontData.h"
#include "text/MemIniFile.h"

namespace {

using namespace edsvc;

TEST(FontData, IniKeysInOrderAndBack) {
  TMemIniFile ini(u"");
  const TVQFontData font{11, kFontPitchFixed, fsBold | fsItalic | fsUnderline, 204, u"DejaVu Sans Mono"};
  SaveFontData(ini, u"Editor", font);
  EXPECT_EQ(ini.GetText(),
            u"[Editor]\r\nSize=11\r\nPitch=2\r\nBold=1\r\nItalic=1\r\nCharset=204\r\nName=DejaVu Sans Mono\r\n");
  TVQFontData back;
  LoadFontData(ini, u"Editor", back);
  // Underline and strike-out are not stored; the style comes back from "Bold" and "Italic" alone.
  EXPECT_EQ(back, (TVQFontData{11, kFontPitchFixed, fsBold | fsItalic, 204, u"DejaVu Sans Mono"}));
}

TEST(FontData, LoadKeepsCurrentValuesAndNeverTakesASizeBelowTwo) {
  const struct {
    const char16_t* ini;
    int32_t current;
    int32_t expected;
  } sizes[] = {
      {u"[F]\r\nSize=14\r\n", 9, 14}, {u"[F]\r\nSize=1\r\n", 9, 9}, {u"[F]\r\nSize=0\r\n", 9, 9},
      {u"[F]\r\nSize=1\r\n", 0, 10},  {u"[F]\r\n", 0, 10},          {u"[F]\r\nSize=x\r\n", 12, 12},
  };
  for (const auto& s : sizes) {
    TMemIniFile ini(u"");
    ini.SetText(s.ini);
    TVQFontData font{s.current, kFontPitchVariable, fsUnderline, 238, u"Current"};
    LoadFontData(ini, u"F", font);
    EXPECT_EQ(font.Size, s.expected) << s.current;
    EXPECT_EQ(font.Pitch, kFontPitchVariable);
    EXPECT_EQ(font.Charset, 238);
    EXPECT_EQ(font.Name, u"Current");
    EXPECT_EQ(font.Style, 0);
  }
}

TEST(FontData, ToQFontAndBack) {
  const TVQFontData data{-12, kFontPitchFixed, fsBold | fsStrikeOut, 128, u"Courier"};
  QFont font;
  FontDataToFont(data, font, false);
  EXPECT_EQ(font.family(), QStringLiteral("Courier"));
  EXPECT_EQ(font.pointSize(), 12);
  EXPECT_TRUE(font.fixedPitch());
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  EXPECT_TRUE(font.strikeOut());
  // The character set is not applied and not taken back: the record keeps its own.
  TVQFontData back{0, 0, 0, 77, u""};
  FontToFontData(font, back);
  EXPECT_EQ(back, (TVQFontData{12, kFontPitchFixed, fsBold | fsStrikeOut, 77, u"Courier"}));

  // Pitch: default stays default, variable and fixed come back as they went.
  for (uint8_t pitch : {kFontPitchDefault, kFontPitchVariable, kFontPitchFixed}) {
    QFont f;
    FontDataToFont(TVQFontData{10, pitch, 0, 1, u"A"}, f, false);
    TVQFontData d;
    FontToFontData(f, d);
    EXPECT_EQ(d.Pitch, pitch);
  }
}

TEST(FontData, ByHeightRoundsPixelsHalfToEven) {
  const struct {
    int32_t size;
    double ppi;
    int pixels;
  } cases[] = {{9, 96, 12}, {10, 96, 13}, {-10, 96, 13}, {5, 36, 2}, {7, 36, 4}, {1, 108, 2}};
  for (const auto& c : cases) {
    QFont font;
    FontDataToFont(TVQFontData{c.size, 0, 0, 1, u"A"}, font, true, c.ppi);
    EXPECT_EQ(font.pixelSize(), c.pixels) << c.size << " at " << c.ppi;
  }
  // A font that has only a pixel size gives its size in points back.
  QFont font;
  font.setPixelSize(16);
  TVQFontData d;
  FontToFontData(font, d, 96);
  EXPECT_EQ(d.Size, 12);
}

}  // namespace
