// Any bytes may be a colouring or navigation scheme file, and any text may be coloured or scanned with it. The
// first byte picks the kind; the scheme's lines run to the first NUL, the text follows it. Loading must end in a
// scheme or an exception of ours, and a loaded scheme must colour (with brackets) or scan the whole text without
// a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorParse.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

constexpr size_t kMaxSchemeBytes = 16 * 1024;
constexpr size_t kMaxTextBytes = 2 * 1024;

std::vector<std::u16string> LinesOf(std::u16string_view Text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start <= Text.size()) {
    size_t end = Text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = Text.size();
    std::u16string line(Text.substr(start, end - start));
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

void Coloring(const std::u16string& Scheme, const std::string& Text) {
  TCSCSParser parser;
  try {
    parser.LoadFromText(Scheme, u"fuzz.vqcscs");
  } catch (const Exception&) {
    return;
  }
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromBytes(Text);
  std::unique_ptr<TSyntaxData> data = parser.CreateData();
  parser.SetData(data.get(), buffer.get());
  data->BeginParse(0, buffer->Size, nullptr);
  int64_t from = 0, to = buffer->Size, changedFrom = 0, changedTo = 0;
  try {
    parser.Parse(from, to, 0, buffer->Size, true, false);
    data->EndParse(changedFrom, changedTo, from, to);
  } catch (const Exception&) {
    data->EndParse(changedFrom, changedTo, 0, 0);
  }
  parser.SetData(nullptr, nullptr);
}

void Navigation(const std::u16string& Scheme, const std::string& Text) {
  std::unique_ptr<TFileNavigatorParser> parser;
  try {
    parser = std::make_unique<TFileNavigatorParser>(LinesOf(Scheme), u"fuzz.vqfns");
    parser->Compile();
  } catch (const Exception&) {
    return;
  }
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromBytes(Text);
  TFileNavigatorParseRun run(*parser, *buffer, 2);
  run.MaxToggles = 256;
  if (!run.Run()) std::abort();  // nobody asked the scan to stop
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(Data + 1), Size - 1);
  const size_t nul = body.find('\0');
  const std::string_view scheme = body.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : body.substr(nul + 1);
  if (scheme.size() > kMaxSchemeBytes || text.size() > kMaxTextBytes) return 0;
  const std::u16string lines = plat::Utf8ToUtf16(scheme);
  if (Data[0] & 1)
    Navigation(lines, std::string(text));
  else
    Coloring(lines, std::string(text));
  return 0;
}
