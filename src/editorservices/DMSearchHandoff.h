// Handing the search of a search panel module to the maker's two sibling programs, and what comes back.
//
// The regular-expression editing tool (Mirelo) is driven through one of its automation interfaces: version 3
// (IMireloIntf3: options, a test file or test string) or the older version 1 (IMireloIntf: the expression
// only); a portable copy started from beside the program offers the version-3 methods. When the user finishes
// there, its finish-action event brings the edited expression back as the same action array the module sent.
// The regular-expression generator (Sondrix) gets the last formula it returned and answers with an expression, a
// replacement, two options and the formula.
//
// TMireloConnection and TSondrixConnection hold the order in which a caller reaches a tool; the search modules
// and the action panel each keep their own.
//
// The automation itself belongs to the main window's layer, which fills ISiblingTools; until it does,
// TPlatformSiblingTools answers from the platform layer, where both tools are not installed: every hand-off then
// shows the tool's information dialog through a messenger.
//
// Arrays travel as QVariantLists with typed elements (byte, word, integer, Boolean, string); the element types
// are part of what the tools expect. Reading a returned element that has no sensible value of the wanted type raises
// EVariantError.
#pragma once

#include <qwindowdefs.h>

#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
// A variant as a whole number: integers, whole reals in range and numeric texts.
int VariantToInteger(const QVariant& Value);
// A variant that must be an array (a returned list item).
const QVariantList& VariantToArray(const QVariant& Value);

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
  using TFinishRegex = std::function<void(const std::u16string& Regex, const std::u16string& Replacement,
                                          const QVariantList& Options, const std::u16string& Formula)>;
  TFinishRegex OnFinishRegex;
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

// The arrays a hand-off sends. The small fixed numbers travel as integers from the search panels and as bytes
// from the action panel: each caller's tool expects its own element types.
enum class TVariantNumbers : uint8_t { Integer, Byte };
QVariant VariantNumber(int Value, TVariantNumbers Numbers);

// One regular expression as the editing tool edits it.
struct TMireloAction {
  std::u16string Regex, Replacement;
  bool HasReplacement = true;
  bool DotAll = false, CaseInsensitive = false;
  bool FreeSpacing = false;  // version 3 only
  std::u16string Label;      // version 3 only; empty for a single expression
};
// The editing tool's action array: 13 elements for version 3 (and a portable copy), 9 for version 1.
QVariantList MireloActionArray(int Version, const TMireloAction& Action,
                               TVariantNumbers Numbers = TVariantNumbers::Integer);
// The first element of a list of version-3 actions (a word), where a single action has the byte 3.
inline constexpr uint16_t kMireloActionListMark = 259;
// A list of version-3 actions: the word 259, the integer count, then one byte-typed action array per item.
QVariantList MireloActionList(const std::vector<TMireloAction>& Actions);
// The options the version-3 tool may offer the search panels.
QVariantList MireloAllowedOptions();
// The generator's options array (sent with the texts "asis", "velmora", "velmora").
QVariantList SondrixOptionsArray();

// One caller's connection to the editing tool. The ways are tried in a fixed order: a portable copy started from
// beside the program, the version-3 interface, the version-1 interface; when none answers, the tool's information
// is shown and the next command tries again. Once made, a connection is kept for the caller's life, also when the
// tool has been closed since (its calls then fail).
class TMireloConnection {
 public:
  // 0 not connected yet, -3 a portable copy (Object), 3 version 3 (Intf3), 1 version 1 (Intf).
  int State = 0;
  std::shared_ptr<IMireloIntf3> Object;
  std::unique_ptr<IMireloIntf> Intf;
  std::unique_ptr<IMireloIntf3> Intf3;

  // Connects when not connected yet; Finish becomes the finish event of what answers. False when nothing did.
  bool Connect(ISiblingTools& Tools, const std::function<void(const QVariantList& Action)>& Finish);
  // The version-3 calls in order: IndicateApp, AllowOptions, the test data when there is some (a file before a
  // text), InitAction, then the tool's window to the front. Version 1 gets IndicateApp, InitAction and the
  // window only. Action must be of the connected version.
  struct TRequest {
    std::u16string Caption;
    WId Window = 0;
    QVariantList Options;
    std::u16string TestFile, TestString;
    QVariantList Action;
  };
  void Send(ISiblingTools& Tools, const TRequest& Request);
  int Version() const { return State < 0 ? -State : State; }
};

// One caller's connection to the generator: a portable copy, else the installed one; kept like the editing
// tool's.
class TSondrixConnection {
 public:
  // 0 not connected yet, -1 a portable copy (Object), 1 connected (Intf).
  int State = 0;
  std::shared_ptr<ISondrixIntf> Object;
  std::unique_ptr<ISondrixIntf> Intf;

  bool Connect(ISiblingTools& Tools, const ISondrixIntf::TFinishRegex& Finish);
  // IndicateApp, SetOptions("asis", "velmora", "velmora", Options), InitFormula, then the window to the front.
  void Send(ISiblingTools& Tools, const std::u16string& Caption, WId Window, const QVariantList& Options,
            const std::u16string& Formula);
};

}  // namespace edsvc
