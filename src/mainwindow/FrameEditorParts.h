// Helpers the editor panel's source files share.
#pragma once

#include <string>
#include <string_view>

// Template with its first "%s" replaced by Value.
std::u16string EditorFormatText(std::u16string_view Template, std::u16string_view Value);
// The file on disk that holds FileName: FileName cut at its archive separators ("::"), the last first, until none
// is left (for a member of an archive inside an archive, the outermost archive).
std::u16string OutermostFile(std::u16string_view FileName);
