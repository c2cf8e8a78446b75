// The hex control's models and the file control's switch between text and bytes (see VQEditControl.h).
#include <algorithm>

#include "editorservices/VQEditControl.h"
#include "editorviews/VQEditHexSyntax.h"
#include "editorviews/VQEditorSyntax.h"
#include "textbuffer/VQEditDataSignatures.h"

// ---- The hex control ----

TVQEditorHex* TVQHexEditorControl::CreateHexEditor() {
  if (useSyntaxHex_) return new TVQEditorHexSyntax(this);
  return new TVQEditorHex(this);
}

TVQEditorText* TVQHexEditorControl::CreateTextEditor() { return new TVQEditorSyntax(this); }

TSyntaxParser* TVQHexEditorControl::GetSyntaxParser() const {
  if (auto* h = dynamic_cast<TVQEditorHexSyntax*>(Editor)) return h->GetSyntaxParser();
  return TVQCustomEditorControl::GetSyntaxParser();
}

void TVQHexEditorControl::SetSyntaxParser(TSyntaxParser* Parser) {
  auto* h = dynamic_cast<TVQEditorHexSyntax*>(Editor);
  if (h == nullptr) {
    TVQCustomEditorControl::SetSyntaxParser(Parser);
    return;
  }
  TVQCustomEditorControl::SetSyntaxParser(Parser);  // stores it (the hex model is no text model)
  h->SetSyntaxParser(Parser);
  update();
}

// ---- The switch ----

namespace {

// The caret at Distance from the end of Editor's buffer (Distance <= 0), on a character boundary.
void PlaceCaretFromEnd(TVQLinearEditor& Editor, int64_t Distance) {
  const int64_t size = Editor.Data != nullptr ? Editor.Data->Size : 0;
  const int64_t at = std::clamp<int64_t>(size + Distance, 0, size);
  Editor.SetCaretOffset(Editor.AlignOffset(false, at));
}

// The bytes of Data end inside a character of Format (after the signature the switch would strip): a format of
// fixed-width characters would then cut the partial character off.
bool EndsInsideChar(const TVQEditorData& Data, TVQEditDataFormat Format) {
  ByteString head;
  Data.GetBytesBetween(head, 0, std::min<int64_t>(Data.Size, kMaxSignatureLength));
  TVQEditDataFormat format = Format;
  const int32_t signature =
      DetectSignature(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()), format);
  const int width = format == dfUtf16LE || format == dfUtf16BE ? 2 : format == dfUtf32LE || format == dfUtf32BE ? 4 : 1;
  return (Data.Size - signature) % width != 0;
}

}  // namespace

void TVQFileEditorControl::SetHexEditor(bool Value) {
  if (Editor == nullptr || Value == HexShown()) return;
  TVQLinearEditor* old = LinearEditor();
  TVQEditorData* data = GetData();
  const int64_t distance = old->GetCaretOffset() - (data != nullptr ? data->Size : 0);
  TUndoBase* undo = nullptr;
  if (Value) {
    if (data != nullptr && data->DataFormat != dfBytes) textFormat_ = data->DataFormat;
    TVQEditorHex* hex = CreateHexEditor();
    undo = ReplaceEditor(hex, dfBytes, TTextSwitch::Strip, [this](TVQLinearEditor& E) {
      auto& h = static_cast<TVQEditorHex&>(E);
      h.FixedBytesPerRow = hexBytesPerRow_;
      if (auto* coloured = dynamic_cast<TVQEditorHexSyntax*>(&h); coloured != nullptr && parser_ != nullptr)
        coloured->SetSyntaxParser(parser_);
    });
  } else {
    // Without a remembered format: the ANSI code page's, unless a signature or the content says otherwise. Bytes
    // that no longer fill whole characters of the remembered format are shown in the ANSI code page rather than
    // cut.
    const bool remembered = textFormat_ != dfBytes;
    const bool fits = !remembered || data == nullptr || !EndsInsideChar(*data, textFormat_);
    TVQEditorText* text = CreateTextEditor();
    const TTextSwitch how = !remembered ? TTextSwitch::StripOrDetect
                            : fits      ? TTextSwitch::Strip
                                        : TTextSwitch::AsTheyAre;
    undo = ReplaceEditor(text, remembered && fits ? textFormat_ : AnsiDataFormat, how,
                         [this](TVQLinearEditor& E) { ApplyTextSettings(static_cast<TVQEditorText&>(E)); });
  }
  update();
  TVQLinearEditor* e = LinearEditor();
  PlaceCaretFromEnd(*e, distance);
  e->UndoManager = undo;
  if (HandleAllocated() && e->Data != nullptr) e->EnsureCaretVisible(avMain);
  PostUpdateScrollBars();
}

void TVQFileEditorControl::SetUseSyntaxHex(bool Value) {
  if (Value == useSyntaxHex_) return;
  useSyntaxHex_ = Value;
  auto* old = dynamic_cast<TVQEditorHex*>(Editor);
  if (old == nullptr) return;
  const auto caret = old->GetCaret().Clone();
  const auto selection = old->GetSelection().Clone();
  TUndoBase* undo = ReplaceEditor(CreateHexEditor(), dfBytes, TTextSwitch::Strip, [this](TVQLinearEditor& E) {
    auto& h = static_cast<TVQEditorHex&>(E);
    h.FixedBytesPerRow = hexBytesPerRow_;
    if (auto* coloured = dynamic_cast<TVQEditorHexSyntax*>(&h); coloured != nullptr && parser_ != nullptr)
      coloured->SetSyntaxParser(parser_);
  });
  update();
  TVQLinearEditor* e = LinearEditor();
  e->SetCaret(*caret);
  int64_t from = 0, to = 0;
  RangeOffsets(*selection, from, to);
  if (from != to) e->SelectOffsets(false, from, to);
  e->UndoManager = undo;
  if (HandleAllocated()) e->EnsureCaretVisible(avMain);
  PostUpdateScrollBars();
}
