// A one-line input box for the colouring tests: a string buffer, a parser and its data, coloured the way the editor
// does it (BeginParse, Parse, EndParse), with edits folded into the data's pending edit, and the spans of text each
// colour covers. Clicks record the selection they ask for.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editorfeatures/SyntaxInputParsers.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace inputbox {

inline std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

struct TSpan {
  std::u16string Text;
  int32_t Color;
  friend bool operator==(const TSpan&, const TSpan&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const TSpan& s) {
  return os << '"' << Narrow(s.Text) << "\":" << s.Color;
}

// The selection the last click asked for (in characters), -1 when none.
struct TSelection {
  static inline int64_t Start = -1;
  static inline int64_t Stop = -1;
  static void Record(TVQLinearEditor*, int64_t A, int64_t B) {
    Start = A / 2;
    Stop = B / 2;
  }
  TSelection() {
    Start = Stop = -1;
    SetSyntaxSelectHandler(&Record);
  }
  ~TSelection() { SetSyntaxSelectHandler(nullptr); }
};

template <class Parser>
struct TBox {
  TVQEditorDataUnicodeString Text;
  Parser P;
  std::unique_ptr<TSyntaxData> Data;

  TBox() {
    Data = P.CreateData();
    P.SetData(Data.get(), &Text);
  }
  void Colour() {
    Data->BeginParse(0, Text.Size, nullptr);
    int64_t from = 0, to = Text.Size;
    P.Parse(from, to, 0, Text.Size, false, false);
    int64_t a = 0, b = 0;
    Data->EndParse(a, b, from, to);
  }
  TBox& Set(std::u16string S) {
    Text.SetText(std::move(S));
    Data->Clear(-1);
    Colour();
    return *this;
  }
  // Types S at character Pos and colours again.
  void Insert(int64_t Pos, std::u16string_view S) {
    PosVQEdit p;
    p.Offset = Pos * 2;
    Text.InsertText(p, S);
    Data->Inserted(Pos * 2, static_cast<int64_t>(S.size()) * 2, Text.Size);
    Colour();
  }
  // Deletes Count characters at Pos and colours again.
  void Delete(int64_t Pos, int64_t Count) {
    PosVQEdit p;
    p.Offset = Pos * 2;
    Text.DeleteRange(p, (Pos + Count) * 2);
    Data->Deleted(Pos * 2, Count * 2, Text.Size);
    Colour();
  }
  // Every run as the text it covers and its colour.
  std::vector<TSpan> Spans() const {
    std::vector<TSpan> spans;
    for (int32_t i = 0; i < Data->RunCount(); ++i) {
      const TSyntax r = Data->GetRun(i);
      const int64_t end = i + 1 < Data->RunCount() ? Data->GetRun(i + 1).Start : Text.Size;
      if (end <= r.Start) continue;
      spans.push_back({Text.Text().substr(r.Start / 2, (end - r.Start) / 2), r.Color});
    }
    return spans;
  }
  bool Click(int64_t Pos) { return P.DoAction(nullptr, Pos * 2); }
};

}  // namespace inputbox
