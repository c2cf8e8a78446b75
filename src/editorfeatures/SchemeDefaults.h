// The schemes a file gets when no setting chooses one: the first installed scheme, in the list's order, whose own
// file masks match the file. Both scheme lists (colouring and navigation) answer the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The index of the first mask list (each like "*.c;*.h;") that matches FileName (a path or a bare name); -1 when
// none does. A list that does not compile matches nothing.
int32_t FirstMatchingMasks(const std::vector<std::u16string>& MaskLists, std::u16string_view FileName);

// The default scheme of FileName in List (a TCSCSList or a TFileNavigatorList); -1 when no scheme's masks match.
template <class TList>
int32_t DefaultSchemeIndex(const TList& List, std::u16string_view FileName) {
  std::vector<std::u16string> masks;
  masks.reserve(static_cast<size_t>(List.GetCount()));
  for (int32_t i = 0; i < List.GetCount(); ++i) masks.push_back(List.GetFileMasks(i));
  return FirstMatchingMasks(masks, FileName);
}
