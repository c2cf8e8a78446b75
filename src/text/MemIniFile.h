// An INI file held in memory and written back as a whole.
//
// TMemIniFile is the base of the settings file class: sections of name=value lines, read once when the
// object is created (a missing file gives an empty INI) and written back only by UpdateFile, through the
// safe file writer, so that the settings file is never left half-written. Section and key names are
// compared without regard to the case of ASCII letters; the case first written is the one kept. Comment
// lines (";" or "#") and lines that are not name=value pairs stay in place; blank lines are not kept, and
// one blank line is written between sections. A section that appears twice in a file is merged into the
// first; of two equal keys in one section the first is the one read and written.
//
// The file is written as UTF-16 little endian with a byte-order mark and CR LF line ends, the format that
// a portable copy shares with other installations. Reading honours a UTF-16 (either order) or UTF-8 mark;
// without one, UTF-16 is recognised by its zero bytes, and anything else is read as UTF-8 with the
// lossless byte mapping, so that no byte of a hand-edited file is lost.
//
// Values are stored and returned unchanged in memory. In the file, blanks (any code unit up to U+0020) at
// both ends of a name and of a value are not kept, and a value must not hold a line break: the derived
// TVQMemIniFile quotes and escapes values so that any text survives the trip through the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stream.h"

struct TIniValue {
  std::u16string Name;
  std::u16string Value;
};
using TIniValues = std::vector<TIniValue>;

// Largest settings file read; a larger one raises EFOpenError rather than filling the memory.
inline constexpr int64_t kMaxIniFileBytes = int64_t{64} << 20;

class TMemIniFile {
 public:
  // An empty INI without a file name (UpdateFile then writes nothing).
  TMemIniFile() = default;
  // Reads the file; a missing file (or folder) gives an empty INI. A file that exists but cannot be read
  // raises EFOpenError (or EReadError).
  explicit TMemIniFile(const std::u16string& fileName);
  virtual ~TMemIniFile() = default;

  const std::u16string& FileName() const { return fileName_; }
  // Gives the object another file name; with reload, the content is replaced by that file's.
  void Rename(const std::u16string& fileName, bool reload);
  // Writes the whole content to the file (nothing when there is no file name). Raises EFCreateError or
  // EWriteError; the file on disk is then unchanged.
  void UpdateFile();
  void Clear();

  // The content as the text of a file (CR LF line ends), and back.
  std::u16string GetText() const;
  void SetText(std::u16string_view text);
  // The content as the bytes of a file (UTF-16 LE with mark), and back from bytes in any accepted form.
  std::string SaveToBytes() const;
  void LoadFromBytes(std::string_view bytes);

  // The stored value, or Default when the key is missing.
  virtual std::u16string ReadString(const std::u16string& section, const std::u16string& ident,
                                    const std::u16string& defaultValue) const;
  // Creates the section and the key when missing.
  virtual void WriteString(const std::u16string& section, const std::u16string& ident, const std::u16string& value);

  // Decimal, or hexadecimal after "$" or "0x", with an optional sign and surrounding blanks; Default when
  // the key is missing or the text is not such a number in 32-bit range.
  int ReadInteger(const std::u16string& section, const std::u16string& ident, int defaultValue) const;
  void WriteInteger(const std::u16string& section, const std::u16string& ident, int value);
  // Booleans are written as "1" and "0"; any integer other than 0 reads as true.
  bool ReadBool(const std::u16string& section, const std::u16string& ident, bool defaultValue) const;
  void WriteBool(const std::u16string& section, const std::u16string& ident, bool value);
  // Bytes stored as two capital hexadecimal digits each. Reading writes them into value at its position
  // (stopping at the first pair that is not hexadecimal) and returns their count; writing stores the
  // bytes of value from its position to its end.
  int64_t ReadBinaryStream(const std::u16string& section, const std::u16string& ident, TStream& value) const;
  void WriteBinaryStream(const std::u16string& section, const std::u16string& ident, TStream& value);

  // Section names in file order; key names of one section in order.
  std::vector<std::u16string> ReadSections() const;
  std::vector<std::u16string> ReadSection(const std::u16string& section) const;
  // The name=value pairs of a section in order (comments and other lines left out).
  virtual void ReadSectionValues(const std::u16string& section, TIniValues& values) const;

  bool SectionExists(const std::u16string& section) const;
  bool ValueExists(const std::u16string& section, const std::u16string& ident) const;
  void DeleteKey(const std::u16string& section, const std::u16string& ident);
  void EraseSection(const std::u16string& section);

 protected:
  // The stored value of a key, nullptr when the key is missing.
  const std::u16string* FindValue(const std::u16string& section, const std::u16string& ident) const;

 private:
  // A line of a section: a name=value pair, or another line kept as it stands (Name holds its text).
  struct Line {
    bool IsValue;
    std::u16string Name;
    std::u16string Value;
  };
  struct Section {
    std::u16string Name;
    std::vector<Line> Lines;
    std::unordered_map<std::u16string, size_t> Index;  // folded key -> first line with it
    void Reindex();
  };

  Section* FindSection(const std::u16string& name);
  const Section* FindSection(const std::u16string& name) const;
  Section& AddSection(const std::u16string& name);
  void ReindexSections();

  std::u16string fileName_;
  std::vector<std::u16string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::unordered_map<std::u16string, size_t> sectionIndex_;  // folded name -> position in sections_
};
