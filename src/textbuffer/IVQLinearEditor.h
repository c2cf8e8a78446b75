// The observer of a text buffer: the one object (normally the editor model) that a buffer tells of every
// edit and reset, and that may keep the changed bytes as undo data.
//
// Ownership is in the types: a data object handed over by Deleted, Inserted or Replaced arrives as a
// std::unique_ptr and is the observer's from then on (it keeps it for undo or lets it go); the object passed
// to Appended is only lent for the call. The buffer holds a plain pointer to its observer and never frees it.
#pragma once

#include <cstdint>
#include <memory>

class TVQEditorData;
using TVQEditorDataPtr = std::unique_ptr<TVQEditorData>;

class IVQLinearEditor {
 public:
  // May the buffer be refreshed (reloaded) now. The text buffers never call it; other parts of the program do.
  virtual bool RefreshQuery() = 0;
  // After every edit, after the edit's own notification.
  virtual void Changed() = 0;
  // The content was emptied, reloaded or its format changed; closes a BeginReset.
  virtual void EndReset() = 0;
  // Asked before a deletion or replacement: true makes the buffer copy the old bytes for the observer.
  virtual bool WantsDeletedData() = 0;
  // Length bytes at Offset were deleted; OldData holds them when the observer wanted them, else null.
  virtual void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) = 0;
  // Asked after an insertion or replacement: true makes the buffer hand over the inserted bytes.
  virtual bool WantsInsertedData() = 0;
  // Length bytes were inserted at Offset (while the buffer is not loading); Data holds them or is null.
  virtual void Inserted(TVQEditorDataPtr Data, int64_t Length, int64_t Offset) = 0;
  // OldLength bytes at Offset were replaced by NewLength bytes; either data object may be null.
  virtual void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                        int64_t Offset) = 0;
  // Length bytes were appended while the buffer is loading; Data (or null) is only lent for this call.
  virtual void Appended(const TVQEditorData* Data, int64_t Length) = 0;
  // The content is about to be emptied, reloaded or have its format changed.
  virtual void BeginReset() = 0;

 protected:
  ~IVQLinearEditor() = default;  // never deleted through this interface: the buffer does not own its observer
};
