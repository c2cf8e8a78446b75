// The common data module (see DMCommon.h).
#include "mainwindow/DMCommon.h"

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexFunctions.h"

namespace {
// The first TDM made registers itself here. A later one leaves it alone, and its destructor clears
// the pointer only if it is its own.
TDM* Module = nullptr;
// "a <b>x</b>" becomes "a x", while "<>" and a lone "<" stay.
constexpr char16_t kTagRegex[] = u"<[^<>]+>";
}  // namespace

TDM::TDM(QObject* Parent) : QObject(Parent) {
  setObjectName(QStringLiteral("DM"));
  MsgReopen.Caption = QStringLiteral("Tarvex");
  MsgReopen.BitmapType = wb::btWarning;
  MsgReopen.Buttons[0].SetKind(wb::bkRetry);
  MsgReopen.Buttons[0].Visible = true;
  MsgReopen.Buttons[1].SetKind(wb::bkCancel);
  MsgReopen.Buttons[1].Visible = true;
  MsgError.Caption = QStringLiteral("Tarvex");
  MsgError.BitmapType = wb::btError;
  if (Module == nullptr) Module = this;
}

TDM::~TDM() {
  if (Module == this) Module = nullptr;
}

std::u16string TDM::StripTags(std::u16string_view Text) {
  if (!tagMatcher_) tagMatcher_ = CompileRegexMatcher(kTagRegex, false, false, false, false);
  return tagMatcher_->ReplaceAllInString(nullptr, Text);
}

int TDM::ShowErrorMessage(std::u16string_view Title, std::u16string_view Message) {
  // Each text is stripped before joining, because the pattern also matches line breaks: a "<" in
  // the title could otherwise pair with a ">" in the message and swallow the text between.
  MsgError.SetMessageText(StripTags(Title) + u"\r\n\r\n" + StripTags(Message));
  return MsgError.Execute();
}

TDM* DM() { return Module; }
