// Handing the search of a search panel module to the maker's two sibling programs, and what comes back.
//
// The regular-expression editing tool (Mirelo) is driven through one of its automation interfaces: version 3
// (IMireloIntf3: options, a test file or test string) or the older version 1 (IMireloIntf: the expression
// only); a portable copy started from beside the program offers the version-3 methods. When the user finishes
// there, its finish-action event brings the edited expression back as the same action array the module sent.
// The regular-expression generator (Sondrix) gets the last formula it returned and answers with an expression, a
// replacement, two options and the formula.
//
// The automation itself belongs to the main window's layer, which fills ISiblingTools; until it does,
// TPlatformSiblingTools answers from the platform layer, where both tools are not installed: every hand-off then
// shows the tool's information dialog through a messenger.
//
// Arrays travel as QVariantLists with typed elements (integer, Boolean, string); the element types are part of
// what the tools expect. Reading a returned element that has no sensible value of the wanted type raises
// EVariantError.
#pragma once

#include <qwindowdefs.h>

#include <QVariant>
#include <functional>
#include <memory>
#include <string>

#include "editorservices/DMSearchSeams.h"
#include "platform/exceptions.h"

namespace edsvc {

// An element of an automation array that is missing or cannot be converted to the wanted type.
class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// Element Index of Array; raises EVariantError when there is none.
const QVariant& VariantElement(const QVariantList& Array, int Index);
// A variant as text: strings as they are, numbers in decimal, Booleans as "True"/"False", nothing as "".
std::u16string VariantToText(const QVariant& Value);
// A variant as a Boolean: Booleans, numbers (not zero is True), the texts "True"/"False" in any letter case and
// numeric texts, nothing as False.
bool VariantToBoolean(const QVariant& Value);

// The editing tool's version-1 automation interface.
class IMireloIntf {
 public:
  virtual ~IMireloIntf() = default;
  // Connects to the tool; raises when it cannot be reached.
  virtual void Connect() = 0;
  // Tells the tool which program drives it, and that program's main window.
  virtual void IndicateApp(const std::u16string& Caption, WId Window) = 0;
  // Opens the action array in the tool.
  virtual void InitAction(const QVariantList& Action) = 0;
  // The tool's window.
  virtual WId GetWindowHandle() = 0;
  // Raised by the tool when the user finishes: the action array as edited.
  std::function<void(const QVariantList& Action)> OnFinishAction;
};

// The editing tool's version-3 automation interface (also what a portable copy offers).
class IMireloIntf3 : public IMireloIntf {
 public:
  virtual void AllowOptions(const QVariantList& Options) = 0;
  virtual void SetTestFile(const std::u16string& FileName) = 0;
  virtual void SetTestString(const std::u16string& Text) = 0;
};

// The generator's automation interface.
class ISondrixIntf {
 public:
  virtual ~ISondrixIntf() = default;
  virtual void Connect() = 0;
  virtual void IndicateApp(const std::u16string& Caption, WId Window) = 0;
  virtual void SetOptions(const std::u16string& Text1, const std::u16string& Text2, const std::u16string& Text3,
                          const QVariantList& Options) = 0;
  virtual void InitFormula(const std::u16string& Formula) = 0;
  virtual WId GetWindowHandle() = 0;
  // Raised by the generator when the user finishes: the expression, the replacement, the options (dot matches
  // line breaks, case-insensitive) and the formula they were made from.
  std::function<void(const std::u16string& Regex, const std::u16string& Replacement, const QVariantList& Options,
                     const std::u16string& Formula)>
      OnFinishRegex;
};

// What the main window's layer provides for the hand-off.
class ISiblingTools {
 public:
  virtual ~ISiblingTools() = default;
  // The automation proxies (not connected yet).
  virtual std::unique_ptr<IMireloIntf> NewMireloIntf() = 0;
  virtual std::unique_ptr<IMireloIntf3> NewMireloIntf3() = 0;
  virtual std::unique_ptr<ISondrixIntf> NewSondrixIntf() = 0;
  // In portable mode: starts the copy beside the program and returns its automation object; null when the
  // program is not portable or the copy could not be started or reached.
  virtual std::shared_ptr<IMireloIntf3> LaunchMireloPortable() = 0;
  virtual std::shared_ptr<ISondrixIntf> LaunchSondrixPortable() = 0;
  // The tool's information dialog (shown modally when it can be reached in no way).
  virtual void ShowMireloAdvert() = 0;
  virtual void ShowSondrixAdvert() = 0;
  // The program's title and main window as the tools are told them.
  virtual std::u16string ApplicationTitle() = 0;
  virtual WId MainWindowHandle() = 0;
  // Brings a tool's window to the foreground.
  virtual void BringToForeground(WId Window) = 0;
};

// The tools as the platform layer sees them: not installed. The information dialogs go through Messenger.
class TPlatformSiblingTools : public ISiblingTools {
 public:
  // A null messenger: a plain Qt message box.
  explicit TPlatformSiblingTools(std::unique_ptr<IMessenger> Messenger = nullptr);
  std::unique_ptr<IMireloIntf> NewMireloIntf() override;
  std::unique_ptr<IMireloIntf3> NewMireloIntf3() override;
  std::unique_ptr<ISondrixIntf> NewSondrixIntf() override;
  std::shared_ptr<IMireloIntf3> LaunchMireloPortable() override;
  std::shared_ptr<ISondrixIntf> LaunchSondrixPortable() override;
  void ShowMireloAdvert() override;
  void ShowSondrixAdvert() override;
  std::u16string ApplicationTitle() override;
  WId MainWindowHandle() override;
  void BringToForeground(WId /*Window*/) override {}

  // The information texts of the two tools.
  static std::u16string MireloAdvertText();
  static std::u16string SondrixAdvertText();

  std::unique_ptr<IMessenger> Messenger;
};

// The arrays a hand-off sends.
// The editing tool's action array: 13 elements for version 3 (and a portable copy), 9 for version 1.
QVariantList MireloActionArray(int Version, const std::u16string& Regex, const std::u16string& Replacement, bool DotAll,
                               bool CaseInsensitive);
// The options the version-3 tool may offer.
QVariantList MireloAllowedOptions();
// The generator's options array (sent with the texts "asis", "velmora", "velmora").
QVariantList SondrixOptionsArray();

}  // namespace edsvc
