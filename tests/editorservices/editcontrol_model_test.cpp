// The editor controls' models: the defaults, settings passed on to the shown model, the switch between text and
// hex (byte-order marks, the caret on its character, every setting back after text -> hex -> text), the coloured
// hex model, parsers, undo lists and carets that are freed while a control still refers to them, and files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "editor/VQCaret.h"
#include "editorfeatures/SyntaxTestParsers.h"
#include "editorservices/VQEditControl.h"
#include "editorviews/VQEditHexSyntax.h"
#include "editorviews/VQEditorSyntax.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

std::string Bytes(const TVQEditorData& Data) {
  ByteString b;
  Data.GetBytesBetween(b, 0, Data.Size);
  return std::string(b.begin(), b.end());
}

// A file of the given bytes in a folder of its own.
struct TFile {
  explicit TFile(const std::string& Content) {
    Name = dir.filePath("f.txt").toStdString();
    std::ofstream(Name, std::ios::binary) << Content;
  }
  std::u16string U() const { return plat::FileNameToUnicode(Name); }
  QTemporaryDir dir;
  std::string Name;
};

// A shown file control 400 x 200 with an undo list.
struct TShownFile {
  TShownFile() {
    C.resize(400, 200);
    C.SetUndo(&Undo);
    C.show();
    QApplication::processEvents();
  }
  TVQEditorText& Text() { return *C.TextEditor(); }
  TUndoBase Undo;
  TVQFileEditorControl C;
};

// A table parser that counts its parses.
struct TCountingParser : synt::TTableParser {
  TCountingParser() : TTableParser(2, {{0, 1}}) {}
  int Parses = 0;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override {
    ++Parses;
    return TTableParser::Parse(From, To, RangeFrom, RangeTo, Brackets, Quick);
  }
};

TEST(EditControl, DefaultsAndTheModelsTheControlsMake) {
  TVQFileEditorControl f;
  TVQStringEditorControl s;
  for (TVQCustomEditorControl* c :
       {static_cast<TVQCustomEditorControl*>(&f), static_cast<TVQCustomEditorControl*>(&s)}) {
    SCOPED_TRACE(c == &f ? "file" : "string");
    EXPECT_TRUE(c->AllowTypeOver());
    EXPECT_TRUE(c->AllowPageBreak());
    EXPECT_TRUE(c->WantReturns);
    EXPECT_TRUE(c->WantTabs);
    EXPECT_EQ(c->NumberLines(), numNone);
    EXPECT_EQ(c->NumberLinesOffset(), 1);
    EXPECT_EQ(c->TabSize(), 8);
    EXPECT_EQ(c->WordWrap(), 0);
    EXPECT_EQ(c->WordWrapIndent(), 0);
    EXPECT_FALSE(c->ShowSpaces());
    EXPECT_EQ(c->ShowLineBreaks(), lbsSelect);
    EXPECT_EQ(c->LineBreakDisplay(), lbdStyle);
    EXPECT_FALSE(c->MatchBrackets());
    EXPECT_EQ(c->Options(), (TVQEditorOptions{editUseTabChars, editCtrlScroll}));
    EXPECT_FALSE(c->ReadOnly());
    EXPECT_EQ(c->BorderStyle(), bsSingle);
    EXPECT_EQ(c->ScrollBars(), ssVertical);
    EXPECT_EQ(c->ActiveLineHighlight, alhNever);
    EXPECT_EQ(c->size(), QSize(100, 100));
    EXPECT_EQ(c->focusPolicy(), Qt::StrongFocus);
    // A coloured text model over the control's own empty buffer, with the control's options.
    ASSERT_NE(dynamic_cast<TVQEditorSyntax*>(c->Editor), nullptr);
    EXPECT_EQ(c->LinearEditor()->Data, c->GetData());
    EXPECT_EQ(c->GetData()->Size, 0);
    EXPECT_EQ(c->Editor->Options, c->Options());
    EXPECT_EQ(c->TextEditor()->TabSize, 8);
  }
  EXPECT_FALSE(f.HexEditor());
  EXPECT_FALSE(f.UseSyntaxHex());
  EXPECT_EQ(f.HexBytesPerRow(), 0);
  EXPECT_EQ(f.GetData()->DataFormat, dfUtf16LE);
  EXPECT_NE(dynamic_cast<TVQEditorDataUnicodeString*>(s.GetData()), nullptr);
  s.SetText(u"abc");
  EXPECT_EQ(s.Text(), u"abc");
  EXPECT_EQ(s.TextEditor()->DataSize(), 6);
}

// Each setting reaches the text model at once, and comes back to a new text model after text -> hex -> text.
TEST(EditControl, SettingsReachTheTextModelAndSurviveTheSwitchToHexAndBack) {
  TShownFile w;
  synt::TTableParser parser(2, {{0, 1}});
  auto set = [&] {
    w.C.SetTabSize(4);
    w.C.SetNumberLines(numParas);
    w.C.SetNumberLinesOffset(0);
    w.C.SetShowSpaces(true);
    w.C.SetShowLineBreaks(lbsAlways);
    w.C.SetLineBreakDisplay(lbdPilcrow);
    w.C.SetWordWrap(20);
    w.C.SetWordWrapIndent(2);
    w.C.SetMatchBrackets(true);
    w.C.SetAllowPageBreak(false);
    w.C.SetOptions(TVQEditorOptions{editAutoIndent});
    w.C.SetSyntaxParser(&parser);
  };
  auto check = [&](const char* When) {
    SCOPED_TRACE(When);
    TVQEditorText& t = w.Text();
    EXPECT_EQ(t.TabSize, 4);
    EXPECT_EQ(t.NumberLines, numParas);
    EXPECT_EQ(t.NumberLinesOffset, 0);
    EXPECT_TRUE(t.ShowSpaces);
    EXPECT_EQ(t.ShowLineBreaks, lbsAlways);
    EXPECT_EQ(t.LineBreakDisplay, lbdPilcrow);
    EXPECT_EQ(t.WordWrap, 20);
    EXPECT_EQ(t.WordWrapIndent, 2);
    EXPECT_FALSE(t.AllowPageBreak);
    EXPECT_EQ(t.Options, TVQEditorOptions{editAutoIndent});
    auto& syn = dynamic_cast<TVQEditorSyntax&>(t);
    EXPECT_TRUE(syn.MatchBracketAtCaret());
    EXPECT_TRUE(syn.MatchEnclosingBrackets());
    EXPECT_EQ(w.C.GetSyntaxParser(), &parser);
  };
  set();
  check("set on the text model");
  w.C.SetHexEditor(true);
  ASSERT_TRUE(w.C.HexEditor());
  EXPECT_EQ(w.C.TextEditor(), nullptr);
  EXPECT_EQ(w.C.GetSyntaxParser(), nullptr);  // the plain hex model colours nothing
  EXPECT_EQ(w.C.StoredSyntaxParser(), &parser);
  w.C.SetHexEditor(false);
  ASSERT_FALSE(w.C.HexEditor());
  check("after text -> hex -> text");
  w.C.SetSyntaxParser(nullptr);
}

TEST(EditControl, SettingsMadeWhileHexIsShownWaitForTheTextModel) {
  TShownFile w;
  w.C.File()->LoadFromText(u"a\tb");
  w.C.SetHexEditor(true);
  auto& hex = dynamic_cast<TVQEditorHex&>(*w.C.Editor);
  const int32_t bytesPerRow = hex.BytesPerRow[avMain];
  w.C.SetTabSize(2);
  w.C.SetWordWrapIndent(5);  // stored; passed on only while wrapping
  w.C.SetWordWrap(-1);
  EXPECT_EQ(w.C.TabSize(), 2);
  EXPECT_EQ(hex.BytesPerRow[avMain], bytesPerRow);
  EXPECT_EQ(w.C.Editor, &hex);
  w.C.SetHexEditor(false);
  EXPECT_EQ(w.Text().TabSize, 2);
  EXPECT_EQ(w.Text().WordWrap, -1);
  EXPECT_EQ(w.Text().WordWrapIndent, 5);
  // Without word wrap the indent stays with the control.
  w.C.SetWordWrap(0);
  w.C.SetWordWrapIndent(7);
  EXPECT_EQ(w.Text().WordWrapIndent, 5);
}

// Byte-order marks are shown as bytes in hex and hidden in text; the caret stays on its character both ways.
TEST(EditControl, SwitchKeepsTheCaretOnItsCharacterAndTheSignatureShowsOnlyInHex) {
  struct TCase {
    const char* Name;
    std::string File;
    TVQEditDataFormat Format;
    int64_t TextCaret, HexCaret;  // the same character in both views
    int SignatureLength;
  };
  const TCase cases[] = {
      {"utf-8 with mark",
       "\xEF\xBB\xBF"
       "ab\ncd",
       dfUtf8, 4, 7, 3},
      {"utf-16 le with mark",
       std::string("\xFF\xFE"
                   "a\0b\0c\0",
                   8),
       dfUtf16LE, 2, 4, 2},
      {"utf-8 without mark", "x\xC3\xA9y", dfUtf8, 3, 3, 0},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TFile file(k.File);
    TShownFile w;
    w.C.LoadFromFile(file.U());
    TVQEditorData& data = *w.C.GetData();
    ASSERT_EQ(data.DataFormat, k.Format);
    EXPECT_EQ(Bytes(data), k.File.substr(static_cast<size_t>(k.SignatureLength)));
    w.C.LinearEditor()->SetCaretOffset(k.TextCaret);
    w.Text().InsertTypedCharWide(u'z');  // steps the switch must drop
    w.Undo.Undo();
    ASSERT_GT(w.Undo.RedoCount(), 0);
    w.C.LinearEditor()->SetCaretOffset(k.TextCaret);

    w.C.SetHexEditor(true);
    EXPECT_EQ(data.DataFormat, dfBytes);
    EXPECT_EQ(Bytes(data), k.File);  // the mark is shown
    EXPECT_EQ(w.C.LinearEditor()->GetCaretOffset(), k.HexCaret);
    EXPECT_EQ(w.C.RememberedTextFormat(), k.Format);
    EXPECT_EQ(w.C.Editor->UndoManager, &w.Undo);
    EXPECT_EQ(w.Undo.UndoCount() + w.Undo.RedoCount(), 0);

    w.C.SetHexEditor(false);
    EXPECT_EQ(data.DataFormat, k.Format);
    EXPECT_EQ(Bytes(data), k.File.substr(static_cast<size_t>(k.SignatureLength)));
    EXPECT_EQ(w.C.LinearEditor()->GetCaretOffset(), k.TextCaret);
    EXPECT_EQ(w.C.Editor->UndoManager, &w.Undo);
  }
}

// A byte added in hex to UTF-16 text leaves half a character: the text view shows every byte rather than cut it.
TEST(EditControl, BytesThatNoLongerFillWholeCharactersAreNotCut) {
  const std::string utf16(
      "\xFF\xFE"
      "a\0b\0",
      6);
  TFile file(utf16);
  TShownFile w;
  w.C.LoadFromFile(file.U());
  w.C.SetHexEditor(true);
  TVQEditorData& data = *w.C.GetData();
  PosVQEdit end;
  end.Offset = data.Size;
  data.InitPos(end);
  data.InsertBytes(end, "c", 1);
  w.C.SetHexEditor(false);
  EXPECT_EQ(Bytes(data), utf16 + "c");
  EXPECT_EQ(data.DataFormat, AnsiDataFormat);
  // Nor does a second round trip.
  w.C.SetHexEditor(true);
  w.C.SetHexEditor(false);
  EXPECT_EQ(Bytes(data), utf16 + "c");
}

TEST(EditControl, AFileOpenedWhileHexIsShownGetsItsTextFormatFromItsContent) {
  TFile file("caf\xC3\xA9 ol\xC3\xA9\n");
  TShownFile w;
  w.C.SetHexEditor(true);
  w.C.LoadFromFile(file.U());
  EXPECT_EQ(w.C.GetData()->DataFormat, dfBytes);
  EXPECT_EQ(w.C.GetData()->Size, 11);
  w.C.SetHexEditor(false);
  EXPECT_EQ(w.C.GetData()->DataFormat, dfUtf8);
}

TEST(EditControl, LoadErrorsReachTheCallerAndLeaveTheBuffer) {
  TShownFile w;
  w.C.File()->LoadFromText(u"kept");
  QTemporaryDir dir;
  EXPECT_ANY_THROW(w.C.LoadFromFile(plat::FileNameToUnicode(dir.filePath("missing.txt").toStdString())));
  EXPECT_EQ(w.C.GetData()->Size, 8);
}

// A large file stays open and is read where it is shown: opening it and switching it never reads it whole.
TEST(EditControl, ALargeFileIsReadOnDemandInBothModels) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("big.bin").toStdString();
  {
    std::ofstream out(name, std::ios::binary);
    out << "\xEF\xBB\xBFhead\n";
    out.seekp(TVQEditorFile::LazyLoadThreshold + 1000);
    out << "tail";
  }
  TShownFile w;
  w.C.LoadFromFile(plat::FileNameToUnicode(name));
  EXPECT_NE(w.C.File()->KeptFile(), nullptr);
  const int64_t size = w.C.GetData()->Size;
  w.C.SetHexEditor(true);
  EXPECT_EQ(w.C.GetData()->Size, size + 3);
  w.C.SetHexEditor(false);
  EXPECT_EQ(w.C.GetData()->Size, size);
  EXPECT_NE(w.C.File()->KeptFile(), nullptr);
}

TEST(EditControl, ColouredHexModelTakesTheParserAndKeepsCaretAndSelection) {
  TShownFile w;
  w.C.File()->LoadFromEncoded("0123456789abcdef", dfBytes);
  synt::TTableParser parser(2, {{0, 1}, {4, 0}});
  w.C.SetSyntaxParser(&parser);
  w.C.SetHexEditor(true);
  ASSERT_EQ(dynamic_cast<TVQEditorHexSyntax*>(w.C.Editor), nullptr);
  w.C.LinearEditor()->SelectOffsets(false, 2, 6);
  w.C.SetUseSyntaxHex(true);
  auto* coloured = dynamic_cast<TVQEditorHexSyntax*>(w.C.Editor);
  ASSERT_NE(coloured, nullptr);
  EXPECT_EQ(coloured->GetSyntaxParser(), &parser);
  EXPECT_EQ(w.C.GetSyntaxParser(), &parser);
  EXPECT_EQ(w.C.LinearEditor()->GetSelectionStartOffset(), 2);
  EXPECT_EQ(w.C.LinearEditor()->GetSelectionEndOffset(), 6);
  EXPECT_EQ(w.C.Editor->UndoManager, &w.Undo);
  // Back to plain bytes, and a text model comes back coloured.
  w.C.SetUseSyntaxHex(false);
  EXPECT_EQ(dynamic_cast<TVQEditorHexSyntax*>(w.C.Editor), nullptr);
  w.C.SetUseSyntaxHex(true);
  w.C.SetHexEditor(false);
  EXPECT_EQ(w.C.GetSyntaxParser(), &parser);
  w.C.SetSyntaxParser(nullptr);
  EXPECT_EQ(w.C.GetSyntaxParser(), nullptr);
}

// A freed parser, undo list or caret leaves no reference behind, in the control or in its model.
TEST(EditControl, FreedParserUndoListAndCaretAreDropped) {
  for (bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "coloured hex" : "text");
    auto w = std::make_unique<TShownFile>();
    w->C.File()->LoadFromText(u"some (text)");
    if (hex) {
      w->C.SetUseSyntaxHex(true);
      w->C.SetHexEditor(true);
    }
    auto component = std::make_unique<TSyntaxParserComponent>(std::make_unique<synt::TTableParser>(2, TSyntaxArray{}));
    w->C.SetSyntaxParser(component.get());
    ASSERT_EQ(w->C.GetSyntaxParser(), component->Parser());
    w->C.repaint();
    component.reset();
    EXPECT_EQ(w->C.GetSyntaxParser(), nullptr);
    EXPECT_EQ(w->C.StoredSyntaxParser(), nullptr);
    EXPECT_EQ(dynamic_cast<IVQEditorSyntax&>(*w->C.Editor).GetSyntaxParser(), nullptr);
    w->C.repaint();

    auto undo = std::make_unique<TUndoBase>();
    w->C.SetUndo(undo.get());
    w->C.LinearEditor()->InsertTypedCharWide(u'x');
    undo.reset();
    EXPECT_EQ(w->C.GetUndo(), nullptr);
    EXPECT_EQ(w->C.Editor->UndoManager, nullptr);

    auto caret = std::make_unique<TVQCaretBar>();
    w->C.SetCaret(caret.get());
    caret.reset();
    EXPECT_EQ(w->C.Caret(), nullptr);
    w->C.SetHexEditor(!hex);  // a switch without them
    w.reset();                // and the control goes without touching them
  }
}

// A bare parser, owned by no component, that goes before the control: a later text/hex switch must not hand
// the freed parser to the new model.
TEST(EditControl, ABareParserFreedFirstIsDroppedToo) {
  for (bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "coloured hex" : "text");
    TShownFile w;
    w.C.File()->LoadFromText(u"some (text)");
    w.C.SetUseSyntaxHex(true);
    w.C.SetHexEditor(hex);
    auto parser = std::make_unique<synt::TTableParser>(2, TSyntaxArray{{0, 1}});
    w.C.SetSyntaxParser(parser.get());
    w.C.repaint();
    parser.reset();
    EXPECT_EQ(w.C.StoredSyntaxParser(), nullptr);
    EXPECT_EQ(w.C.GetSyntaxParser(), nullptr);
    w.C.SetHexEditor(!hex);
    EXPECT_EQ(w.C.GetSyntaxParser(), nullptr);
    w.C.repaint();
    w.C.SetHexEditor(hex);
    EXPECT_EQ(w.C.GetSyntaxParser(), nullptr);
  }
}

TEST(EditControl, ResetSyntaxColoursAgainOnlyWithAColouredModel) {
  TShownFile w;
  w.C.File()->LoadFromText(u"abc def");
  TCountingParser parser;
  w.C.SetSyntaxParser(&parser);
  w.C.repaint();
  const int before = parser.Parses;
  ASSERT_GT(before, 0);
  w.C.repaint();
  EXPECT_EQ(parser.Parses, before);  // coloured already
  w.C.ResetSyntax(-1);
  w.C.repaint();
  EXPECT_GT(parser.Parses, before);
  w.C.SetHexEditor(true);
  w.C.ResetSyntax(-1);  // the plain hex model: nothing
  w.C.SetSyntaxParser(nullptr);
}

TEST(EditControl, AllowTypeOverOffEndsOverwriteModeOnce) {
  TShownFile w;
  int modeChanges = 0;
  w.C.OnModeChanged = [&](TVQEditorView&) { ++modeChanges; };
  w.C.SetAllowTypeOver(false);  // not overwriting: nothing to end
  EXPECT_EQ(modeChanges, 0);
  w.C.SetAllowTypeOver(true);
  w.C.Editor->Overwrite = true;
  w.C.SetAllowTypeOver(false);
  EXPECT_FALSE(w.C.Editor->Overwrite);
  EXPECT_EQ(modeChanges, 1);
  w.C.SetAllowTypeOver(false);
  EXPECT_EQ(modeChanges, 1);
}

}  // namespace
