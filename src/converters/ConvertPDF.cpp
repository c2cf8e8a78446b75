// PDF to text through poppler's C++ interface (see ConvertPDF.h).
#include "converters/ConvertPDF.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>

#include "platform/SafeFileWriter.h"
#include "platform/strings.h"

namespace {

// The library's own complaints about damaged files would go to standard error; the reply says enough.
void QuietLibrary(const std::string&, void*) {}

}  // namespace

TPDFResult convertPDF(const std::u16string& InputPath, const std::u16string& OutputPath) {
  poppler::set_debug_error_function(QuietLibrary, nullptr);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(plat::UnicodeToFileName(InputPath)));
  if (!doc) return TPDFResult::Failed;
  if (doc->is_locked()) return TPDFResult::Locked;
  std::string text;
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    if (i > 0) text += '\f';
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    size_t size = utf8.size();
    if (size > 0 && utf8[size - 1] == '\f') --size;  // the library ends a page with a form feed of its own
    text.append(utf8.data(), size);
  }
  try {
    plat::SafeFileWriter out(OutputPath);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    out.Commit();
  } catch (const EStreamError&) {
    return TPDFResult::Failed;
  }
  return TPDFResult::Converted;
}

void ConvertPDFRequest(TConverterSession& Session) {
  TPDFResult result;
  try {
    result = convertPDF(Session.Request().InputPath, Session.Request().OutputPath);
  } catch (...) {
    Session.SetCrashed();
    return;
  }
  switch (result) {
    case TPDFResult::Converted: Session.SendReply(kReplyOK); break;
    case TPDFResult::Locked: Session.SendReply(kReplyPassword); break;
    case TPDFResult::Failed: Session.SendReply(kReplyPDFError); break;
  }
}
