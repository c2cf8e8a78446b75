// The one conversion of the libraries' UTF-16 text (std::u16string, its views and char16_t literals) to QString,
// shared by every window file so that none keeps a file-local copy of its own.
#pragma once

#include <QString>
#include <string_view>

namespace edsvc {

inline QString ToQ(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace edsvc
