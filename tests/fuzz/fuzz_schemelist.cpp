// Any bytes may come back from the scheme server as a list. Parsing must end in a list or a message (never a
// crash or a read past the lines received), every listed record must name a bare scheme file of the kind, and
// every record must be selectable.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editorfeatures/SchemeDownload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > 256 * 1024) return 0;
  const TSchemeKind kind = Data[0] & 1 ? TSchemeKind::Navigation : TSchemeKind::Coloring;
  const std::string_view body(reinterpret_cast<const char*>(Data + 1), Size - 1);
  TSchemeListAccess access;
  // Every other name counts as installed, so both statuses and both selection forms are reached.
  access.IndexOfFile = [](const std::u16string& Name) { return Name.size() % 2 ? 0 : -1; };
  access.IsUserScheme = [](int32_t) { return true; };
  access.Rescan = [] {};
  access.UserFolder = [] { return std::u16string(u"/nonexistent-scheme-folder/"); };
  TSchemeDownload download(kind, access, "http://127.0.0.1:9/", [](const std::string&) {
    return TSchemeFetchResult{false, {}, u"no network here"};
  });
  download.Show();
  const TSchemeOutcome outcome = download.ParseList(body);
  const auto& records = download.Records();
  if (!records.empty() && !outcome.Message.empty()) std::abort();
  for (size_t i = 0; i < records.size(); ++i) {
    if (!IsSafeSchemeFileName(records[i].FileName, kind)) std::abort();
    const TSchemeSelection s = download.Select(static_cast<int32_t>(i));
    if (s.Install == s.Update) std::abort();  // an item is either installed or not
    TSchemeDownload::StatusText(download.Status(static_cast<int32_t>(i)));
  }
  if (records.size() > body.size()) std::abort();
  return 0;
}
