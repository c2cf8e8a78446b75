// Pieces the clip model's source files share: the stored words of the two enumerations and the trimming that
// captions, comparisons and attributes use.
#pragma once

#include <string_view>

#include "editorservices/Clip.h"

namespace edsvc::clipdetail {

inline constexpr std::string_view kSortWords[kClipSortCount] = {"parent",      "none",        "a-z",     "z-a",
                                                                "a-z_ombtype", "z-a_ombtype", "new-old", "old-new"};
inline constexpr std::string_view kKindWords[kClipKindCount] = {"text", "rectangular", "binary", "beforeafter",
                                                                "webtext"};

// The text without the characters up to 32 at both ends.
inline std::u16string_view TrimControls(std::u16string_view S) {
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= 32) ++b;
  while (e > b && S[e - 1] <= 32) --e;
  return S.substr(b, e - b);
}

}  // namespace edsvc::clipdetail
