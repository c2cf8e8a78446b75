// The linear editor: the editor model for data that is a sequence of bytes in one text buffer.
//
// TVQLinearEditor attaches to one buffer (TVQEditorData) and is that buffer's observer (IVQLinearEditor): the
// buffer reports every edit and reset to it, and hands it the changed bytes when it asks for them (the undo
// recorder does, VQEditUndo.h). Carets and selections are given as 64-bit byte offsets here; the text and hex
// editors implement the offset operations, the observer methods and the find ranges. Also here: the linear caret
// position and selection (a byte offset, and a pair of them) and the folding records that travel with copied
// text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/VQEditView.h"
#include "textbuffer/IVQLinearEditor.h"
#include "textbuffer/VQEditData.h"

// A caret position given by its byte offset into the buffer.
class TLinearCaretPos : public TCaretPos {
 public:
  TLinearCaretPos() = default;
  explicit TLinearCaretPos(int64_t Offset) : Offset(Offset) {}
  int64_t Offset = 0;

  std::unique_ptr<TCaretPos> Clone() const override { return std::make_unique<TLinearCaretPos>(Offset); }
  std::unique_ptr<TCaretPos> CloneOffset() const override { return std::make_unique<TLinearCaretPos>(Offset); }
  // Equal offsets of two linear positions.
  bool Equals(const TCaretPos& Other) const override;
};

// The offset of a position that is a linear one; -1 for any other kind.
int64_t OffsetOf(const TCaretPos& Pos);

// A selection between two linear positions.
class TLinearSelectionRange : public TSelectionRange {
 public:
  TLinearSelectionRange() = default;
  TLinearSelectionRange(int64_t Start, int64_t End, bool Rectangular = false) : Start(Start), End(End) {
    this->Rectangular = Rectangular;
  }
  TLinearCaretPos Start, End;

  int64_t Low() const { return Start.Offset < End.Offset ? Start.Offset : End.Offset; }
  int64_t High() const { return Start.Offset < End.Offset ? End.Offset : Start.Offset; }
  bool Empty() const { return Start.Offset == End.Offset; }

  const TCaretPos& StartPos() const override { return Start; }
  const TCaretPos& EndPos() const override { return End; }
  std::unique_ptr<TSelectionRange> Clone() const override;
  std::unique_ptr<TSelectionRange> CloneOffsets() const override;
  bool ContainsPos(const TCaretPos& Pos) const override;
  bool ContainsPosHalfOpen(const TCaretPos& Pos) const override;
  bool ContainsPosInside(const TCaretPos& Pos) const override;
  bool Equals(const TSelectionRange& Other) const override;
  bool IsForward() const override { return Start.Offset < End.Offset; }
  bool ContainsRange(const TSelectionRange& Other) const override;
};

// One folding range: its first and last paragraph, counted from the first paragraph of the text it goes with,
// and the state the code editor keeps for it. On the clipboard and in undo data it is a packed 9-byte record
// (int32, int32, byte; little-endian).
struct TTextFoldingPara {
  int32_t FirstPara = 0;
  int32_t LastPara = 0;
  uint8_t State = 0;
  bool operator==(const TTextFoldingPara&) const = default;
};
using TTextFoldingParas = std::vector<TTextFoldingPara>;
constexpr size_t kTextFoldingParaSize = 9;

// The records packed field by field, 9 bytes each.
std::string PackFoldingParas(const TTextFoldingParas& Paras);
// The records of Bytes; a trailing part shorter than a record is ignored.
TTextFoldingParas UnpackFoldingParas(std::string_view Bytes);

class TVQLinearEditor : public TVQViewableEditor, public IVQLinearEditor {
 public:
  TVQLinearEditor() = default;
  // Leaves the buffer's observer alone when it is no longer this editor.
  ~TVQLinearEditor() override;

  TVQEditorData* Data = nullptr;  // the buffer shown; not owned
  bool FindWrapped = false;       // set and cleared by the find operations
  int64_t FindStart = 0;          // where a find sequence started; moved with the edits

  // Attaches Buffer (or none): the old buffer's state is reset (BeginReset) and the old buffer loses this
  // observer; the new one gets it and EndReset follows (DataCleared when there is none). The buffer already
  // attached is only registered again.
  void SetData(TVQEditorData* Buffer);

  // ---- Observer methods with their fixed behaviour.
  // True unless the main view's OnRefreshQuery says otherwise.
  bool RefreshQuery() override;
  void Changed() override { TVQViewableEditor::Changed(); }

  // The own flag, or the buffer's.
  bool GetReadOnly() const override;

  // ---- Virtual operations added, in their slot order.
  // The buffer was reset: the concrete editor rescans, clears its undo manager and puts carets back to the start.
  void EndReset() override;
  // No buffer is attached any more.
  virtual void DataCleared();
  virtual int64_t GetCaretOffset() const;
  // Clamped to 0..buffer length.
  virtual void SetCaretOffset(int64_t Offset);
  virtual int64_t GetViewCaretOffset(TAlternateView View) const;
  virtual void SetViewCaretOffset(TAlternateView View, int64_t Offset);
  virtual int64_t GetSelectionStartOffset() const;
  virtual int64_t GetSelectionEndOffset() const;
  bool WantsDeletedData() override;
  bool WantsInsertedData() override;
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override;
  void Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) override;
  void Appended(const TVQEditorData* NewData, int64_t Length) override;
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override;
  void BeginReset() override {}
  // Drops dragged data at DropCaret: a copy with Copy, else the editor takes Data (which becomes null); selected
  // afterwards with Select, inserted as a block with Rectangular.
  virtual void DropData(const TCaretPos& DropCaret, TVQEditorDataPtr& Data, bool Select, bool Rectangular, bool Copy);
  // Inserts a data object at the caret.
  virtual void InsertData(TVQEditorDataPtr NewData, const std::u16string& Description);
  // Inserts a file's data at the caret.
  virtual void InsertFile(TVQEditorDataPtr NewData, const std::u16string& FileName);
  virtual void RestoreFolding(const TTextFoldingParas& /*Paras*/, int64_t /*Offset*/, int64_t /*Length*/) {}
  // Brackets the replacements of one command: one undo step and one repaint.
  virtual void BeginReplaceAll(bool Cut, bool LineMode);
  virtual void EndReplaceAll();
  // Replaces Start..Stop by Replacement (deletes it when null) as one undo step; with Shared a copy is inserted.
  // With CutTarget the removed text goes into it at CutOffset (-1: its end).
  virtual void ReplaceRange(int64_t Start, int64_t Stop, TVQEditorData* Replacement, bool Shared,
                            TVQEditorData* CutTarget, int64_t CutOffset);
  virtual void ReplaceSelection(TVQEditorData* Replacement, bool Shared, TVQEditorData* CutTarget, int64_t CutOffset);
  virtual void GetFindFirstRange(bool Backward, bool SkipSelection, bool Lines, bool& InSelection, bool& CanWrap,
                                 int64_t& WrapStop, int64_t& WrapStart, int64_t& Limit, int64_t& Position);
  virtual void GetFindNextRange(int64_t& Position, int64_t& Limit, bool Lines, bool& InSelection, bool Continue,
                                int64_t& WrapStop, int64_t& WrapStart);
  virtual void GetFindPreviousRange(int64_t& Position, int64_t& Limit, bool Lines, bool& InSelection, bool Continue,
                                    int64_t& WrapStop, int64_t& WrapStart);
  virtual bool ContinueFindNext(int64_t& Position, int64_t& Limit);
  virtual bool ContinueFindPrevious(int64_t& Position, int64_t& Limit);
  // A new buffer holding the selected data (owned by the caller); null without a selection.
  virtual TVQEditorDataPtr CopySelectionData();
  virtual void SelectOffsets(bool Rectangular, int64_t From, int64_t To);
  virtual void SelectOffsetsInView(bool Rectangular, TAlternateView View, int64_t From, int64_t To);
  // Offset clamped to 0..buffer length and moved to a character boundary, forward or backward; 0 without buffer.
  virtual int64_t AlignOffset(bool Forward, int64_t Offset);
};
