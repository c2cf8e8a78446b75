// Any bytes as an XLSX package or as one XML part. Input that starts with the ZIP signature is loaded as a
// package under lowered budgets; any other input goes through the tag tree builder as a part, consuming every
// other element, and every element's value readers run. The load must end normally or with an Exception, and
// every stored cell must give its display text.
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
 protected:
  bool ElementEnd(TExXMLTag& Tag) override {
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
    TFuzzTree tree;
    try {
      tree.ProcessDoc(input, "fuzz.xml");
    } catch (const Exception&) {
    }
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
