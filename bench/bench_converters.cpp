// Speed of the converter path. A converter is started once per worker and kind, so what counts afterwards is a
// request's round trip: 1,000 requests to one tvpeer converter that answers at once ("OK" without work, and a
// text file written per request as a real converter does). Then a generated 200-page PDF: poppler in this
// process, the same through Tarvex4PDF behind the client, and pdftotext as the reference.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../tests/converters/PdfFixture.h"
#include "convert/TarvexConvertPipeCommon.h"
#include "convert/TarvexConverterPipe.h"
#include "converters/ConvertPDF.h"
#include "platform/strings.h"
#include "text/AppLocation.h"

namespace bench_converters {

namespace fs = std::filesystem;

// A folder with Tarvex4PDF linked to tvpeer (beside this benchmark), removed at the end.
struct TPeerFolder {
  fs::path Path = fs::temp_directory_path() / ("tarvex-bench-conv." + std::to_string(::getpid()));
  TPeerFolder() {
    fs::create_directories(Path);
    fs::create_symlink(fs::path(plat::UnicodeToFileName(AppFolder)) / "tvpeer", Path / "Tarvex4PDF");
  }
  ~TPeerFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

void RoundTrips(benchmark::State& state, const char* mode, const char* arg) {
  TPeerFolder folder;
  ::setenv("TVPEER_CONVERTER", mode, 1);
  ::setenv("TVPEER_CONVERTER_ARG", arg, 1);
  TTarvexConverterPipe pipe(kConverterKindPDF);
  pipe.ProgramFolder = plat::FileNameToUnicode(folder.Path.string());
  const std::u16string in = plat::FileNameToUnicode((folder.Path / "in.pdf").string());
  const std::u16string out = plat::FileNameToUnicode((folder.Path / "out.txt").string());
  pipe.Convert(in, out, u"");  // the start is paid once, outside the measure
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) pipe.Convert(in, out, u"");
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_ConverterRoundTrips_Reply(benchmark::State& state) { RoundTrips(state, "reply", "OK"); }
void BM_ConverterRoundTrips_WritingText(benchmark::State& state) { RoundTrips(state, "good", ""); }
BENCHMARK(BM_ConverterRoundTrips_Reply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConverterRoundTrips_WritingText)->Unit(benchmark::kMillisecond);

// A 200-page PDF of 40 lines each, written once.
const fs::path& BigPdf() {
  static const fs::path path = [] {
    std::vector<pdffixture::TPage> pages(200);
    for (size_t p = 0; p < pages.size(); ++p)
      for (int l = 0; l < 40; ++l)
        pages[p].push_back(u"Page " + plat::AsciiToUtf16(std::to_string(p + 1)) + u" line " +
                           plat::AsciiToUtf16(std::to_string(l + 1)) +
                           u": the quick brown fox jumps over the lazy dog; Ελληνικά, Русский, 日本語.");
    fs::path f = fs::temp_directory_path() / ("tarvex-bench-200." + std::to_string(::getpid()) + ".pdf");
    std::ofstream(f, std::ios::binary) << pdffixture::MakePdf(pages);
    return f;
  }();
  return path;
}

void BM_Pdf200Pages_InProcess(benchmark::State& state) {
  const std::u16string out = plat::FileNameToUnicode(BigPdf().string() + ".txt");
  for (auto _ : state)
    if (convertPDF(plat::FileNameToUnicode(BigPdf().string()), out) != TPDFResult::Converted)
      state.SkipWithError("conversion failed");
}
BENCHMARK(BM_Pdf200Pages_InProcess)->Unit(benchmark::kMillisecond);

void BM_Pdf200Pages_Tarvex4PDF(benchmark::State& state) {
  TTarvexConverterPipe pipe(kConverterKindPDF);
  const std::u16string in = plat::FileNameToUnicode(BigPdf().string());
  const std::u16string out = plat::FileNameToUnicode(BigPdf().string() + ".txt");
  pipe.Convert(in, out, u"");
  for (auto _ : state) pipe.Convert(in, out, u"");
}
BENCHMARK(BM_Pdf200Pages_Tarvex4PDF)->Unit(benchmark::kMillisecond);

void BM_Pdf200Pages_Pdftotext(benchmark::State& state) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftotext is not installed");
    return;
  }
  const std::string command = "pdftotext -enc UTF-8 '" + BigPdf().string() + "' '" + BigPdf().string() + ".ref'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("pdftotext failed");
}
BENCHMARK(BM_Pdf200Pages_Pdftotext)->Unit(benchmark::kMillisecond);

}  // namespace bench_converters
