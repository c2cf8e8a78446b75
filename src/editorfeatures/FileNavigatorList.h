// The installed navigation schemes: the ".vqfns" files of the user folder and of the program folder, a
// user-folder file hiding a program-folder file of the same name. Names are sorted without regard to case,
// duplicates kept; each scheme is loaded and compiled on first use and then shared by every editor that uses
// it. In portable mode only the program folder is used (held as the user folder), as for the colouring
// schemes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editorfeatures/CustomSchemeList.h"

class TFileNavigatorParser;

class TFileNavigatorList : public TSchemeFileList<TFileNavigatorParser> {
 public:
  TFileNavigatorList(const std::u16string& UserFolder, const std::u16string& ProgramFolder);
  ~TFileNavigatorList() override;
  // The list of the running program, in the folders of the colouring schemes.
  static std::unique_ptr<TFileNavigatorList> CreateDefault(bool Portable);
  // The compiled scheme, loaded on first use. Load errors pass to the caller; a scheme that does not compile
  // gives null and is not kept (the next call tries again).
  TFileNavigatorParser* GetParser(int32_t Index);

 protected:
  // Readable, with the header and a version of 1 or 2.
  bool ReadEntry(const std::u16string& Path, std::u16string& Name, std::u16string& Masks) const override;
};
