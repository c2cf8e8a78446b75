// Cell values as the text a user sees: the error texts, fractions for number formats 12 and 13, and (in
// CellText4.cpp) the display texts of TCellValues and TSheet and the number rendering of TCellFormats.
// Formulas are never evaluated: a formula cell shows the result the file stored.
#pragma once

#include <string>
#include <string_view>

#include "converters/XLSFormatSettings4.h"
#include "converters/XLSUtils4.h"

// "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"; errError "[int] No error value".
std::u16string_view CellErrorText(TCellError Value);

// Value as a fraction whose denominator is at most MaxDenominator, found by a mediant search between 0/1 and
// 1/1 with a tolerance of 0.00001 per unit of denominator: a whole number in the general format; otherwise
// the whole part (when above 0) and a space, then "n/d" ("2 1/2", "3/4", "0/1" near 0, "1/1" near 1). A negative
// value reads as the fraction of its absolute value after a minus sign ("-2 1/2"); a result of 0/1 has no sign.
std::u16string FormatFraction(int MaxDenominator, double Value, const TXLSFormatSettings& Settings);
