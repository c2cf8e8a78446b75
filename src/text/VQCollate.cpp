// The one process-wide ICU collator behind LocaleCompareText.
#include "text/VQCollate.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>

#include "platform/locale.h"
#include "text/VQStringTools.h"

namespace {

struct TCollators {
  std::string Name;
  std::unique_ptr<icu::Collator> Sensitive, Insensitive;
};

// "de_DE.UTF-8@euro" gives "de_DE"; "C" and "POSIX" give "" (the root order).
std::string IcuLocaleName(std::string Name) {
  const size_t Cut = Name.find_first_of(".@");
  if (Cut != std::string::npos) Name.resize(Cut);
  if (Name == "C" || Name == "POSIX") Name.clear();
  return Name;
}

std::unique_ptr<icu::Collator> MakeCollator(const icu::Locale& Locale, icu::Collator::ECollationStrength Strength) {
  UErrorCode Status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> C(icu::Collator::createInstance(Locale, Status));
  if (U_FAILURE(Status) || !C) return nullptr;
  C->setStrength(Strength);
  return C;
}

const TCollators& Collators() {
  static const TCollators Instance = [] {
    TCollators C;
    C.Name = IcuLocaleName(plat::CurrentCtypeLocaleName());
    const icu::Locale Locale = C.Name.empty() ? icu::Locale::getRoot() : icu::Locale(C.Name.c_str());
    C.Sensitive = MakeCollator(Locale, icu::Collator::TERTIARY);
    C.Insensitive = MakeCollator(Locale, icu::Collator::SECONDARY);
    return C;
  }();
  return Instance;
}

int CodeUnitCompare(std::u16string_view A, std::u16string_view B, bool CaseSensitive) {
  if (!CaseSensitive) return UnicodeCompareText(A, B);
  const int R = A.compare(B);
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

}  // namespace

int LocaleCompareText(std::u16string_view A, std::u16string_view B, bool CaseSensitive) {
  if (A == B) return 0;
  const icu::Collator* C = CaseSensitive ? Collators().Sensitive.get() : Collators().Insensitive.get();
  if (!C) return CodeUnitCompare(A, B, CaseSensitive);
  UErrorCode Status = U_ZERO_ERROR;
  const UCollationResult R =
      C->compare(A.data(), static_cast<int32_t>(A.size()), B.data(), static_cast<int32_t>(B.size()), Status);
  if (U_FAILURE(Status)) return CodeUnitCompare(A, B, CaseSensitive);
  return R == UCOL_LESS ? -1 : (R == UCOL_GREATER ? 1 : 0);
}

std::string LocaleCollatorName() { return Collators().Name; }
