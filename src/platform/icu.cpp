// ICU loaded on first use (see icu.h).
#include "platform/icu.h"

#include <unicode/uvernum.h>

#include "platform/dynload.h"
#include "platform/lazylibrary.h"

// ICU's headers rename every C function to carry the library's version ("ucol_open" is "ucol_open_72"), so a
// function's name as exported is its macro's expansion.
#define TARVEX_ICU_EXPORTED_NAME(Name) TARVEX_ICU_QUOTE(Name)
#define TARVEX_ICU_QUOTE(Name) #Name

namespace plat {
namespace {

TIcuApi Api;

bool TakeIcu(void* Library, const char*& Missing) {
#define TARVEX_ICU_TAKE(Member, Name) \
  if (!TakeSymbol(Library, Api.Member, TARVEX_ICU_EXPORTED_NAME(Name), Missing)) return false;
  TARVEX_ICU_FUNCTIONS(TARVEX_ICU_TAKE)
#undef TARVEX_ICU_TAKE
  return true;
}

}  // namespace

TLazyLibrary& IcuLibrary() {
  // The version the headers were built against: its functions' names carry it.
  static TLazyLibrary Library("libicui18n.so." U_ICU_VERSION_SHORT, TakeIcu);
  return Library;
}

const TIcuApi* Icu() { return IcuLibrary().Load() ? &Api : nullptr; }

}  // namespace plat
