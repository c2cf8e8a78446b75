// The Word 97-2003 reader: the text of a binary Word document (Word 97 to 2003, and the Word 6 and 95 layouts
// of the same compound file) as one output line with an empty line before and after it.
//
// The "WordDocument" stream's File Information Block gives the version, the flags and the text range; the
// piece table in the table stream ("1Table", else "0Table") maps character positions to file positions. Piece
// text is read straight from the compound file, piece by piece in bounded chunks: two-byte pieces are UTF-16 LE,
// one-byte ("compressed") pieces Windows-1252 (Word 6 and 95 documents: the code page of their language). The
// characters then pass the special-character step: cell and row marks, tabs, breaks, and fields, whose nesting
// is flattened and whose result replaces them.
//
// Everything read from the file is bounded: FIB fields outside the stream read as 0, the piece table must lie in
// the table stream, its positions ascend, each piece lies inside the document stream and all pieces together
// hold no more characters than the stream has bytes, so the text never outgrows the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/CompoundFile.h"
#include "convert/MSWBase.h"

// Pieces of a piece table beyond which the table is ignored and the text read as one run.
inline constexpr uint32_t kWordMaxPieces = 500;
// Characters a field collects before it is given up and written out as it stands.
inline constexpr size_t kWordFieldFlushLength = 200;

// The fields of the File Information Block that the reader uses (offsets of the Word 97 layout; Word 6 and 95
// keep the same first fields and their own places for the lengths and the piece table).
struct TWordFib {
  uint16_t wIdent = 0, nFib = 0, lid = 0, flags = 0, lidFE = 0;
  uint32_t fcMin = 0, fcMac = 0;
  int32_t ccpText = 0, ccpFtn = 0, ccpHdd = 0, ccpAtn = 0, ccpEdn = 0, ccpHdrTxbx = 0;
  uint32_t fcClx = 0, lcbClx = 0;
  std::string Raw;  // the stored FIB (the first 738 bytes of a version 8 document)

  bool fComplex() const { return flags & 0x0004; }
  bool fEncrypted() const { return flags & 0x0100; }
  bool fWhichTblStm() const { return flags & 0x0200; }
  bool fFarEast() const { return flags & 0x4000; }
};

// The kinds of field the reader tells apart; only EMBED changes what a field gives.
enum class TWordFieldKind {
  Other,
  Time,
  Hyperlink,
  Toc,
  PageRef,
  Page,
  NumPages,
  Embed,
  EditTime,
  SaveDate,
  FileName,
  Advance,
  TextBoxSeq,
  IncludePicture
};
// The kind of a field instruction, by its first characters in upper case.
TWordFieldKind WordFieldKindOf(const std::u16string& instruction);

class TMSCustomWordDocument : public TMSWBaseDocument {
 public:
  // 8 Word 97 and later, 7 Word 95, 6 Word 6, 5 identification word 37FE, 2 older, 0 file-format number 103.
  int DocVersion() const { return docVersion_; }
  const TWordFib& Fib() const { return fib_; }
  TWordSummaryInformation SummaryInformation;
  // Macro listing: kept for completeness, never switched on by the system and not read.
  bool ParseVBA = false;

  void Clear() override;
  // Opens the stream as a compound file and reads it (ECompoundFileError when it is none).
  void LoadFromStream(TStream& stream) override;
  // A compound file is read as such; another file whose first word is 6031, A59B, A5DB, BE31 or BE32 is read
  // directly as the document stream; anything else raises "File %s is not valid MS Word document".
  void LoadFromFile(const std::u16string& fileName) override;
  bool IsPasswordProtected() override { return fib_.fEncrypted(); }

  // Reads a document from an opened compound file.
  void LoadFromCompoundFile(const TCompoundFile& file);

 private:
  void ReadDocument(TStream& document, TStream* table);
  void ReadFib(TStream& document);
  void NotValid();

  int docVersion_ = 0;
  TWordFib fib_;
};

class TMSWordDocument : public TMSCustomWordDocument {};

// The Word route of the conversion: false when DiskFile is not a compound file; raises EConvertPassword for a
// password-protected document; otherwise Text is every non-empty output line of the document, appended as it is
// (the lines carry their own line breaks). Reader errors propagate.
bool ReadWordDocumentText(const std::u16string& diskFile, std::u16string& text);
