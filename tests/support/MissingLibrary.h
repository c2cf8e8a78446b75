// A library opened on first use, made to be missing for the life of the object: the code that needs it then behaves
// as on a machine without it. Afterwards the library is looked for under its own name again.
#pragma once

#include "platform/lazylibrary.h"

namespace testsupport {

class TMissingLibrary {
 public:
  explicit TMissingLibrary(plat::TLazyLibrary& Library) : library_(Library) {
    library_.SetFileNameForTest("libtarvex-no-such-library.so.0");
  }
  ~TMissingLibrary() { library_.SetFileNameForTest(library_.DefaultFileName()); }
  TMissingLibrary(const TMissingLibrary&) = delete;
  TMissingLibrary& operator=(const TMissingLibrary&) = delete;

 private:
  plat::TLazyLibrary& library_;
};

}  // namespace testsupport
