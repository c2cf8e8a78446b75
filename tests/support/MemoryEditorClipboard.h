// An editor clipboard that never touches the system clipboard, for tests of copy and paste: the held content of
// the last copy works as in the program, and "another program" is text the test puts with PutForeignText.
// Install it for a test with TEditorClipboardScope.
#pragma once

#include <optional>
#include <string>

#include "editor/EditorClipboard.h"

namespace testsupport {

class TMemoryEditorClipboard : public THeldClipboard {
 public:
  // Another program takes the clipboard with Text (what was held is let go at the next question).
  void PutForeignText(std::u16string Text) {
    foreign_ = std::move(Text);
    published_ = false;
  }
  // Puts of held content so far.
  int Publications() const { return publications_; }
  // The held content (null when nothing is held or another program took the clipboard).
  THeld* HeldContent() { return IsOwner() ? Held().get() : nullptr; }

 protected:
  void Publish(const THeldPtr&) override {
    published_ = true;
    foreign_.reset();
    ++publications_;
  }
  void ClearSystem() override {
    published_ = false;
    foreign_.reset();
  }
  bool StillPublished() override { return published_; }
  bool ForeignHasText() override { return foreign_.has_value(); }
  std::u16string ForeignText() override { return foreign_.value_or(std::u16string()); }

 private:
  std::optional<std::u16string> foreign_;
  bool published_ = false;
  int publications_ = 0;
};

}  // namespace testsupport
