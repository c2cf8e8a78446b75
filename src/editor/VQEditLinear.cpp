// The linear editor: buffer attachment, the observer methods' fixed parts, offset alignment, the linear
// positions and selections, and the packed folding records.
#include "editor/VQEditLinear.h"

#include <algorithm>

#include "editor/VQEditAbstract.h"

// Ties an editor to the one buffer it shows, compares positions and ranges by byte offset, and
// turns folding records into bytes and back. SetData and the destructor change the buffer's
// Observer together with Data, so an editor that is gone or detached is no longer registered. The
// range tests go through OffsetOf, whose -1 for a foreign position lies below the range as long as
// the range's own offsets are not negative. The operations at the end only raise until a concrete
// editor overrides them.
int64_t OffsetOf(const TCaretPos& Pos) {
  const auto* linear = dynamic_cast<const TLinearCaretPos*>(&Pos);
  return linear ? linear->Offset : -1;
}

bool TLinearCaretPos::Equals(const TCaretPos& Other) const {
  const auto* linear = dynamic_cast<const TLinearCaretPos*>(&Other);
  return linear && linear->Offset == Offset;
}

std::unique_ptr<TSelectionRange> TLinearSelectionRange::Clone() const {
  return std::make_unique<TLinearSelectionRange>(*this);
}

// Built from the two offsets and the flag, direction kept: a range from 9 to 4 is cloned as 9 to
// 4.
std::unique_ptr<TSelectionRange> TLinearSelectionRange::CloneOffsets() const {
  return std::make_unique<TLinearSelectionRange>(Start.Offset, End.Offset, Rectangular);
}

// Both ends count: 4..9 contains 4 and 9. An empty range contains nothing, not even its own
// offset.
bool TLinearSelectionRange::ContainsPos(const TCaretPos& Pos) const {
  const int64_t o = OffsetOf(Pos);
  return !Empty() && o >= Low() && o <= High();
}

// The upper end is left out, so of two ranges that touch at 9 only the upper one contains 9.
bool TLinearSelectionRange::ContainsPosHalfOpen(const TCaretPos& Pos) const {
  const int64_t o = OffsetOf(Pos);
  return !Empty() && o >= Low() && o < High();
}

// Both ends are left out, so 4..5 contains no offset at all.
bool TLinearSelectionRange::ContainsPosInside(const TCaretPos& Pos) const {
  const int64_t o = OffsetOf(Pos);
  return !Empty() && o > Low() && o < High();
}

// Direction matters: 4..9 and 9..4 cover the same bytes but are not equal.
bool TLinearSelectionRange::Equals(const TSelectionRange& Other) const {
  return Rectangular == Other.Rectangular && Start.Equals(Other.StartPos()) && End.Equals(Other.EndPos());
}

// Only the ends of Other are tested, both inclusively, so an empty Other at the edge of this range
// is contained.
bool TLinearSelectionRange::ContainsRange(const TSelectionRange& Other) const {
  return ContainsPos(Other.StartPos()) && ContainsPos(Other.EndPos());
}

std::string PackFoldingParas(const TTextFoldingParas& Paras) {
  std::string out;
  out.reserve(Paras.size() * kTextFoldingParaSize);
  auto put32 = [&out](int32_t v) {
    // Shifting the unsigned value gives the same bytes on every host, lowest first: 258 becomes 02
    // 01 00 00, and -1 becomes four FF bytes.
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
  };
  for (const TTextFoldingPara& p : Paras) {
    put32(p.FirstPara);
    put32(p.LastPara);
    out.push_back(static_cast<char>(p.State));
  }
  return out;
}

TTextFoldingParas UnpackFoldingParas(std::string_view Bytes) {
  TTextFoldingParas out;
  out.reserve(Bytes.size() / kTextFoldingParaSize);
  auto get32 = [](std::string_view b) {
    uint32_t u = 0;
    // Starts at the highest byte. Without the cast to uint8_t a byte from 80 up could be
    // sign-extended and spoil the bytes above it.
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
    return static_cast<int32_t>(u);
  };
  // With 20 bytes the records at 0 and 9 are read; 18 + 9 exceeds 20, so the last two bytes are
  // left.
  for (size_t at = 0; at + kTextFoldingParaSize <= Bytes.size(); at += kTextFoldingParaSize) {
    const std::string_view r = Bytes.substr(at, kTextFoldingParaSize);
    out.push_back(TTextFoldingPara{get32(r.substr(0, 4)), get32(r.substr(4, 4)), static_cast<uint8_t>(r[8])});
  }
  return out;
}

TVQLinearEditor::~TVQLinearEditor() {
  // Another editor may have registered on the buffer since, and must stay registered. The buffer
  // is read here, so it has to outlive the editor or be detached first.
  if (Data && Data->Observer == this) Data->Observer = nullptr;
  Data = nullptr;
}

void TVQLinearEditor::SetData(TVQEditorData* Buffer) {
  if (Buffer == Data) {
    // Takes the observer role back if another editor took it; no reset runs, so carets and undo
    // steps stay.
    if (Buffer) Buffer->Observer = this;
    return;
  }
  if (Data) {
    // Runs while Data is still the old buffer, so an override can reach it.
    BeginReset();
    if (Data->Observer == this) Data->Observer = nullptr;
  }
  Data = Buffer;
  if (Buffer) {
    // Data and Observer are both set before EndReset, which works on the new buffer.
    Buffer->Observer = this;
    EndReset();
  } else {
    DataCleared();
  }
}

bool TVQLinearEditor::RefreshQuery() {
  bool refresh = true;
  TVQEditorBaseView* main = Views[avMain];
  // The handler gets the answer by reference; without a main view or a handler it stays true.
  if (main && main->OnRefreshQuery) main->OnRefreshQuery(*main, refresh);
  return refresh;
}

bool TVQLinearEditor::GetReadOnly() const { return ReadOnly || (Data && Data->ReadOnly); }

int64_t TVQLinearEditor::AlignOffset(bool Forward, int64_t Offset) {
  if (!Data) return 0;
  PosVQEdit p;
  // Clamped before the buffer sees it: with 10 bytes, 15 becomes 10 and -3 becomes 0.
  p.Offset = std::clamp<int64_t>(Offset, 0, Data->Size);
  // The position has to be set up for its offset before AlignPos can move it.
  Data->InitPos(p);
  Data->AlignPos(p, Forward);
  return p.Offset;
}

// The operations the text and hex editors provide.
TVQ_ABSTRACT(void TVQLinearEditor::EndReset(), "EndReset")
TVQ_ABSTRACT(void TVQLinearEditor::DataCleared(), "DataCleared")
TVQ_ABSTRACT(int64_t TVQLinearEditor::GetCaretOffset() const, "GetCaretOffset")
TVQ_ABSTRACT(void TVQLinearEditor::SetCaretOffset(int64_t), "SetCaretOffset")
TVQ_ABSTRACT(int64_t TVQLinearEditor::GetViewCaretOffset(TAlternateView) const, "GetViewCaretOffset")
TVQ_ABSTRACT(void TVQLinearEditor::SetViewCaretOffset(TAlternateView, int64_t), "SetViewCaretOffset")
TVQ_ABSTRACT(int64_t TVQLinearEditor::GetSelectionStartOffset() const, "GetSelectionStartOffset")
TVQ_ABSTRACT(int64_t TVQLinearEditor::GetSelectionEndOffset() const, "GetSelectionEndOffset")
TVQ_ABSTRACT(bool TVQLinearEditor::WantsDeletedData(), "WantsDeletedData")
TVQ_ABSTRACT(bool TVQLinearEditor::WantsInsertedData(), "WantsInsertedData")
TVQ_ABSTRACT(void TVQLinearEditor::Deleted(TVQEditorDataPtr, int64_t, int64_t), "Deleted")
TVQ_ABSTRACT(void TVQLinearEditor::Inserted(TVQEditorDataPtr, int64_t, int64_t), "Inserted")
TVQ_ABSTRACT(void TVQLinearEditor::Appended(const TVQEditorData*, int64_t), "Appended")
TVQ_ABSTRACT(void TVQLinearEditor::Replaced(TVQEditorDataPtr, TVQEditorDataPtr, int64_t, int64_t, int64_t), "Replaced")
TVQ_ABSTRACT(void TVQLinearEditor::DropData(const TCaretPos&, TVQEditorDataPtr&, bool, bool, bool), "DropData")
TVQ_ABSTRACT(void TVQLinearEditor::InsertData(TVQEditorDataPtr, const std::u16string&), "InsertData")
TVQ_ABSTRACT(void TVQLinearEditor::InsertFile(TVQEditorDataPtr, const std::u16string&), "InsertFile")
TVQ_ABSTRACT(void TVQLinearEditor::BeginReplaceAll(bool, bool), "BeginReplaceAll")
TVQ_ABSTRACT(void TVQLinearEditor::EndReplaceAll(), "EndReplaceAll")
TVQ_ABSTRACT(void TVQLinearEditor::ReplaceRange(int64_t, int64_t, TVQEditorData*, bool, TVQEditorData*, int64_t),
             "ReplaceRange")
TVQ_ABSTRACT(void TVQLinearEditor::ReplaceSelection(TVQEditorData*, bool, TVQEditorData*, int64_t), "ReplaceSelection")
TVQ_ABSTRACT(void TVQLinearEditor::GetFindFirstRange(bool, bool, bool, bool&, bool&, int64_t&, int64_t&, int64_t&,
                                                     int64_t&),
             "GetFindFirstRange")
TVQ_ABSTRACT(void TVQLinearEditor::GetFindNextRange(int64_t&, int64_t&, bool, bool&, bool, int64_t&, int64_t&),
             "GetFindNextRange")
TVQ_ABSTRACT(void TVQLinearEditor::GetFindPreviousRange(int64_t&, int64_t&, bool, bool&, bool, int64_t&, int64_t&),
             "GetFindPreviousRange")
TVQ_ABSTRACT(bool TVQLinearEditor::ContinueFindNext(int64_t&, int64_t&), "ContinueFindNext")
TVQ_ABSTRACT(bool TVQLinearEditor::ContinueFindPrevious(int64_t&, int64_t&), "ContinueFindPrevious")
TVQ_ABSTRACT(TVQEditorDataPtr TVQLinearEditor::CopySelectionData(), "CopySelectionData")
TVQ_ABSTRACT(void TVQLinearEditor::SelectOffsets(bool, int64_t, int64_t), "SelectOffsets")
TVQ_ABSTRACT(void TVQLinearEditor::SelectOffsetsInView(bool, TAlternateView, int64_t, int64_t), "SelectOffsetsInView")
