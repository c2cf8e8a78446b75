// The installed custom colouring schemes, and the line reader of scheme files.
//
// TCSCSList lists the ".vqcscs" files of the user folder (downloads land there) and of the program folder;
// a user-folder file hides a program-folder file of the same name. Names are sorted without regard to case,
// duplicates kept, and the scheme parsers are loaded on first use. In portable mode only the program folder
// is used (held as the user folder).
//
// TCSCSFile holds a scheme file as lines and reads the value forms of the format strictly in order: a line,
// a Boolean (an upper-case "T" first), an integer, a style number, a text block and a regex (counted in
// version 5 files).
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCSCSParser;

// A file's bytes as text: a byte-order mark selects UTF-8 or UTF-16, otherwise the ANSI code page applies.
std::u16string DecodeSchemeBytes(std::string_view Bytes);
// The text split into lines at CR LF, LF or CR (a final line break ends the last line).
std::vector<std::u16string> SplitSchemeLines(std::u16string_view Text);
// The whole line as an integer (optional blanks before, a sign, decimal digits); false when it is none.
bool TryReadSchemeInteger(std::u16string_view Line, int32_t& Value);
// The lines of a scheme file (decoded as above). Raises when it cannot be read or is too large for a scheme.
std::vector<std::u16string> ReadSchemeFileLines(const std::u16string& Path);
// The names of the visible plain files of Folder whose name ends in Extension (ASCII case ignored), sorted by
// code unit; none when the folder is empty or cannot be listed.
std::vector<std::u16string> ListSchemeFolder(const std::u16string& Folder, std::u16string_view Extension);
// Where Name goes in Names (sorted without regard to case): after every equal name, so duplicates keep their
// order of arrival.
size_t SchemeNameInsertIndex(const std::vector<std::u16string>& Names, const std::u16string& Name);
// The folder with a trailing delimiter; empty stays empty.
std::u16string SchemeFolderWithDelimiter(const std::u16string& Folder);
// The file name of a scheme's path, without folder.
std::u16string SchemeFileNameOf(const std::u16string& Path);

class TCSCSFile {
 public:
  // The first lines a scheme file must have.
  static constexpr size_t kMinLines = 14;
  explicit TCSCSFile(std::vector<std::u16string> ALines) : Lines(std::move(ALines)) {}

  // At least kMinLines lines, "VQCSCS" first, then an integer above 0 (the version).
  bool CheckHeader();
  bool IsVersionSupported() const { return Version < 6; }
  // Each raises (an Exception with the reason) when the lines run out or a value is malformed.
  std::u16string ReadLine();
  bool ReadBoolean();
  int32_t ReadInteger();
  // A palette index: 0 plain text, k + 1 for syntax category k.
  int32_t ReadStyle();
  std::u16string ReadRegex();
  std::u16string ReadTextBlock();

  // The palette index of a style number of the file's version (0 for unknown numbers).
  static int32_t StyleToPaletteIndex(int32_t Number, int32_t Version);

  std::vector<std::u16string> Lines;
  size_t Cursor = 0;
  int32_t Version = 0;
};

// What both lists of installed schemes share (colouring and navigation): the user folder and the program folder,
// a user-folder file hiding a program-folder file of the same name, names sorted without regard to case with
// duplicates kept, masks ending in ";", and one parser slot per scheme that the derived list fills on first use.
// A derived list reads a file's name and masks (ReadEntry) and calls Rescan from its constructor.
template <class TParser>
class TSchemeFileList {
 public:
  TSchemeFileList(const TSchemeFileList&) = delete;
  TSchemeFileList& operator=(const TSchemeFileList&) = delete;
  virtual ~TSchemeFileList() = default;

  // Lists the folders again; every scheme is loaded anew on its next use. The parsers loaded so far stay alive
  // as long as the list, because editors may still hold them (a scheme installed or updated meanwhile reaches an
  // editor when it is given the scheme again).
  void Rescan() {
    paths_.clear();
    names_.clear();
    masks_.clear();
    for (std::unique_ptr<TParser>& p : parsers_)
      if (p) retired_.push_back(std::move(p));
    parsers_.clear();
    for (const std::u16string& name : ListSchemeFolder(userFolder_, extension_)) AddFile(userFolder_ + name);
    for (const std::u16string& name : ListSchemeFolder(programFolder_, extension_)) {
      const std::u16string inUser = userFolder_ + name;
      if (std::find(paths_.begin(), paths_.end(), inUser) == paths_.end()) AddFile(programFolder_ + name);
    }
  }
  int32_t GetCount() const { return static_cast<int32_t>(paths_.size()); }
  const std::u16string& GetName(int32_t Index) const { return names_[static_cast<size_t>(Index)]; }
  // The masks, ending in ";" unless empty.
  const std::u16string& GetFileMasks(int32_t Index) const { return masks_[static_cast<size_t>(Index)]; }
  const std::u16string& GetPath(int32_t Index) const { return paths_[static_cast<size_t>(Index)]; }
  // The file name without folder.
  std::u16string GetFileName(int32_t Index) const { return SchemeFileNameOf(GetPath(Index)); }
  // Index by path: Name itself, then the program folder plus Name, then the user folder plus Name; -1.
  int32_t IndexOfFile(const std::u16string& Name) const {
    std::vector<std::u16string> candidates{Name};
    if (!programFolder_.empty()) candidates.push_back(programFolder_ + Name);
    candidates.push_back(userFolder_ + Name);
    for (const std::u16string& c : candidates)
      for (size_t i = 0; i < paths_.size(); ++i)
        if (paths_[i] == c) return static_cast<int32_t>(i);
    return -1;
  }
  // No separate user folder, or the path does not begin with the program folder: the user may remove it.
  bool IsUserScheme(int32_t Index) const {
    return programFolder_.empty() || GetPath(Index).compare(0, programFolder_.size(), programFolder_) != 0;
  }
  // Adds one file; false (and nothing added) when it is no scheme file of a supported version.
  bool AddFile(const std::u16string& Path) {
    std::u16string name, masks;
    try {
      if (!ReadEntry(Path, name, masks)) return false;
    } catch (const std::exception&) {
      return false;  // not a scheme this program reads: left out of the list
    }
    if (!masks.empty() && masks.back() != u';') masks += u';';
    const auto i = static_cast<std::ptrdiff_t>(SchemeNameInsertIndex(names_, name));
    names_.insert(names_.begin() + i, name);
    paths_.insert(paths_.begin() + i, Path);
    masks_.insert(masks_.begin() + i, masks);
    parsers_.insert(parsers_.begin() + i, nullptr);
    return true;
  }

  const std::u16string& UserFolder() const { return userFolder_; }
  const std::u16string& ProgramFolder() const { return programFolder_; }

 protected:
  // UserFolder empty: portable mode, ProgramFolder is the only folder. Both with or without a trailing "/".
  TSchemeFileList(const std::u16string& UserFolder, const std::u16string& ProgramFolder, std::u16string Extension)
      : extension_(std::move(Extension)) {
    if (UserFolder.empty()) {
      userFolder_ = SchemeFolderWithDelimiter(ProgramFolder);
    } else {
      userFolder_ = SchemeFolderWithDelimiter(UserFolder);
      programFolder_ = SchemeFolderWithDelimiter(ProgramFolder);
    }
  }
  // The scheme's name and masks from the file at Path; false (or an exception) when it is no scheme this
  // program reads.
  virtual bool ReadEntry(const std::u16string& Path, std::u16string& Name, std::u16string& Masks) const = 0;
  std::unique_ptr<TParser>& ParserSlot(int32_t Index) { return parsers_[static_cast<size_t>(Index)]; }

 private:
  std::vector<std::u16string> paths_, names_, masks_;
  std::vector<std::unique_ptr<TParser>> parsers_;
  std::vector<std::unique_ptr<TParser>> retired_;  // loaded before a rescan, kept for the editors holding them
  std::u16string extension_;
  std::u16string programFolder_;  // empty in portable mode
  std::u16string userFolder_;
};

// The installed custom colouring schemes (".vqcscs").
class TCSCSList : public TSchemeFileList<TCSCSParser> {
 public:
  TCSCSList(const std::u16string& UserFolder, const std::u16string& ProgramFolder);
  ~TCSCSList() override;
  // The list of the running program: "$XDG_CACHE_HOME/Velmora/Tarvex 4/" and AppFolder; in portable mode
  // AppFolder alone.
  static std::unique_ptr<TCSCSList> CreateDefault(bool Portable);
  // The scheme's parser, loaded on first use; null when the file does not load (the next call tries again).
  TCSCSParser* GetParser(int32_t Index);

 protected:
  bool ReadEntry(const std::u16string& Path, std::u16string& Name, std::u16string& Masks) const override;
};
