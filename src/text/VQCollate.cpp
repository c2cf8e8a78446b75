// The one process-wide ICU collator behind LocaleCompareText.
#include "text/VQCollate.h"

#include "platform/icu.h"
#include "platform/locale.h"
#include "text/VQStringTools.h"

namespace {

// Made once and never closed: any thread may still compare while the process ends.
struct TCollators {
  std::string Name;
  // Null when ICU is not available; both collators are then null too.
  const plat::TIcuApi* Icu = nullptr;
  UCollator* Sensitive = nullptr;
  UCollator* Insensitive = nullptr;
};

// "de_DE.UTF-8@euro" gives "de_DE"; "C" and "POSIX" give "" (the root order).
std::string IcuLocaleName(std::string Name) {
  const size_t Cut = Name.find_first_of(".@");
  if (Cut != std::string::npos) Name.resize(Cut);
  // Compared after the cut, so "C.UTF-8" counts as "C".
  if (Name == "C" || Name == "POSIX") Name.clear();
  return Name;
}

UCollator* MakeCollator(const plat::TIcuApi& Icu, const std::string& Locale, UCollationStrength Strength) {
  UErrorCode Status = U_ZERO_ERROR;
  UCollator* C = Icu.CollatorOpen(Locale.c_str(), &Status);
  // Only real errors count: ICU also reports warnings, for example when it falls back to a parent
  // locale, and those collators are used.
  if (U_FAILURE(Status) || C == nullptr) {
    if (C != nullptr) Icu.CollatorClose(C);
    return nullptr;
  }
  Icu.CollatorSetStrength(C, Strength);
  return C;
}

const TCollators& Collators() {
  // The first call settles the locale for the whole process; C++ makes other threads wait until
  // the initialisation is done.
  static const TCollators Instance = [] {
    TCollators C;
    C.Name = IcuLocaleName(plat::CurrentCtypeLocaleName());
    C.Icu = plat::Icu();
    if (C.Icu == nullptr) return C;
    const std::string Locale = C.Name.empty() ? std::string("root") : C.Name;
    C.Sensitive = MakeCollator(*C.Icu, Locale, UCOL_TERTIARY);
    // Secondary strength ignores case but not accents: "a" equals "A" but differs from "á".
    // Tertiary strength tells all three apart.
    C.Insensitive = MakeCollator(*C.Icu, Locale, UCOL_SECONDARY);
    return C;
  }();
  return Instance;
}

// Fallback without a collator. compare promises only a sign, so the result is reduced to -1, 0 or
// 1.
int CodeUnitCompare(std::u16string_view A, std::u16string_view B, bool CaseSensitive) {
  if (!CaseSensitive) return UnicodeCompareText(A, B);
  const int R = A.compare(B);
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

}  // namespace

int LocaleCompareText(std::u16string_view A, std::u16string_view B, bool CaseSensitive) {
  // Identical texts need no collator. The reverse does not hold: 0 may also come from texts that
  // differ, such as "a" and "A" without case.
  if (A == B) return 0;
  const TCollators& All = Collators();
  UCollator* C = CaseSensitive ? All.Sensitive : All.Insensitive;
  if (!C) return CodeUnitCompare(A, B, CaseSensitive);
  const UCollationResult R =
      All.Icu->CollatorCompare(C, A.data(), static_cast<int32_t>(A.size()), B.data(), static_cast<int32_t>(B.size()));
  return R == UCOL_LESS ? -1 : (R == UCOL_GREATER ? 1 : 0);
}

std::string LocaleCollatorName() { return Collators().Name; }
