// Any bytes as an XLSX package or as one XML part. Input that starts with the ZIP signature is loaded as a
// package under lowered budgets; any other input goes through the tag tree builder as a part, consuming every
// other element, and every element's value readers run. The part is read a second time pulled in small pieces
// (their size from the first byte, the buffer growing as little as allowed): the elements ended, their texts
// and the failure must be those of the whole part, else the target aborts. The load must end normally or with an
// Exception, and every stored cell must give its display text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "WorkbookFuzz.h"
#include "converters/XLSReadWriteII4.h"
#include "converters/XLSReadXML4.h"
#include "converters/XLSXMLExcel4.h"

namespace {

class TFuzzTree : public TXLSReadExcelXMLStream {
 public:
  std::string Seen;  // the ended elements' names and texts

 protected:
  bool ElementEnd(TExXMLTag& Tag) override {
    Seen += Tag.Name() + '\x01' + Tag.Text() + '\x02';
    (void)Tag.AsString();
    (void)Tag.AsFloat();
    (void)Tag.ValDefInteger(XMLAttributeId("r"), 0);
    (void)Tag.GetAllText(XMLElementId("t"));
    return (++FCount & 1) != 0;
  }

 private:
  unsigned FCount = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!input.starts_with("PK")) {
    TFuzzTree tree, streamed;
    std::u16string error, streamedError;
    try {
      tree.ProcessDoc(input, "fuzz.xml");
    } catch (const Exception& e) {
      error = e.Message();
    }
    const size_t piece = input.empty() ? 1 : 1 + static_cast<uint8_t>(input[0]) % 13;
    size_t at = 0;
    try {
      streamed.ProcessStream(
          [&](std::string& Out) {
            if (at >= input.size()) return false;
            Out.append(input, at, piece);
            at += piece;
            return true;
          },
          "fuzz.xml", 1);
    } catch (const Exception& e) {
      streamedError = e.Message();
    }
    if (error != streamedError || tree.Seen != streamed.Seen) std::abort();
    return 0;
  }
  TXLSXBudget budget;
  budget.MaxPartBytes = 1 << 20;
  budget.MaxPackageBytes = 4 << 20;
  budget.MinPackageBytes = 1 << 20;
  TMemoryStream stream(input);
  TXLSReadWriteII4 book;
  try {
    book.LoadFromStreamXML(&stream, budget);
  } catch (const Exception&) {
    return 0;
  }
  VisitCellTexts(book);
  return 0;
}
