// The decimal-comma settings the cell-text tests share: a German-like set with "," for decimals, "." for
// thousands and dates, "dd.MM.yy" and "HH:mm", so that a separator written into the code shows.
#pragma once

#include "converters/XLSFormatSettings4.h"

inline const TXLSFormatSettings& DecimalComma() {
  static const TXLSFormatSettings s = [] {
    TXLSFormatSettings t;
    t.DecimalSeparator = u",";
    t.ThousandSeparator = u".";
    t.DateSeparator = u".";
    t.ShortDateFormat = u"dd.MM.yy";
    t.ShortTimeFormat = u"HH:mm";
    return t;
  }();
  return s;
}
