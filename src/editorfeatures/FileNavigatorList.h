// The installed navigation schemes: the ".vqfns" files of the user folder and of the program folder, a
// user-folder file hiding a program-folder file of the same name. Names are sorted without regard to case,
// duplicates kept; each scheme is loaded and compiled on first use and then shared by every editor that uses
// it. In portable mode only the program folder is used (held as the user folder), as for the colouring
// schemes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFileNavigatorParser;

class TFileNavigatorList {
 public:
  // UserFolder empty: portable mode, ProgramFolder is the only folder. Both with or without a trailing "/".
  TFileNavigatorList(const std::u16string& UserFolder, const std::u16string& ProgramFolder);
  ~TFileNavigatorList();
  TFileNavigatorList(const TFileNavigatorList&) = delete;
  TFileNavigatorList& operator=(const TFileNavigatorList&) = delete;
  // The list of the running program, in the folders of the colouring schemes.
  static std::unique_ptr<TFileNavigatorList> CreateDefault(bool Portable);

  // Lists the folders again; every loaded scheme is freed.
  void Rescan();
  int32_t GetCount() const { return static_cast<int32_t>(paths_.size()); }
  const std::u16string& GetName(int32_t Index) const { return names_[static_cast<size_t>(Index)]; }
  // The masks, ending in ";" unless empty.
  const std::u16string& GetFileMasks(int32_t Index) const { return masks_[static_cast<size_t>(Index)]; }
  const std::u16string& GetPath(int32_t Index) const { return paths_[static_cast<size_t>(Index)]; }
  // The file name without folder.
  std::u16string GetFileName(int32_t Index) const;
  // The compiled scheme, loaded on first use. Load errors pass to the caller; a scheme that does not compile
  // gives null and is not kept (the next call tries again).
  TFileNavigatorParser* GetParser(int32_t Index);
  // Index by path: Name itself, then the program folder plus Name, then the user folder plus Name; -1.
  int32_t IndexOfFile(const std::u16string& Name) const;
  // No separate user folder, or the path does not begin with the program folder: the user may remove it.
  bool IsUserScheme(int32_t Index) const;
  // Adds one file; false (and nothing added) when it cannot be read, lacks the header or has a version other
  // than 1 or 2.
  bool AddFile(const std::u16string& Path);

  const std::u16string& UserFolder() const { return userFolder_; }
  const std::u16string& ProgramFolder() const { return programFolder_; }

 private:
  std::vector<std::u16string> paths_, names_, masks_;
  std::vector<std::unique_ptr<TFileNavigatorParser>> parsers_;
  std::u16string programFolder_;  // empty in portable mode
  std::u16string userFolder_;
};
