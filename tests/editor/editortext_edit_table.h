// Table-driven checks of the text editor's editing commands: each case gives the text with the caret and the
// selection marked, the options, and the command; it expects the text, caret and selection afterwards and the
// caption of the one undo step the command left (none: ""). Every case that left a step is undone and redone,
// which must give back the marked state before and after exactly.
//
// Marks: '|' the caret, followed by "~N" when it stands N columns in virtual space; '[' the other end of a
// selection whose caret end is '|'; ']' the selection's caret end when the caret is elsewhere (after undo, say).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <string>

#include "editor/editortext_fixture.h"

namespace edtable {

struct TMarked {
  std::string Text;
  int64_t Caret = 0, Anchor = -1;
  int Virtual = 0;
};

inline TMarked Parse(std::string_view S) {
  TMarked m;
  for (size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '|') {
      m.Caret = static_cast<int64_t>(m.Text.size());
      if (i + 2 < S.size() + 1 && i + 1 < S.size() && S[i + 1] == '~') {
        m.Virtual = S[i + 2] - '0';
        i += 2;
      }
    } else if (c == '[') {
      m.Anchor = static_cast<int64_t>(m.Text.size());
    } else {
      m.Text.push_back(c);
    }
  }
  return m;
}

// The buffer's text with the caret and the selection of the active view marked.
inline std::string Render(edtext::TTextFixture& F) {
  TVQEditorText& e = *F.E;
  const std::string text = F.Text();
  const TTextCaretPos& c = e.ActiveCaret();
  const TTextSelectionRange& s = e.Selection(e.ActiveView);
  std::string out;
  for (size_t i = 0; i <= text.size(); ++i) {
    const auto at = static_cast<int64_t>(i);
    if (!s.IsEmpty() && s.Start.Offset == at) out += '[';
    if (!s.IsEmpty() && s.End.Offset == at && s.End.Offset != c.Offset) out += ']';
    if (c.Offset == at) {
      out += '|';
      if (c.VirtualSpace > 0) out += "~" + std::to_string(c.VirtualSpace);
    }
    if (i < text.size()) out += text[i];
  }
  return out;
}

// Puts the caret (and the selection) where the marks say.
inline void Place(edtext::TTextFixture& F, const TMarked& M) {
  TVQEditorText& e = *F.E;
  e.BeginNoUndo();
  e.SetCaretOffset(M.Caret);
  TTextCaretPos& c = e.ActiveCaret();
  if (M.Virtual > 0) e.MoveCaretToColumn(c, c.Column + M.Virtual, true, false, avMain, true, true, true);
  if (M.Anchor >= 0) e.SetSelection(TTextSelectionRange(F.At(M.Anchor), c));
  e.EndNoUndo();
}

struct TEditCase {
  const char* Name;
  const char* Before;
  std::function<void(TVQEditorText&)> Command;
  const char* After;
  const char* Caption;  // of the one undo step left; "" for none
  TVQEditorOptions Options = {};
  std::function<void(TVQEditorText&)> Setup = {};
};

inline QString NewestCaption(edtext::TTextFixture& F) {
  return F.Undo.UndoCount() > 0 ? F.Undo.UndoItem(F.Undo.UndoCount() - 1)->GetCaption() : QString();
}

inline void RunCase(const TEditCase& C) {
  SCOPED_TRACE(C.Name);
  const TMarked before = Parse(C.Before);
  edtext::TTextFixture f(before.Text);
  TVQEditorText& e = *f.E;
  e.SetOptions(C.Options);
  e.LineBreakStyle = 2;
  if (C.Setup) C.Setup(e);
  Place(f, before);
  const std::string start = Render(f);
  ASSERT_EQ(start, C.Before);
  C.Command(e);
  EXPECT_EQ(Render(f), C.After);
  EXPECT_EQ(NewestCaption(f), QString::fromUtf8(C.Caption));
  if (f.Undo.UndoCount() == 0) {
    EXPECT_EQ(f.Text(), before.Text) << "a command that left no undo step changed the text";
    return;
  }
  EXPECT_EQ(f.Undo.UndoCount(), 1);
  f.Undo.Undo();
  EXPECT_EQ(Render(f), C.Before) << "after undo";
  f.Undo.Redo();
  EXPECT_EQ(Render(f), C.After) << "after redo";
}

}  // namespace edtable
