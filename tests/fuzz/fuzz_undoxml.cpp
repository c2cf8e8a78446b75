// Any bytes may stand in an undo history, a sequence or a library document, or in the older binary form of
// actions and file selections. Reading must end in a history or sequence,
// or in an exception of ours (never a crash or a hang); what was read must survive its titles and descriptions and
// being written again.
#include <cstdint>
#include <string>

#include "model/TarvexDescriptions.h"
#include "model/TarvexLibrary.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexUndo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string bytes(reinterpret_cast<const char*>(Data), Size);
  if (bytes.starts_with("Tarvex\x1A")) {
    std::unique_ptr<TTarvexFileSelection> selection;
    std::unique_ptr<TTarvexAction> action;
    std::unique_ptr<TTarvexSequence> sequence;
    for (int kind = 0; kind < 3; ++kind) {
      TMemoryStream stream(bytes);
      try {
        if (kind == 0) LoadActionFile(u"fuzz.tva", &stream, selection, action);
        if (kind == 1) LoadFileSelectionFile(u"fuzz.tvf", &stream, selection);
        if (kind == 2) LoadSequenceFile(u"fuzz.tvsa", &stream, sequence, false);
      } catch (const Exception&) {
      }
    }
    if (action) GetDescription(*action);
    return 0;
  }
  try {
    TMemoryStream stream(bytes);
    TTarvexXMLReader reader(stream);
    reader.MaxDepth = 64;
    reader.MaxSkipDepth = 64;
    ReadXMLFileStart(reader, u"fuzz.tvu");
    TMemoryStream out;
    if (reader.Name == u"sequencefile") {
      auto sequence = TTarvexSequence::CreateFromXML(reader, Size % 2 == 0);
      sequence->GetTitle();
      sequence->GetDescription();
      sequence->Clone()->SaveToStream(out, true);
      try {
        sequence->Validate();
      } catch (const Exception&) {
      }
    } else if (reader.Name == u"libraryfile") {
      auto library = TTarvexLibrary::CreateFromXML(reader);
      for (const auto& item : library->Items) item->GetDescription();
      library->SaveToStream(out);
    } else {
      stream.Seek(0, TSeekOrigin::soBeginning);
      auto undo = TTarvexUndo::CreateFromStream(u"fuzz.tvu", stream);
      for (const auto& action : undo->Actions) {
        action->GetTitle();
        action->GetDescription();
      }
      undo->SaveToStream(out);
    }
  } catch (const Exception&) {
    // a refused document is ordinary input
  }
  return 0;
}
