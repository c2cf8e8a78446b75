// Any bytes may stand in a stored XML document. Reading must end in a value or in EVQXMLReader (never a
// crash, another exception, a hang or a position outside the data), whatever the encoding the bytes or the
// declaration select. The budgets are lowered so that small inputs reach every limit.
//
// The walk drives the reader as the element readers of the stored files do: the first letter of each
// element's name picks the operation (skip, text element, loose text, hexadecimal or data element, or
// descend with typed views of every attribute), so the fuzzer steers through all of them by choosing names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/stream.h"
#include "textbuffer/VQXMLread.h"

namespace {

// Larger documents only repeat what small ones reach under the lowered budgets.
constexpr size_t kMaxInputBytes = 4096;

void CheckPosition(const TVQXMLReader& R) {
  if (R.Position.Offset < 0 || R.Position.Offset > R.Source->Size) std::abort();
}

void ReadAttributes(TVQXMLReader& R) {
  std::u16string token;
  while (R.ReadAttribute()) {
    R.ValueAsToken(token);
    try {
      switch (R.Name.empty() ? 0 : R.Name[0] % 4) {
        case 0: R.ValueAsBoolean(); break;
        case 1: TVQXMLReader::XMLToDateTime(token); break;
        case 2: TVQXMLReader::XMLToDate(token); break;
        default: DataFormatFromXMLValue(token); break;
      }
    } catch (const EVQXMLReader&) {
      // a value of the wrong type is ordinary input
    }
    CheckPosition(R);
  }
}

void Walk(TVQXMLReader& R) {
  std::u16string text;
  std::string bytes;
  int depth = 0;
  if (!R.ReadTag()) return;
  for (;;) {
    CheckPosition(R);
    // A start tag has just been read.
    switch (R.Name[0] % 8) {
      case 0: R.SkipElement(); break;
      case 1: R.ReadTextElement({}, text); break;
      case 2: R.ReadTextElementLoose(text); break;
      case 3: R.ReadHexElement({}, bytes); break;
      case 4: R.ReadDataElement(); break;
      default:
        ReadAttributes(R);
        if (R.HasContent) {
          ++depth;
          if (R.Name[0] % 2)
            R.ReadText(text);
          else
            R.SkipText();
        }
        break;
    }
    CheckPosition(R);
    // Then end tags until the next start tag; text between children is skipped.
    for (;;) {
      if (depth > 0) R.SkipText();
      if (R.ReadTag()) break;
      if (depth == 0) return;
      --depth;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TVQXMLReader reader(stream, size > 0 && (data[0] & 1));
  reader.MaxNameLength = 40;
  reader.MaxValueLength = 200;
  reader.MaxSkipDepth = 16;
  try {
    if (!reader.HasHeader()) {
      reader.Position = PosVQEdit{};
      reader.Source->InitPos(reader.Position);
    }
    CheckPosition(reader);
    Walk(reader);
  } catch (const EVQXMLReader&) {
    // the document is damaged: the reader says so
  }
  CheckPosition(reader);

  // The declaration test that other subsystems run to choose a file's encoding.
  TMemoryStream again(std::string(reinterpret_cast<const char*>(data), size));
  TVQXMLReader detector(again, false);
  try {
    DetectXMLDeclaration(*detector.Source, detector.Position, true);
  } catch (const EVQXMLReader&) {
  }
  CheckPosition(detector);
  return 0;
}
