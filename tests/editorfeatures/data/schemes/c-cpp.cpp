#include <string>
/* A block comment
   over two lines */
// Converts the text of a file
#define MAX_COUNT 16
static const char kSeparator = ',';
std::u16string ConvertedTo(const uint8_t* Data, size_t Size) {
  double ratio = 0.75;
  unsigned mask = 0xFFu;
  if (Size > MAX_COUNT && ratio < 1.0) return u"too long";
  return std::u16string(Data, Data + Size);
}
