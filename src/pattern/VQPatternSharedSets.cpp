// The process-wide shared character sets, built once in a fixed order on first use.
//
// The first call builds them under the C++ static-initialisation guarantee, so two threads asking at once
// still see one set of objects; afterwards they are only read. They are never freed: tokens of patterns
// that live until the program ends point to them.
#include <array>
#include <cassert>

#include "pattern/VQPatternChar.h"

namespace {

constexpr uint32_t kSeparatorCategories = 0x1C00000;  // Zs, Zl, Zp

std::unique_ptr<TPatternChar> Chars(std::u16string_view sortedChars) {
  return TPatternChar::CreateFromChars(sortedChars);
}

std::unique_ptr<TPatternChar> Join(std::initializer_list<const TPatternChar*> parts) {
  auto set = std::make_unique<TPatternChar>();
  for (const TPatternChar* p : parts) set = set->Union(*p);
  return set;
}

std::array<TPatternChar*, kSharedCharSetCount> BuildSharedSets() {
  using R = std::unique_ptr<TPatternChar>;
  R digits = TPatternChar::CreateRange(u'0', u'9');
  R upper = TPatternChar::CreateRange(u'A', u'Z');
  R lower = TPatternChar::CreateRange(u'a', u'z');
  R letters = Join({upper.get(), lower.get()});
  R lettersDigits = Join({letters.get(), digits.get()});
  R asciiWord = Join({lettersDigits.get(), TPatternChar::Create(u'_').get()});
  R spaceControls = Chars(u"\t\n\v\f\r ");
  R controls = TPatternChar::CreateRange(0, 31);
  controls->Include(127);

  std::array<R, kSharedCharSetCount> sets = {
      digits->Clone(),
      Chars(u"+-0123456789"),
      Chars(u"0123456789ABCDEF"),
      Chars(u"0123456789abcdef"),
      Chars(u"0123456789ABCDEFabcdef"),
      upper->Clone(),
      lower->Clone(),
      letters->Clone(),
      Join({lower.get(), digits.get()}),
      Join({upper.get(), digits.get()}),
      lettersDigits->Clone(),
      asciiWord->Clone(),
      Chars(u"\n\v\f\r"),
      spaceControls->Clone(),
      Join({TPatternChar::CreateCategories(kSeparatorCategories).get(), spaceControls.get()}),
      TPatternChar::CreateRange(0, 127),
      Chars(u"\t "),
      std::move(controls),
      TPatternChar::CreateRange(33, 126),
      TPatternChar::CreateRange(32, 126),
      Join({TPatternChar::CreateRange(33, 47).get(), TPatternChar::CreateRange(58, 64).get(),
            TPatternChar::CreateRange(91, 96).get(), TPatternChar::CreateRange(123, 126).get()}),
      Join({letters.get(), Chars(u":_").get()}),
      Join({asciiWord.get(), Chars(u"-.:").get()}),
  };
  std::array<TPatternChar*, kSharedCharSetCount> out{};
  for (int i = 0; i < kSharedCharSetCount; ++i) {
    sets[i]->Shared = true;
    out[i] = sets[i].release();
  }
  return out;
}

}  // namespace

TPatternChar* SharedCharSet(TSharedCharSet which) {
  static const std::array<TPatternChar*, kSharedCharSetCount> sets = BuildSharedSets();
  assert(which < TSharedCharSet::Count);
  return sets[static_cast<int>(which)];
}
