// ICU's C functions that the collator, the date placeholders and the spreadsheet number texts use, taken from
// libicui18n when one of them first asks: ICU's libraries are not linked into the programs, whose starts would
// otherwise map and relocate them (about a third of a windowless start) though most runs never call them.
#pragma once

#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/unum.h>

namespace plat {

class TLazyLibrary;

struct TIcuApi {
  decltype(&::ucol_open) CollatorOpen = nullptr;
  decltype(&::ucol_setStrength) CollatorSetStrength = nullptr;
  decltype(&::ucol_strcoll) CollatorCompare = nullptr;
  decltype(&::ucol_close) CollatorClose = nullptr;
  decltype(&::udat_open) DateOpen = nullptr;
  decltype(&::udat_format) DateFormat = nullptr;
  decltype(&::udat_getSymbols) DateSymbols = nullptr;
  decltype(&::udat_close) DateClose = nullptr;
  decltype(&::unum_open) NumberOpen = nullptr;
  decltype(&::unum_getSymbol) NumberSymbol = nullptr;
  decltype(&::unum_close) NumberClose = nullptr;
};

// ICU's functions, loaded at the first call from any thread; null when ICU cannot be loaded (IcuLibrary().Error()
// says why): its users then fall back to their ICU-less forms.
const TIcuApi* Icu();

// The library behind Icu() (tests: its file name and how often it was opened).
TLazyLibrary& IcuLibrary();

}  // namespace plat
