// Shared pieces of the text editor's benchmarks: the offscreen application, a large text of random words written
// once to a folder of its own under the temporary folder (removed at exit), and a window over the text editor.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "platform/strings.h"

// The QApplication of a benchmark program, on the offscreen platform, made on first use.
inline void EnsureOffscreenApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
}

// A member that makes the application before the members after it (widgets need it).
struct TOffscreenApp {
  TOffscreenApp() { EnsureOffscreenApp(); }
};

// Bytes of lines of words (2 to 9 letters): 4 to 15 words a line, or LongWords on one line in eight at random;
// with Tabs one word gap in 16 is a tab. The same arguments give the same text.
class TBenchWordsFile {
 public:
  TBenchWordsFile(const std::string& Tag, int64_t Bytes, int LongWords, bool Tabs, uint32_t Seed) {
    folder_ = std::filesystem::temp_directory_path() / ("tarvex-bench-" + Tag + "." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "big.txt";
    std::ofstream out(path_, std::ios::binary);
    std::mt19937 rng(Seed);
    std::string block;
    int64_t written = 0;
    while (written < Bytes) {
      block.clear();
      while (block.size() < (1u << 20)) {
        const int words = rng() % 8 == 0 ? LongWords : 4 + static_cast<int>(rng() % 12);
        for (int w = 0; w < words; ++w) {
          if (w > 0) block += Tabs && rng() % 16 == 0 ? '\t' : ' ';
          block.append(2 + rng() % 8, static_cast<char>('a' + rng() % 26));
        }
        block += '\n';
      }
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size()), Bytes - written);
      out.write(block.data(), n);
      written += n;
    }
  }
  ~TBenchWordsFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TBenchWordsFile(const TBenchWordsFile&) = delete;
  TBenchWordsFile& operator=(const TBenchWordsFile&) = delete;
  std::u16string Name() const { return plat::FileNameToUnicode(path_.string()); }

 private:
  std::filesystem::path folder_, path_;
};

// A window of Width x Height pixels over a text editor; its native window exists, it is not shown.
class TBenchTextView : public TVQEditorView {
 public:
  TBenchTextView(int Width, int Height) {
    resize(Width, Height);
    UpdateTextRect();
    (void)winId();
    InitEditor();
  }
  ~TBenchTextView() override { DestroyEditor(); }
  TVQEditorText& Ed() { return *static_cast<TVQEditorText*>(Editor); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorText(this); }
  void DestroyEditor() override {
    delete Editor;
    Editor = nullptr;
  }
};
