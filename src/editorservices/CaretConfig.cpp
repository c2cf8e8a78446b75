// Caret configurations: the record's INI form and the list's built-in items (the carets made for a window are in
// CaretApply.cpp, so that a program without windows reads caret settings without Qt Gui).
#include "editorservices/CaretConfig.h"

#include "text/MemIniFile.h"

namespace edsvc {

// Values are taken as stored, without a range check: a Shape of 9 stays 9 in the record and
// becomes a bar only when a caret is made from it.
std::unique_ptr<TCaretConfig> TCaretConfig::CreateFromIni(const TMemIniFile& Ini, const std::u16string& Section) {
  auto c = std::make_unique<TCaretConfig>();
  c->Shape = Ini.ReadInteger(Section, u"Shape", kCaretDefaultShape);
  c->Blinking = Ini.ReadInteger(Section, u"Blinking", kCaretDefaultBlinking);
  c->Width = Ini.ReadInteger(Section, u"Width", kCaretDefaultWidth);
  c->Height = Ini.ReadInteger(Section, u"Height", kCaretDefaultHeight);
  c->FlagSize = Ini.ReadInteger(Section, u"FlagSize", kCaretDefaultFlagSize);
  // Colours are stored as signed decimal integers (system colours are negative).
  auto colour = [&](const char16_t* Key, TColor Default) {
    // The default passes through int32_t as well, so a missing key and a stored one take the same
    // way back to TColor: the ghost default 0x000000FF is read as 255, the alternate 0x0000FFFF as
    // 65535.
    return static_cast<TColor>(Ini.ReadInteger(Section, Key, static_cast<int32_t>(Default)));
  };
  c->Color = colour(u"Color", kCaretDefaultColor);
  c->ColorAlternate = colour(u"ColorAlternate", kCaretDefaultColorAlternate);
  c->ColorGhost = colour(u"ColorGhost", kCaretDefaultColorGhost);
  return c;
}

// Writes all eight fields, also those the current shape ignores, so a flag size survives while the
// shape is a bar. The key names must stay equal to those in CreateFromIni, or a saved value reads
// back as its default.
void TCaretConfig::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.WriteInteger(Section, u"Shape", Shape);
  Ini.WriteInteger(Section, u"Blinking", Blinking);
  Ini.WriteInteger(Section, u"Width", Width);
  Ini.WriteInteger(Section, u"Height", Height);
  Ini.WriteInteger(Section, u"FlagSize", FlagSize);
  Ini.WriteInteger(Section, u"Color", static_cast<int32_t>(Color));
  Ini.WriteInteger(Section, u"ColorAlternate", static_cast<int32_t>(ColorAlternate));
  Ini.WriteInteger(Section, u"ColorGhost", static_cast<int32_t>(ColorGhost));
}

void TCaretConfigList::LoadDefaults() {
  struct TBuiltIn {
    const char16_t* Name;
    int32_t Shape;
  };
  // Configurations are referred to by index, so the order matters: in an empty list the bar gets 0
  // and the half block 3.
  static constexpr TBuiltIn kBuiltIns[] = {
      {u"Insertion cursor", kCaretShapeBar},           {u"Bidirectional insertion cursor", kCaretShapeFlag},
      {u"Underbar cursor", kCaretShapeUnderbar},       {u"Overwrite cursor", kCaretShapeHalf},
      {u"Standard Windows cursor", kCaretShapeSystem},
  };
  for (const TBuiltIn& b : kBuiltIns) {
    auto c = std::make_unique<TCaretConfig>();
    c->Shape = b.Shape;
    c->Blinking = kCaretBlinking;
    c->Width = kCaretDefaultWidth;
    c->Height = kCaretDefaultHeight;
    c->FlagSize = kCaretBuiltInFlagSize;
    // Differs from a section without "Color", which reads clWindowText: clDefault follows the text
    // colour of the view's own palette.
    c->Color = clDefault;
    c->ColorAlternate = kCaretDefaultColorAlternate;
    c->ColorGhost = kCaretDefaultColorGhost;
    Add(b.Name, std::move(c));
  }
}

// The last two names differ by a space: the third item is in section Prefix + "Caret2", but
// without a name it is called "Caret 3".
void TCaretConfigList::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section,
                                   const std::u16string& Prefix) {
  LoadItemsFromIni(Ini, Section, Prefix, u"CaretCount", u"Caret", u"Caret ");
}

// Count key and section stem must match those in LoadFromIni.
void TCaretConfigList::SaveToIni(TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Prefix) const {
  SaveItemsToIni(Ini, Section, Prefix, u"CaretCount", u"Caret");
}

}  // namespace edsvc
