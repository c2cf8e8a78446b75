// ICU's C functions that the collator, the date placeholders and the spreadsheet number texts use, taken from
// libicui18n when one of them first asks: ICU's libraries are not linked into the programs, whose starts would
// otherwise map and relocate them (about a third of a windowless start) though most runs never call them.
#pragma once

#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/unum.h>

namespace plat {

class TLazyLibrary;

// The table's members and the ICU functions they hold.
// clang-format off
#define TARVEX_ICU_FUNCTIONS(X) \
  X(CollatorOpen, ucol_open) X(CollatorSetStrength, ucol_setStrength) X(CollatorCompare, ucol_strcoll) \
  X(CollatorClose, ucol_close) \
  X(DateOpen, udat_open) X(DateFormat, udat_format) X(DateSymbols, udat_getSymbols) X(DateClose, udat_close) \
  X(NumberOpen, unum_open) X(NumberSymbol, unum_getSymbol) X(NumberClose, unum_close)
// clang-format on

struct TIcuApi {
#define TARVEX_ICU_MEMBER(Member, Name) decltype(&::Name) Member = nullptr;
  TARVEX_ICU_FUNCTIONS(TARVEX_ICU_MEMBER)
#undef TARVEX_ICU_MEMBER
};

// ICU's functions, loaded at the first call from any thread; null when ICU cannot be loaded (IcuLibrary().Error()
// says why): its users then fall back to their ICU-less forms.
const TIcuApi* Icu();

// The library behind Icu() (tests: its file name and how often it was opened).
TLazyLibrary& IcuLibrary();

}  // namespace plat
