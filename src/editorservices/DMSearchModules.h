// The program's three search modules and how forms find them by name.
//
// "DMSearch" has no editor and shows no flashes; "DMSearchEditor" serves the editor panel and "DMSearchResults"
// the results panel, both flashing image 7 when nothing was found and image 82 when a search wrapped. They live
// from start-up to the end of the program. Names are compared without regard to letter case.
#pragma once

#include <QObject>
#include <string_view>

#include "editorservices/DMSearch.h"

namespace edsvc {

class TDMSearchEditor : public TDMSearch {
 public:
  explicit TDMSearchEditor(QObject* Parent = nullptr);
};

class TDMSearchResults : public TDMSearch {
 public:
  explicit TDMSearchResults(QObject* Parent = nullptr);
};

inline constexpr int kNotFoundImage = 7;
inline constexpr int kWrappedImage = 82;

// Creates the three modules under their names ("DMSearch", "DMSearchResults", "DMSearchEditor"), owned by
// Parent, and makes them the ones FindSearchModule answers with.
void CreateSearchModules(QObject* Parent);
// The module of that name, or null for any other name (or before CreateSearchModules, or after Parent went).
TDMSearch* FindSearchModule(std::u16string_view Name);

}  // namespace edsvc
