// The font description's six INI keys (the conversion to and from QFont is in FontDataQt.cpp, so that a program
// without windows can read font settings without Qt Gui).
#include "editorservices/FontData.h"

#include "text/MemIniFile.h"

namespace edsvc {

void LoadFontData(const TMemIniFile& Ini, const std::u16string& Section, TVQFontData& FontData) {
  const int32_t size = Ini.ReadInteger(Section, u"Size", FontData.Size);
  if (size > 1)
    FontData.Size = size;
  else if (FontData.Size == 0)
    FontData.Size = kFallbackFontSize;
  FontData.Pitch = static_cast<uint8_t>(Ini.ReadInteger(Section, u"Pitch", FontData.Pitch));
  TFontStyles style = 0;
  if (Ini.ReadBool(Section, u"Bold", false)) style |= fsBold;
  if (Ini.ReadBool(Section, u"Italic", false)) style |= fsItalic;
  FontData.Style = style;
  FontData.Charset = static_cast<uint8_t>(Ini.ReadInteger(Section, u"Charset", FontData.Charset));
  FontData.Name = Ini.ReadString(Section, u"Name", FontData.Name);
}

void SaveFontData(TMemIniFile& Ini, const std::u16string& Section, const TVQFontData& FontData) {
  Ini.WriteInteger(Section, u"Size", FontData.Size);
  Ini.WriteInteger(Section, u"Pitch", FontData.Pitch);
  Ini.WriteBool(Section, u"Bold", FontData.Style & fsBold);
  Ini.WriteBool(Section, u"Italic", FontData.Style & fsItalic);
  Ini.WriteInteger(Section, u"Charset", FontData.Charset);
  Ini.WriteString(Section, u"Name", FontData.Name);
}

}  // namespace edsvc
