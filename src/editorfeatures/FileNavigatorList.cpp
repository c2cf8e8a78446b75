// The list of installed navigation schemes.
#include "editorfeatures/FileNavigatorList.h"

#include <algorithm>

#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigator.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/xdg.h"
#include "text/AppLocation.h"

namespace {
constexpr char16_t kNavigatorExtension[] = u".vqfns";
}  // namespace

// The scan starts in this body, not in the base class, because the virtual ReadEntry resolves to
// the override below only once the base part is built.
TFileNavigatorList::TFileNavigatorList(const std::u16string& UserFolder, const std::u16string& ProgramFolder)
    : TSchemeFileList(UserFolder, ProgramFolder, kNavigatorExtension) {
  Rescan();
}

TFileNavigatorList::~TFileNavigatorList() = default;

std::unique_ptr<TFileNavigatorList> TFileNavigatorList::CreateDefault(bool Portable) {
  if (Portable) return std::make_unique<TFileNavigatorList>(std::u16string(), AppFolder);
  return std::make_unique<TFileNavigatorList>(plat::XdgCacheHome() + u"/Velmora/Tarvex 4/", AppFolder);
}

// Name and Masks are written only after all checks have passed, so a rejected file leaves them
// untouched. They come from the same two lines that the parser later loads as its first header
// texts.
bool TFileNavigatorList::ReadEntry(const std::u16string& Path, std::u16string& Name, std::u16string& Masks) const {
  const std::vector<std::u16string> lines = ReadSchemeFileLines(Path);
  if (lines.empty() || lines[0] != u"VQFNS") return false;
  int32_t version = 0;
  if (lines.size() < 2 || !TryReadSchemeInteger(lines[1], version) || version < 1 ||
      version > TFileNavigatorParser::kMaxVersion)
    return false;
  if (lines.size() < 5) return false;
  Masks = lines[4];
  Name = lines[3];
  return true;
}

// The constructor stands outside the try, so load errors get through while compile errors become
// null. The slot is filled last, which keeps a half-compiled parser out of the list.
TFileNavigatorParser* TFileNavigatorList::GetParser(int32_t Index) {
  std::unique_ptr<TFileNavigatorParser>& slot = ParserSlot(Index);
  if (!slot) {
    auto parser = std::make_unique<TFileNavigatorParser>(GetPath(Index));
    try {
      parser->Compile();
    } catch (const std::exception&) {
      return nullptr;
    }
    slot = std::move(parser);
  }
  return slot.get();
}
