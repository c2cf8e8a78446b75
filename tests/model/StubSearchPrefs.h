// Preferences for model tests: every answer a plain default (nothing excluded, no archive formats, no
// conversion, no text filters, no cache, the empty data format, no byte-order mark); tests derive and override what
// they need.
#pragma once

#include "model/TarvexSearchPrefs.h"

class TStubSearchPrefs : public TTarvexSearchPrefsDefaults {
 public:
  TVQEditDataFormat ReadFormatOf(std::u16string_view, std::u16string_view, bool&, bool&, bool&, bool&, bool&) override {
    return TVQEditDataFormat{};
  }
  bool WriteBOMOf(std::u16string_view, bool, bool) override { return false; }
};
