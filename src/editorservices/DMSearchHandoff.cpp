// Handing the search to the sibling regex tools and taking their answers back (see DMSearchHandoff.h).
#include "editorservices/DMSearchHandoff.h"

#include <QApplication>
#include <QMetaType>
#include <climits>
#include <cmath>

#include "editor/VQEditLinear.h"
#include "editorservices/DMSearch.h"
#include "pattern/VQRegexFunctions.h"
#include "platform/fileinfo.h"
#include "platform/siblingtools.h"
#include "textbuffer/VQEditFile.h"

namespace edsvc {

namespace {

// The test data the version-3 tool gets at most: a larger scope is cut to this many bytes and sent as text.
constexpr int64_t kMaxTestBytes = 1000000;

// An invalid variant has no type name: name() is null then, and the error text says "unknown"
// instead.
std::u16string TypeName(const QVariant& Value) {
  return QString::fromLatin1(Value.metaType().name() ? Value.metaType().name() : "unknown").toStdU16String();
}

// Never returns, so the converters below can end with this call and need no value after it.
[[noreturn]] void CannotConvert(const QVariant& Value, const char16_t* Into) {
  throw EVariantError(u"Could not convert variant of type (" + TypeName(Value) + u") into type (" + Into + u").");
}

// Bool is left out on purpose of the callers' order: they test for it themselves, and
// VariantToInteger refuses it because it is missing here. The char types are in, so a number that
// travels as a byte counts as an integer.
bool IsInteger(const QVariant& Value) {
  switch (Value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
  }
}

bool IsReal(const QVariant& Value) { return Value.typeId() == QMetaType::Double || Value.typeId() == QMetaType::Float; }

// Marked as not returning, which lets GetWindowHandle below have no return statement.
[[noreturn]] void NotConnected(plat::TSiblingTool Tool) {
  throw plat::ESiblingToolUnavailable(plat::SiblingToolName(Tool) + u" is not connected.");
}

// The version-1 and version-3 proxies and the generator's proxy of a machine without the tools: connecting
// fails, and nothing else can be called before a connection.
template <class Base>
class TUnreachable : public Base {
 public:
  TUnreachable(plat::TSiblingTool Tool, int Version) : tool_(Tool), version_(Version) {}
  // The one call that asks the platform layer. The exception it raises is what the two Connect
  // methods further down catch in order to try the next way.
  void Connect() override { plat::ConnectSiblingTool(tool_, version_); }
  void IndicateApp(const std::u16string&, WId) override { NotConnected(tool_); }
  WId GetWindowHandle() override { NotConnected(tool_); }

 protected:
  plat::TSiblingTool tool_;
  int version_;
};

class TUnreachableMirelo : public TUnreachable<IMireloIntf> {
 public:
  using TUnreachable::TUnreachable;
  void InitAction(const QVariantList&) override { NotConnected(tool_); }
};

class TUnreachableMirelo3 : public TUnreachable<IMireloIntf3> {
 public:
  using TUnreachable::TUnreachable;
  void InitAction(const QVariantList&) override { NotConnected(tool_); }
  void AllowOptions(const QVariantList&) override { NotConnected(tool_); }
  void SetTestFile(const std::u16string&) override { NotConnected(tool_); }
  void SetTestString(const std::u16string&) override { NotConnected(tool_); }
};

class TUnreachableSondrix : public TUnreachable<ISondrixIntf> {
 public:
  using TUnreachable::TUnreachable;
  void SetOptions(const std::u16string&, const std::u16string&, const std::u16string&, const QVariantList&) override {
    NotConnected(tool_);
  }
  void InitFormula(const std::u16string&) override { NotConnected(tool_); }
};

}  // namespace

// ---- Variants.

const QVariant& VariantElement(const QVariantList& Array, int Index) {
  // Checked here because QList itself only asserts on a bad index, and the arrays come from
  // another program. The reference handed out points into Array and is valid only while Array
  // lives unchanged.
  if (Index < 0 || Index >= Array.size()) throw EVariantError(u"Variant array index out of bounds.");
  return Array[Index];
}

// Types are tried one after the other, and whatever matches none, such as a nested list, raises
// EVariantError.
std::u16string VariantToText(const QVariant& Value) {
  if (!Value.isValid()) return {};
  if (Value.typeId() == QMetaType::QString) return Value.toString().toStdU16String();
  // Tested before QVariant's own conversion gets a chance, as that would give "true" and "false"
  // in lower case.
  if (Value.typeId() == QMetaType::Bool) return Value.toBool() ? u"True" : u"False";
  if (IsInteger(Value) || IsReal(Value)) return Value.toString().toStdU16String();
  CannotConvert(Value, u"String");
}

bool VariantToBoolean(const QVariant& Value) {
  if (!Value.isValid()) return false;
  if (Value.typeId() == QMetaType::Bool) return Value.toBool();
  if (IsInteger(Value))
    return Value.typeId() == QMetaType::ULongLong ? Value.toULongLong() != 0 : Value.toLongLong() != 0;
  if (IsReal(Value)) {
    const double d = Value.toDouble();
    // NaN compares unequal to zero and would pass for true, so it is refused before the
    // comparison.
    if (std::isnan(d)) CannotConvert(Value, u"Boolean");
    return d != 0;
  }
  if (Value.typeId() == QMetaType::QString) {
    // Blanks around the text don't count: " TRUE " gives true, "0.0" gives false and "2" gives
    // true. Neither "yes" nor an empty text is a number, so both raise EVariantError, whereas an
    // invalid variant was already answered with false above.
    const QString s = Value.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (ok && !std::isnan(d)) return d != 0;
  }
  CannotConvert(Value, u"Boolean");
}

// Goes through double for every source type. Each int has an exact double, so the whole-number and
// range tests below lose nothing. Booleans, lists and an invalid variant leave ok false and are
// refused.
int VariantToInteger(const QVariant& Value) {
  bool ok = false;
  double d = 0;
  if (IsInteger(Value) || IsReal(Value)) {
    d = Value.toDouble(&ok);
  } else if (Value.typeId() == QMetaType::QString) {
    d = Value.toString().trimmed().toDouble(&ok);
  }
  // Has to precede the cast, which is undefined for a value outside int. "12" and 3.0 pass as 12
  // and 3; 2.5 fails the trunc test, 2147483648 fails the upper bound, and infinity equals its own
  // trunc but fails the range as well.
  if (!ok || std::isnan(d) || d != std::trunc(d) || d < INT_MIN || d > INT_MAX) CannotConvert(Value, u"Integer");
  return static_cast<int>(d);
}

// The exact type test is what makes the cast below valid. No list is copied: the result refers to
// the one inside Value, so Value must outlive it and stay unmodified.
const QVariantList& VariantToArray(const QVariant& Value) {
  if (Value.typeId() != QMetaType::QVariantList) CannotConvert(Value, u"Array");
  return *static_cast<const QVariantList*>(Value.constData());
}

// ---- The arrays.

QVariant VariantNumber(int Value, TVariantNumbers Numbers) {
  // fromValue keeps the unsigned char type in the variant, where a plain int would be stored as
  // Int. Only the low 8 bits survive; the array builder below passes nothing larger than 3.
  if (Numbers == TVariantNumbers::Byte) return QVariant::fromValue(static_cast<uchar>(Value));
  return Value;
}

// Elements 0 to 6 have the same places in both layouts: version, replacement flag, expression,
// replacement, dot-all, case-insensitive and a fixed true. MireloIntfFinishAction relies on this
// when it reads elements 2 to 5 without asking for the version. Any Version other than 1 gets the
// 13-element layout.
QVariantList MireloActionArray(int Version, const TMireloAction& Action, TVariantNumbers Numbers) {
  auto number = [Numbers](int Value) { return VariantNumber(Value, Numbers); };
  const QString regex = QString::fromStdU16String(Action.Regex);
  const QString replacement = QString::fromStdU16String(Action.Replacement);
  const int withReplacement = Action.HasReplacement ? 1 : 0;
  if (Version == 1)
    return {number(1),     number(withReplacement), regex, replacement,
            Action.DotAll, Action.CaseInsensitive,  true,  number(0),
            QString()};
  // From element 7 on the layouts differ: free spacing stands here, which pushes the zero that
  // version 1 has at 7 to position 8. Flags go as Booleans in either number mode; only the values
  // passed through number() change type.
  return {number(3),
          number(withReplacement),
          regex,
          replacement,
          Action.DotAll,
          Action.CaseInsensitive,
          true,
          Action.FreeSpacing,
          number(0),
          QStringLiteral("velmora"),
          QStringLiteral("velmora"),
          number(0),
          QString::fromStdU16String(Action.Label)};
}

QVariantList MireloActionList(const std::vector<TMireloAction>& Actions) {
  QVariantList list;
  // Two places more than there are actions, for the mark and the count.
  list.reserve(static_cast<qsizetype>(Actions.size()) + 2);
  // fromValue keeps the 16-bit type, so the mark travels as a word and not as an integer.
  list.append(QVariant::fromValue(kMireloActionListMark));
  list.append(static_cast<int>(Actions.size()));
  // The explicit QVariant matters: appending a bare QVariantList would splice its 13 elements into
  // the outer list. Wrapped, each action is a single nested element, so two actions give a list of
  // four: 259, 2, array, array.
  for (const TMireloAction& a : Actions) list.append(QVariant(MireloActionArray(3, a, TVariantNumbers::Byte)));
  return list;
}

QVariantList MireloAllowedOptions() { return {true, true, false, false, false, false}; }

// The literals are ints, so the elements travel as integers.
QVariantList SondrixOptionsArray() { return {1, 1, 2, 0}; }

// ---- Connections.

bool TMireloConnection::Connect(ISiblingTools& Tools, const std::function<void(const QVariantList&)>& Finish) {
  // An existing connection is kept as it is, and Finish is ignored then: the handler set when the
  // tool was first reached stays in force.
  if (State != 0) return true;
  if (std::shared_ptr<IMireloIntf3> object = Tools.LaunchMireloPortable()) {
    Object = std::move(object);
    Object->OnFinishAction = Finish;
    // The minus sign marks the portable copy. Version() drops it, so callers see 3 and build
    // version-3 arrays, while Send uses it to pick Object over Intf3.
    State = -3;
    return true;
  }
  // Made once and kept even if Connect fails below, so a later attempt reuses the same proxy and
  // the handler it already has.
  if (!Intf3) {
    Intf3 = Tools.NewMireloIntf3();
    Intf3->OnFinishAction = Finish;
  }
  // State is set only after Connect has returned, so a failure leaves it at 0 and the next way is
  // tried. Only exceptions derived from std::exception are taken as "not there"; others pass to
  // the caller.
  try {
    Intf3->Connect();
    State = 3;
    return true;
  } catch (const std::exception&) {
    // The newer interface is not there: the older one is tried next.
  }
  if (!Intf) {
    Intf = Tools.NewMireloIntf();
    Intf->OnFinishAction = Finish;
  }
  try {
    Intf->Connect();
    State = 1;
    return true;
  } catch (const std::exception&) {
    // Neither interface answers: the tool's information is shown below.
  }
  // Reachable in no way: the tool's information instead of an error; the next use tries again.
  Tools.ShowMireloAdvert();
  // State is still 0 here, which is what makes the next command go through all the ways again.
  return false;
}

// Does nothing while State is 0, as Version() then matches neither branch. Request.Action must
// have been built for Version(), since it is passed on unchecked.
void TMireloConnection::Send(ISiblingTools& Tools, const TRequest& Request) {
  if (Version() == 3) {
    IMireloIntf3& tool = State == -3 ? *Object : *Intf3;
    tool.IndicateApp(Request.Caption, Request.Window);
    tool.AllowOptions(Request.Options);
    // An empty string means "none", so at most one kind of test data is sent, and none at all when
    // both are empty.
    if (!Request.TestFile.empty())
      tool.SetTestFile(Request.TestFile);
    else if (!Request.TestString.empty())
      tool.SetTestString(Request.TestString);
    // Comes after the options and test data, so these are already set when the action opens. If a
    // call raises, the window is not brought forward.
    tool.InitAction(Request.Action);
    Tools.BringToForeground(tool.GetWindowHandle());
  } else if (State == 1) {
    Intf->IndicateApp(Request.Caption, Request.Window);
    Intf->InitAction(Request.Action);
    Tools.BringToForeground(Intf->GetWindowHandle());
  }
}

// Works like TMireloConnection::Connect but with a single installed interface, so one failed
// Connect already leads to the information dialog.
bool TSondrixConnection::Connect(ISiblingTools& Tools, const ISondrixIntf::TFinishRegex& Finish) {
  if (State != 0) return true;
  if (std::shared_ptr<ISondrixIntf> object = Tools.LaunchSondrixPortable()) {
    Object = std::move(object);
    Object->OnFinishRegex = Finish;
    // The sign only tells Send to use Object in place of Intf; there is one version of this
    // interface.
    State = -1;
    return true;
  }
  if (!Intf) {
    Intf = Tools.NewSondrixIntf();
    Intf->OnFinishRegex = Finish;
  }
  try {
    Intf->Connect();
    State = 1;
    return true;
  } catch (const std::exception&) {
    // The tool does not answer: its information is shown below.
  }
  Tools.ShowSondrixAdvert();
  return false;
}

void TSondrixConnection::Send(ISiblingTools& Tools, const std::u16string& Caption, WId Window,
                              const QVariantList& Options, const std::u16string& Formula) {
  if (State == 0) return;
  ISondrixIntf& tool = State == -1 ? *Object : *Intf;
  tool.IndicateApp(Caption, Window);
  tool.SetOptions(u"asis", u"velmora", u"velmora", Options);
  tool.InitFormula(Formula);
  Tools.BringToForeground(tool.GetWindowHandle());
}

// ---- The platform's tools: not installed.

TPlatformSiblingTools::TPlatformSiblingTools(std::unique_ptr<IMessenger> Messenger) : Messenger(std::move(Messenger)) {
  // The parameter hides the member of the same name and is empty after the move in the
  // initialiser, so both the test and the assignment need this->.
  if (!this->Messenger) this->Messenger = MakeMessenger(QStringLiteral("Regular expression tools"), false);
}

std::unique_ptr<IMireloIntf> TPlatformSiblingTools::NewMireloIntf() {
  return std::make_unique<TUnreachableMirelo>(plat::TSiblingTool::RegexEditor, 1);
}

std::unique_ptr<IMireloIntf3> TPlatformSiblingTools::NewMireloIntf3() {
  return std::make_unique<TUnreachableMirelo3>(plat::TSiblingTool::RegexEditor, 3);
}

std::unique_ptr<ISondrixIntf> TPlatformSiblingTools::NewSondrixIntf() {
  return std::make_unique<TUnreachableSondrix>(plat::TSiblingTool::RegexGenerator, 1);
}

// A portable copy would be driven through the automation bridge, which this system lacks: none is started.
std::shared_ptr<IMireloIntf3> TPlatformSiblingTools::LaunchMireloPortable() {
  // The result is not used. The null returned below sends Connect on to the installed interfaces.
  plat::LaunchPortableSiblingTool(plat::TSiblingTool::RegexEditor);
  return nullptr;
}

std::shared_ptr<ISondrixIntf> TPlatformSiblingTools::LaunchSondrixPortable() {
  plat::LaunchPortableSiblingTool(plat::TSiblingTool::RegexGenerator);
  return nullptr;
}

std::u16string TPlatformSiblingTools::MireloAdvertText() {
  return plat::SiblingToolName(plat::TSiblingTool::RegexEditor) +
         u", the regular expression editing tool, is not installed on this computer. With it you can edit, test "
         u"and debug the regular expression of your search and send it back here.";
}

std::u16string TPlatformSiblingTools::SondrixAdvertText() {
  return plat::SiblingToolName(plat::TSiblingTool::RegexGenerator) +
         u", the regular expression generator, is not installed on this computer. With it you can build a "
         u"regular expression from a formula and send it back here.";
}

void TPlatformSiblingTools::ShowMireloAdvert() { Messenger->ExecuteMessage(MireloAdvertText()); }

void TPlatformSiblingTools::ShowSondrixAdvert() { Messenger->ExecuteMessage(SondrixAdvertText()); }

std::u16string TPlatformSiblingTools::ApplicationTitle() {
  // Qt falls back to the application name when no display name was set.
  return QGuiApplication::applicationDisplayName().toStdU16String();
}

WId TPlatformSiblingTools::MainWindowHandle() {
  // Only a window that already has a native handle: asking for one would create it.
  const QWidget* w = QApplication::activeWindow();
  // 0 stands for "no window", also when no window of this program is active.
  return w ? w->effectiveWinId() : 0;
}

// ---- The module's side.

void TDMSearch::SetSiblingTools(std::shared_ptr<ISiblingTools> Tools) { siblingTools_ = std::move(Tools); }

// The default tools are made on first use, so SetSiblingTools can supply others beforehand. The
// reference holds only until SetSiblingTools replaces the object.
ISiblingTools& TDMSearch::SiblingTools() {
  if (!siblingTools_) siblingTools_ = std::make_shared<TPlatformSiblingTools>();
  return *siblingTools_;
}

bool TDMSearch::ConnectMirelo() {
  // The answer comes later, through the tool's event, after ActionMireloExecute has returned.
  // Reading the returned array can raise EVariantError, and that happens inside RunGuarded.
  return Mirelo.Connect(SiblingTools(),
                        [this](const QVariantList& Action) { RunGuarded([&] { MireloIntfFinishAction(Action); }); });
}

// The connection has to come first, because its version decides both whether test data is
// collected and which array layout is built. An editor of another kind, or none, only means that
// no test data is sent.
void TDMSearch::ActionMireloExecute() {
  if (!ConnectMirelo()) return;
  ISiblingTools& tools = SiblingTools();
  // A literal search arrives as the regular expression that matches exactly that text.
  const std::u16string regex = Opt.OptRegex ? SearchText : RegexEscape(SearchText);

  // Test data for the version-3 tool: the scope a first pass of a search from its start would cover.
  std::u16string testFile, testString;
  auto* ed = dynamic_cast<TVQLinearEditor*>(ShownEditor());
  if (Mirelo.Version() == 3 && ed && ed->Data) {
    // A local copy is passed to GetFindNextRange, so the user's option keeps its value whatever
    // the call does with its argument.
    bool inSelection = Opt.OptSelection;
    int64_t position = 0, limit = 0, start = 0, end = 0;
    ed->GetFindNextRange(position, limit, Opt.OptLines, inSelection, false, end, start);
    TVQEditorData& data = *ed->Data;
    // A scope of 3,000,000 bytes from 0 ends at the aligned offset near 1,000,000, while one of
    // exactly 1,000,000 bytes is left whole. Only an uncut scope can go as a file name, and only
    // if it runs from 0 to the size of an unmodified file: the tool reads the copy on disk, which
    // must hold the same bytes as the scope.
    if (end - start > kMaxTestBytes) {
      end = ed->AlignOffset(false, start + kMaxTestBytes);
    } else if (auto* file = dynamic_cast<TVQEditorFile*>(&data);
               file && start == 0 && !file->Modified && file->Size == end && !file->FileName.empty()) {
      // The tool reads the file itself: only the name of an existing regular file, made absolute, leaves here.
      plat::TFileStatus status;
      const std::u16string name = plat::ExpandFileName(file->FileName);
      // If the status can't be read or the name is no regular file, testFile stays empty and the
      // contents go as text below.
      if (plat::GetFileStatus(name, status) && status.IsRegular) testFile = name;
    }
    // An empty scope sends no test data at all.
    if (testFile.empty() && start < end) {
      PosVQEdit p;
      p.Offset = start;
      data.InitPos(p);
      data.GetRangeText(p, testString, end);
    }
  }

  TMireloAction action;
  action.Regex = regex;
  action.Replacement = ReplacementText;
  action.DotAll = Opt.OptDotAll;
  // The option here means case-sensitive while the tool's flag means the opposite, so it is
  // inverted on the way out and again in MireloIntfFinishAction. HasReplacement keeps its default
  // true, so even an empty replacement is sent as one.
  action.CaseInsensitive = !Opt.OptCase;
  TMireloConnection::TRequest request;
  request.Caption = tools.ApplicationTitle();
  request.Window = tools.MainWindowHandle();
  request.Options = MireloAllowedOptions();
  request.TestFile = testFile;
  request.TestString = testString;
  // Version() is 3 for a portable copy too, so it gets the 13-element array.
  request.Action = MireloActionArray(Mirelo.Version(), action);
  Mirelo.Send(tools, request);
}

// Takes over what the user finished in the tool. The indexes fit both array versions, and a
// missing or unconvertible element raises EVariantError.
void TDMSearch::MireloIntfFinishAction(const QVariantList& Action) {
  SetSearchText(VariantToText(VariantElement(Action, 2)));
  SetReplacementText(VariantToText(VariantElement(Action, 3)));
  // What returns is a regular expression even if a literal text was sent. A literal "a.b" left
  // here in escaped form; without this switch, the escaping itself would be searched for.
  if (!Opt.OptRegex) Opt.OptRegex = true;
  Opt.OptDotAll = VariantToBoolean(VariantElement(Action, 4));
  Opt.OptCase = !VariantToBoolean(VariantElement(Action, 5));
  RefreshSearch();
}

bool TDMSearch::ConnectSondrix() {
  return Sondrix.Connect(SiblingTools(), [this](const std::u16string& Regex, const std::u16string& Replacement,
                                                const QVariantList& Options, const std::u16string& Formula) {
    RunGuarded([&] { SondrixIntfFinishRegex(Regex, Replacement, Options, Formula); });
  });
}

void TDMSearch::ActionSondrixExecute() {
  if (!ConnectSondrix()) return;
  ISiblingTools& tools = SiblingTools();
  // The current search text is not sent: the generator starts from the formula it returned last,
  // not from an expression.
  Sondrix.Send(tools, tools.ApplicationTitle(), tools.MainWindowHandle(), SondrixOptionsArray(), SondrixFormula);
}

// The options here are a short array of their own, with dot-all at 0 and case-insensitive at 1,
// unlike the editing tool's positions 4 and 5.
void TDMSearch::SondrixIntfFinishRegex(const std::u16string& Regex, const std::u16string& Replacement,
                                       const QVariantList& Options, const std::u16string& Formula) {
  SetSearchText(Regex);
  SetReplacementText(Replacement);
  if (!Opt.OptRegex) Opt.OptRegex = true;
  Opt.OptDotAll = VariantToBoolean(VariantElement(Options, 0));
  Opt.OptCase = !VariantToBoolean(VariantElement(Options, 1));
  RefreshSearch();
  // Kept for the next ActionSondrixExecute, which sends it back so the user can go on from it. An
  // option that can't be converted raises before this line, and the earlier formula stays.
  SondrixFormula = Formula;
}

}  // namespace edsvc
