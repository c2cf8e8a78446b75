// The workbook: its parts, Clear and Abort, and the load of a binary workbook around the record reader.
#include "converters/XLSReadWriteII4.h"

#include "converters/XLSReadII4.h"
#include "converters/XLSReadXML4.h"

// Manages the workbook's state and both ways of filling it. A load empties the model down to no
// sheets, puts in the formats its file kind starts from and hands a reader to RunLoad. RunLoad
// finishes the formats and sheets after success, and puts back one empty sheet if the reader made
// none. FSheets is built last, on top of the strings, formats and limits, which must exist before
// it.
TXLSReadWriteII4::TXLSReadWriteII4() : FLimits(TXLSLimits::ForVersion(xvExcel97)), FSheets(FSST, FFormats, FLimits) {
  FSheets.Add();
  SetVersion(xvExcel97);
}

TXLSReadWriteII4::~TXLSReadWriteII4() { FSheets.ClearAll(); }

void TXLSReadWriteII4::SetVersion(TExcelVersion Value) {
  FVersion = Value;
  FRecordBufferSize = Value >= xvExcel97 ? kXLSRecordBufferSize8 : kXLSRecordBufferSizeOld;
  FLimits = TXLSLimits::ForVersion(Value);
}

void TXLSReadWriteII4::Clear() {
  FSheets.Clear();
  FFormats.Clear();
  FFormats.SetDefault();
  FFontCount = 0;
  FAborted = false;
  FOrigVersion = xvNone;
}

void TXLSReadWriteII4::Abort() {
  Clear();
  FAborted = true;
}

void TXLSReadWriteII4::LoadFromStream(TStream* Stream) {
  Clear();
  FSheets.ClearAll();
  FFontCount = 0;
  FFormats.Clear();
  FFormats.NumberFormats().SetDefault();
  RunLoad([&] {
    TXLSReadII reader(*this);
    reader.LoadFromStream(Stream);
  });
}

void TXLSReadWriteII4::RunLoad(const std::function<void()>& Reader) {
  try {
    Reader();
  } catch (...) {
    if (FSheets.Count() == 0) FSheets.Clear();
    throw;
  }
  if (FSheets.Count() == 0) FSheets.Clear();
  FFormats.UpdateDeleteIndex();
  for (int i = 0; i < FSheets.Count(); ++i) FSheets[i]->AfterFileRead(FVersion);
}

void TXLSReadWriteII4::LoadFromStreamXML(TStream* Stream) { LoadFromStreamXML(Stream, TXLSXBudget{}); }

void TXLSReadWriteII4::LoadFromStreamXML(TStream* Stream, const TXLSXBudget& Budget) {
  Clear();
  SetVersion(xvExcel2007);
  // Removes the sheet Clear left behind: the reader pairs its sheet entry i with Sheets()[i], so
  // the list must start empty.
  FSheets.ClearAll();
  FFontCount = 0;
  FFormats.Clear();
  FFormats.SetDefaultXc2007();
  std::string zip;
  const int64_t left = Stream->Size() - Stream->Position();
  if (left > Budget.MaxPackageBytes) throw EXLSError(std::u16string(kMsgXLSXDamaged) + u"too large");
  zip.resize(static_cast<size_t>(std::max<int64_t>(left, 0)));
  // Trims the buffer to the bytes Read delivered, so a short read passes no zero padding on to the
  // ZIP reader.
  zip.resize(static_cast<size_t>(Stream->Read(zip.data(), static_cast<int64_t>(zip.size()))));
  RunLoad([&] {
    TXLSRead2007XML reader(*this, Budget);
    reader.LoadFromStream(zip);
  });
}

void TXLSReadWriteII4::Read() {
  LoadFromStream(nullptr);
  FOrigVersion = FVersion;
}
