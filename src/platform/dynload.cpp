// Libraries loaded at run time (see dynload.h).
#include "platform/dynload.h"

#include <dlfcn.h>

namespace plat {

// Opens a library by absolute path and looks up symbols in it, answering null on failure.
void* LoadLibraryFile(const std::string& Path, std::string& Error) {
  if (Path.empty() || Path[0] != '/') {
    Error = "not an absolute path";
    return nullptr;
  }
  void* Library = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) {
    const char* Reason = ::dlerror();
    Error = Reason != nullptr ? Reason : "cannot be loaded";
  }
  return Library;
}

// A null handle stops here: glibc's dlsym would take it as RTLD_DEFAULT and search the global
// scope.
void* LibrarySymbol(void* Library, const char* Name) { return Library != nullptr ? ::dlsym(Library, Name) : nullptr; }

}  // namespace plat
