// The common data module of the windows: the message dialogs every panel shares, made once at start-up.
//
// MsgReopen asks what to do about a file that should be opened but no longer exists (Retry tries again);
// MsgError shows errors. ShowErrorMessage shows a title and a message in MsgError with every HTML tag removed,
// so texts written for the assistant panel's rich label read well in a plain box.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <string_view>

#include "windowbase/Messenger.h"

class TPatternMatcher;

class TDM : public QObject {
 public:
  explicit TDM(QObject* Parent = nullptr);
  ~TDM() override;
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  wb::TMessenger MsgReopen;
  wb::TMessenger MsgError;

  // Title, two line breaks (CR LF CR LF) and Message, both without their tags, in MsgError; the modal result.
  int ShowErrorMessage(std::u16string_view Title, std::u16string_view Message);
  // Text with every tag ("<" and ">" around at least one character that is neither) removed.
  std::u16string StripTags(std::u16string_view Text);

 private:
  std::unique_ptr<TPatternMatcher> tagMatcher_;  // compiled on first use
};

// The module made by the program's start (null before and after).
TDM* DM();
