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
  const auto Take = [&](auto& Fn, const char* Name) {
    if (TakeSymbol(Library, Fn, Name)) return true;
    Missing = Name;
    return false;
  };
  return Take(Api.CollatorOpen, TARVEX_ICU_EXPORTED_NAME(ucol_open)) &&
         Take(Api.CollatorSetStrength, TARVEX_ICU_EXPORTED_NAME(ucol_setStrength)) &&
         Take(Api.CollatorCompare, TARVEX_ICU_EXPORTED_NAME(ucol_strcoll)) &&
         Take(Api.CollatorClose, TARVEX_ICU_EXPORTED_NAME(ucol_close)) &&
         Take(Api.DateOpen, TARVEX_ICU_EXPORTED_NAME(udat_open)) &&
         Take(Api.DateFormat, TARVEX_ICU_EXPORTED_NAME(udat_format)) &&
         Take(Api.DateSymbols, TARVEX_ICU_EXPORTED_NAME(udat_getSymbols)) &&
         Take(Api.DateClose, TARVEX_ICU_EXPORTED_NAME(udat_close)) &&
         Take(Api.NumberOpen, TARVEX_ICU_EXPORTED_NAME(unum_open)) &&
         Take(Api.NumberSymbol, TARVEX_ICU_EXPORTED_NAME(unum_getSymbol)) &&
         Take(Api.NumberClose, TARVEX_ICU_EXPORTED_NAME(unum_close));
}

}  // namespace

TLazyLibrary& IcuLibrary() {
  // The version the headers were built against: its functions' names carry it.
  static TLazyLibrary Library("libicui18n.so." U_ICU_VERSION_SHORT, TakeIcu);
  return Library;
}

const TIcuApi* Icu() { return IcuLibrary().Load() ? &Api : nullptr; }

}  // namespace plat
