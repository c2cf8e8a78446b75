// The WordPerfect reader: the text of WordPerfect 6 and later documents, as one output line of the document
// reader base. A document is a 24-byte prefix and a document area of characters and function codes; groups
// of codes carry their own size, extended characters come in F0 ... F0 triples through the WordPerfect
// character sets 1 to 14, and undo groups hide the text they hold. A document packed into a compound file
// is read from its "PerfectOffice_MAIN" stream.
#pragma once

#include <cstdint>

#include "convert/MSWBase.h"

// Entry c of WordPerfect character set s (1 to 14) as one UTF-16 unit (private-use values where Unicode has
// none or needs more than one unit); 0 for any other set.
char16_t WPExtendedCharacter(unsigned charset, unsigned character);

class TWordPerfectFile : public TMSWBaseDocument {
 public:
  uint8_t ProductType = 0, FileType = 0, MajorVersion = 0, MinorVersion = 0;
  uint16_t EncryptionKey = 0;

  void Clear() override;
  void LoadFromStream(TStream& stream) override;
  // Raises "File %s is not found."; a compound file is read from its "PerfectOffice_MAIN" stream.
  void LoadFromFile(const std::u16string& fileName) override;
  bool IsPasswordProtected() override { return EncryptionKey != 0; }

 private:
  std::u16string ReadText(const uint8_t* d, int64_t start, int64_t end);
};

// The WordPerfect route of the conversion: every non-empty output line followed by CR LF. Raises
// EConvertPassword for an encrypted document; reader errors propagate.
void ReadWordPerfectText(const std::u16string& diskFile, std::u16string& text);
