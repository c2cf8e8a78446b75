// An ordered list of strings with an object reference per entry, as the workbook readers keep sheet names
// and the runs of a rich text. The list never owns the objects it refers to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converters/XLSUtils4.h"

class TXLSUnicodeStringList {
 public:
  // Appends (S, no object) / (S, Obj); returns the new entry's index.
  int Add(std::u16string_view S);
  int AddObject(std::u16string_view S, void* Obj);
  int Count() const { return static_cast<int>(FStrings.size()); }
  // Index outside the list: EXLSListError "List index out of bounds (N)".
  const std::u16string& Get(int Index) const;
  void* GetObject(int Index) const;
  // Index < 0 or > Count: "Index out of range"; Index = Count appends; else the text changes, the object stays.
  void Put(int Index, std::u16string_view S);
  // Index outside the list: "Index out of range".
  void Delete(int Index);
  void Clear() { FStrings.clear(); }
  // All texts joined in order with nothing between them.
  std::u16string GetStr() const;

 private:
  struct TWSRec {
    std::u16string WS;
    void* Obj = nullptr;
  };
  void CheckIndex(int Index) const;
  std::vector<TWSRec> FStrings;
};
