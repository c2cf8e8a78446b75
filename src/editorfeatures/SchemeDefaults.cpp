// The default scheme of a file by the schemes' own masks (see SchemeDefaults.h).
#include "editorfeatures/SchemeDefaults.h"

#include <cstdint>
#include <memory>

#include "pattern/VQFileMasks.h"
#include "platform/paths.h"

int32_t FirstMatchingMasks(const std::vector<std::u16string>& MaskLists, std::u16string_view FileName) {
  // One set of masks, each list tagged with its index plus one. A list that does not compile is left out (checked
  // on its own first, before the shared build holds the compiler), so that it cannot take the others with it.
  std::vector<size_t> usable;
  for (size_t i = 0; i < MaskLists.size(); ++i) {
    if (MaskLists[i].empty()) continue;
    const std::unique_ptr<TFileMasks> alone = TFileMasks::CreateFrom(MaskLists[i], false);
    if (alone && alone->Valid) usable.push_back(i);
  }
  if (usable.empty()) return -1;
  TFileMasks masks;
  masks.BeginMasks(false);
  bool valid = true;
  for (size_t i : usable) {
    masks.AddMasks(MaskLists[i], reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
    valid = valid && masks.Valid;
  }
  masks.FinishMasks();
  if (!valid) return -1;
  const std::u16string name = plat::ExtractFileName(FileName);
  if (!masks.Matches(FileName, name)) return -1;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(masks.MatchedTag)) - 1;
}
