// The Windows Write reader: the text of a Write document as one output line of the document reader base.
// A Write file is a 128-byte header, the text from byte 128 to fcMac, then 128-byte pages of character runs
// and of paragraphs; running heads and feet and picture paragraphs are left out, form feeds become line
// feeds.
#pragma once

#include <cstdint>

#include "convert/MSWBase.h"

class TWRIFile : public TMSWBaseDocument {
 public:
  static constexpr int64_t kPageSize = 128;
  // Paragraph or run entries that fit one page: (127 - 4) div 6.
  static constexpr int kMaxPageEntries = 20;

  void LoadFromStream(TStream& stream) override;
  void LoadFromFile(const std::u16string& fileName) override;
};

// The Write route of the conversion: false when the file is no Write file; else every non-empty output
// line followed by CR LF. Reader errors propagate.
bool ReadWriteText(const std::u16string& diskFile, std::u16string& text);
