/*
 * Builds a template path under the private temporary folder and has mkdtemp turn it into a new
 * folder, whose full name goes back to the caller.
 */
#include "platform/privatefolders.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace plat {

std::u16string CreatePrivateTempSubfolder(const std::u16string& Prefix) {
  std::string pattern = UnicodeToFileName(PrivateTempFolder());
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += UnicodeToFileName(Prefix) + "XXXXXX";
  // mkdtemp makes the folder exclusively, with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw EFCreateError(u"Cannot create a temporary folder in " + PrivateTempFolder() + u". " +
                        Utf8ToUtf16(std::strerror(errno)));
  // mkdtemp has replaced the six X in place, so pattern now holds the real name.
  return FileNameToUnicode(pattern);
}

}  // namespace plat
