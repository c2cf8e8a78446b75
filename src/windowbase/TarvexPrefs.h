// The preferences of the main program: everything the windows need beyond the search and conversion settings.
//
// TTarvexPrefs adds to the conversion preferences how text encodings are chosen per file (a list of definitions
// tested in order, each a mask list with a data format and detection switches), the look of the input boxes, the
// results view, the editor and the forum message box (text layouts and carets, five palettes, spaces, line breaks,
// tab sizes), which custom colouring and navigation scheme serves which files, external editors, the assistant
// panel's font and the proxy settings. One object serves the whole program; the preferences dialog edits a second
// one and copies it back with Assign.
//
// Worker threads of a run ask ReadFormatOf and WriteBOMOf for every file while the main thread may load or assign.
// Those two answers come from an immutable snapshot (the compiled masks with a copy of each definition's answer)
// that a recompile replaces whole, so a lookup holds a lock only for the mask test and the copy of its answer and
// never sees a half-built list. Everything else belongs to the main thread.
//
// The model holds no window object: fonts are font descriptions and palettes are colouring-model palettes, so the
// windowless run loads the same object without a display.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/TarvexConvertPrefs.h"
#include "editorfeatures/SyntaxColors.h"
#include "editorservices/CaretConfig.h"
#include "editorservices/FontData.h"
#include "editorservices/TextLayoutConfig.h"
#include "text/VQEditDataFormats.h"

class TCSCSList;
class TCSCSParser;
class TFileMasks;
class TFileNavigatorList;
class TFileNavigatorParser;
class TProxySettings;
class TVQCustomEditorControl;
class TVQEditorSyntax;
class QWidget;

// One text-encoding definition: the files it covers (semicolon-separated wildcard masks), the data format they are
// read in without a byte-order mark, the detection switches, and the byte-order-mark rule for writing them.
struct TTarvexDataFormatPrefs {
  std::u16string Caption = u"New text encoding definition";
  std::u16string FileMask;
  TVQEditDataFormat DataFormat = DefaultDataFormat;
  bool DetectXML = false;
  bool DetectHTML = false;
  bool DetectBinary = false;
  bool DetectUnicode = false;
  bool DetectASCII = false;
  bool WriteBOM = true;
  bool PreserveBOM = true;

  // Reads the keys of Section; an absent caption reads empty, every other absent key as a new definition has it.
  static std::unique_ptr<TTarvexDataFormatPrefs> CreateFromIni(const TMemIniFile& Ini, const std::u16string& Section);
  void Save(TMemIniFile& Ini, const std::u16string& Section) const;
  std::unique_ptr<TTarvexDataFormatPrefs> Clone() const { return std::make_unique<TTarvexDataFormatPrefs>(*this); }
  friend bool operator==(const TTarvexDataFormatPrefs&, const TTarvexDataFormatPrefs&) = default;
};

// One external editor. Its extension masks are compiled on reading and cloning; an editor without masks (none
// typed, or a list that does not parse) serves every file.
class TTarvexEditorPrefs {
 public:
  TTarvexEditorPrefs();
  ~TTarvexEditorPrefs();
  TTarvexEditorPrefs(const TTarvexEditorPrefs&) = delete;
  TTarvexEditorPrefs& operator=(const TTarvexEditorPrefs&) = delete;

  std::u16string Caption = u"New Editor";
  std::u16string CommandLine;
  std::u16string WorkingFolder;
  std::u16string Extensions;
  bool Default = false;
  bool AllFiles = false;

  static std::unique_ptr<TTarvexEditorPrefs> CreateFromIni(const TMemIniFile& Ini, const std::u16string& Section);
  void Save(TMemIniFile& Ini, const std::u16string& Section) const;
  std::unique_ptr<TTarvexEditorPrefs> Clone() const;
  void CompileMasks();
  bool HasMasks() const { return masks_ != nullptr; }
  // True when the editor has no extension masks or they match the file.
  bool Matches(std::u16string_view FullPath, std::u16string_view FileName) const;

 private:
  std::unique_ptr<TFileMasks> masks_;
};

// Which files an installed navigation scheme serves.
struct TFNSMask {
  std::u16string FileName;  // the scheme file's name, without folder
  std::u16string Masks;
  bool Detailed = false;
  friend bool operator==(const TFNSMask&, const TFNSMask&) = default;
};

// What a file is read with: the data format and the five detection switches.
struct TDataFormatChoice {
  TVQEditDataFormat DataFormat = dfBytes;
  bool DetectXML = false;
  bool DetectHTML = false;
  bool DetectBinary = false;
  bool DetectUnicode = false;
  bool DetectASCII = false;
  friend bool operator==(const TDataFormatChoice&, const TDataFormatChoice&) = default;
};

// The four pairs of text-layout indices that the model stores.
enum class TLayoutPair { Regex, Results, Edit, Forum };

// The tab sizes of the results and the editor.
inline constexpr int32_t kTabSizeDefault = 8;
inline constexpr int32_t kTabSizeMax = 64;

// The section of the settings file that holds the proxy settings.
inline constexpr char16_t kProxySettingsSection[] = u"ProxySettings";

class TTarvexPrefs : public TTarvexConvertPrefs {
 public:
  // Uses the program-wide lists of installed schemes and the program-wide proxy settings, made on first use.
  TTarvexPrefs();
  // Uses the given lists and proxy settings (tests; the dialog's working copy shares the program's).
  TTarvexPrefs(TCSCSList& ColoringSchemes, TFileNavigatorList& NavigationSchemes, TProxySettings& Proxy);
  ~TTarvexPrefs() override;

  // ---- Layouts and carets ----
  edsvc::TTextLayoutConfigList TextLayouts;
  edsvc::TCaretConfigList Carets;

  // ---- Palettes: a preset number each, and the custom palettes ----
  int32_t RegexColorsPreset = 0;  // 0 default, 1 white on black, 2 no colouring, other: RegexColors
  std::unique_ptr<TSyntaxColors> RegexColors;
  int32_t ResultsColorsPreset = 0;  // 0 default, 1 white on black, other: ResultsColors
  bool FountainColors = true;
  std::unique_ptr<TSyntaxColors> ResultsColors;
  std::unique_ptr<TSyntaxColors> ResultsPrintColors;
  int32_t SyntaxColorsPreset = 0;  // 0 to 5 the built-in palettes, other: SyntaxColors
  std::unique_ptr<TSyntaxColors> SyntaxColors;
  std::unique_ptr<TSyntaxColors> SyntaxPrintColors;

  // ---- Panels, dialogs, input boxes (ExpandPlaceholders, PreserveFileDate, UseRecycleBin live in the base) ----
  int32_t RememberSearchTerms = 0;  // 0 nothing, 1 the item itself, 2 the path of its file
  std::u16string MyDocsFolder;
  bool UseMyDocsFolder = false;
  bool RegexShowSpaces = true;
  bool RegexShowLineBreaks = true;
  int32_t RegexTextLayout = 0;
  int32_t RegexTextLayoutToggleRTL = -1;

  // ---- Text encodings ----
  std::vector<std::unique_ptr<TTarvexDataFormatPrefs>> DataFormats;
  TVQEditDataFormat DefaultDataFormat = dfBytes;  // files no definition matches (the field shadows the global)
  bool DefaultDetectBinary = true;
  bool DefaultDetectUnicode = true;

  // ---- Results ----
  bool ShowBackupFiles = false;
  bool ResultsRelativePaths = false;
  bool ResultsFold = false;
  bool ResultsCtrlWheel = true;  // true: Ctrl+wheel does not zoom
  bool ResultsShowSpaces = false;
  bool ResultsShowLineBreaks = false;
  int32_t ResultsTabSize = 8;
  int32_t ResultsTextLayout = 0;
  int32_t ResultsTextLayoutToggleRTL = -1;

  // ---- Editor ----
  bool EditNextPrevResults = false;
  bool EditNextPrevFile = false;
  bool EditCtrlWheel = true;
  bool EditShowSpaces = false;
  bool EditShowLineBreaks = false;
  int32_t EditTabSize = 8;
  // Entries "file name=masks", or the file name alone for a scheme without masks.
  std::vector<std::u16string> CSCSMasks;
  std::vector<TFNSMask> FNSMasks;
  std::u16string FoldingMasks;
  int32_t EditTextLayout = 0;
  int32_t EditTextLayoutToggleRTL = -1;
  std::vector<std::unique_ptr<TTarvexEditorPrefs>> Editors;

  // ---- General ----
  bool ExplorerFolder = false;
  bool ExplorerFolderRecurse = false;
  bool SendTo = false;
  bool SendToRecurse = false;
  edsvc::TVQFontData AssistantFont;
  int32_t ForumTextLayout = 0;
  int32_t ForumTextLayoutToggleRTL = -1;
  bool AssistantMouse = true;

  // The base's defaults and this model's (one name for both: the base calls it while loading its defaults).
  void LoadDefaults() override;
  void SetDefaults() { LoadDefaults(); }
  // Reads the base and conversion keys, then this model's, over the current values; the INI stays open.
  void Load() override;
  // Writes the same keys in the same order; nothing reaches the disk before CloseIniFile(true).
  void Save() override;
  // Writes the settings file readable by its owner only while it holds the proxy password.
  void CloseIniFile(bool WriteBack) override;
  // Copies every setting of Source (another TTarvexPrefs; a plain conversion set copies only the base part).
  void Assign(const TTarvexBasePrefs& Source) override;
  // The declaration of a stored setting of this class (not of the conversion and base classes), by section and key;
  // null when none.
  static const TSetting<TTarvexPrefs>* FindWindowSetting(std::u16string_view Section, std::u16string_view Key);
  // A stored setting of section "Prefs" or another, whichever class declares it: its value (nullopt when no class
  // declares the key), a new value (nothing when none declares it), and the range of an integer setting.
  std::optional<TSettingValue> Setting(std::u16string_view Section, std::u16string_view Key) const;
  void SetSetting(std::u16string_view Section, std::u16string_view Key, const TSettingValue& Value);
  std::pair<int32_t, int32_t> SettingRange(std::u16string_view Section, std::u16string_view Key) const;
  // Every stored setting of this class, group by group in the file's order.
  static std::vector<const TSetting<TTarvexPrefs>*> WindowSettings();

  // ---- Per-file answers ----
  // Rebuilds the snapshot that DataFormatFor and WriteBOMFor read; a mask that does not parse drops every
  // definition's masks (no file matches; the defaults apply).
  void CompileDataFormatMasks();
  // Has the colouring, navigation and folding masks rebuilt from the entries (a bad mask drops its own list only)
  // when a scheme is next asked for: a run without a window never asks, and compiles none.
  void CompileSchemeMasks();
  // What a file is read with: the first definition whose masks match, else the defaults.
  TDataFormatChoice DataFormatFor(std::u16string_view FullPath, std::u16string_view FileName) const;
  // Whether a written file gets a byte-order mark. HadBOMKnown false: a new file.
  bool WriteBOMFor(std::u16string_view FileName, bool HadBOM, bool HadBOMKnown) const;
  TVQEditDataFormat ReadFormatOf(std::u16string_view Path, std::u16string_view Name, bool& DetectASCII,
                                 bool& DetectUnicode, bool& DetectBinary, bool& DetectHTML, bool& DetectXML) override;
  bool WriteBOMOf(std::u16string_view Path, bool HadBOM, bool Preserve) override;

  // The custom colouring scheme of a file (a trailing backup extension ignored), with the editor palette set on
  // it; null when none serves the file or its scheme does not load.
  TCSCSParser* SyntaxSchemeFor(std::u16string_view FileName);
  // The navigation scheme of a file and whether it is detailed; without one, whether the folding masks match.
  bool FileNavigationFor(std::u16string_view FileName, TFileNavigatorParser*& Scheme, bool& Detailed);
  // The parser of the last installed colouring scheme named "XML.vqcscs"; null when none.
  TCSCSParser* XMLSchemeParser();

  // ---- Palettes in force ----
  const TSyntaxColors& GetRegexColors() const;
  const TSyntaxColors& GetResultsColors() const;
  const TSyntaxColors& GetResultsPrintColors() const;
  const TSyntaxColors& GetSyntaxColors() const;
  const TSyntaxColors& GetSyntaxPrintColors() const;

  // ---- Layouts ----
  // After the layout list changed (Layout and ToggleLayout are the dialog's new choice): every stored pair with
  // an index not below the number of layouts becomes (Layout, ToggleLayout); the others stay.
  void ResetLayoutPairs(int32_t Layout, int32_t ToggleLayout);
  int32_t& LayoutOf(TLayoutPair Pair);
  int32_t& ToggleLayoutOf(TLayoutPair Pair);
  int32_t LayoutOf(TLayoutPair Pair) const { return const_cast<TTarvexPrefs*>(this)->LayoutOf(Pair); }
  int32_t ToggleLayoutOf(TLayoutPair Pair) const { return const_cast<TTarvexPrefs*>(this)->ToggleLayoutOf(Pair); }

  // The right-to-left toggle of one text area: its layout and the one kept for the other direction change places
  // (none kept: the first layout of the other direction, made when the list has none).
  void ToggleLayoutDirection(TLayoutPair Pair);
  // Whether the area's layout reads right to left.
  bool LayoutRightToLeft(TLayoutPair Pair) const;

  // Lets the user edit TextLayouts and Carets in the layout dialog (Layout and ToggleLayout: the indices shown
  // and chosen); on OK every stored pair that points past the new list takes the choice. True on OK.
  bool EditTextLayouts(int32_t& Layout, int32_t& ToggleLayout, QWidget* Parent = nullptr);

  // ---- Putting the settings onto editor controls; each ends by repainting the control ----
  // Input boxes (multi-line, one-line, comments): the input-box layout and the regex palette (also given to the
  // box's parser); the first two also Ctrl+wheel zoom and the boxes' spaces and line breaks.
  void ApplyRegexBoxPrefs(TVQCustomEditorControl& Box);
  void ApplyRegexEditPrefs(TVQCustomEditorControl& Box);
  void ApplyCommentBoxPrefs(TVQCustomEditorControl& Box);
  // The editor panel's editor and the one-line example boxes: the editor layout and palette, active line always
  // highlighted, zoom unless EditCtrlWheel, the editor's spaces, line breaks and tab size.
  void ApplyEditorPrefs(TVQCustomEditorControl& Editor);
  void ApplyEditEditorPrefs(TVQCustomEditorControl& Editor);
  // The results view and its one-line controls likewise with the results settings; the undo view takes only the
  // results layout and palette.
  void ApplyResultsEditPrefs(TVQCustomEditorControl& Control);
  void ApplyResultsViewPrefs(TVQCustomEditorControl& View);
  void ApplyUndoViewPrefs(TVQCustomEditorControl& View);
  // The forum message box: the forum layout, the editor palette (also given to its parser), no active line.
  void ApplyForumEditPrefs(TVQCustomEditorControl& Box);
  // The printed results: the results print palette to the printer's parser, no bracket highlights, the results'
  // spaces, line breaks and tab size, and word wrap at the page width with continuation lines indented by 10.
  void ApplyResultsPrinterPrefs(TVQEditorSyntax& Printer);
  // The caret of the control's current mode from layout Layout; nothing when both modes name the same caret.
  void UpdateCaret(TVQCustomEditorControl& Control, int32_t Layout);
  void UpdateRegexCaret(TVQCustomEditorControl& Box) { UpdateCaret(Box, RegexTextLayout); }
  void UpdateEditorCaret(TVQCustomEditorControl& Editor) { UpdateCaret(Editor, EditTextLayout); }

  // ---- External editors ----
  int EditorCount() const { return static_cast<int>(Editors.size()); }
  TTarvexEditorPrefs& GetEditor(int Index) const { return *Editors.at(static_cast<size_t>(Index)); }

  TProxySettings& Proxy() const { return *proxy_; }
  TCSCSList& ColoringSchemes() const { return *cscsList_; }
  TFileNavigatorList& NavigationSchemes() const { return *fnsList_; }

 private:
  struct TFormatRules;
  struct TSchemeMasks;

  void CreatePalettes();
  void LoadLayoutPair(const char16_t* LayoutKey, const char16_t* ToggleKey, TLayoutPair Pair);
  void RebuildSchemeEntries(bool FromIni);
  // The scheme masks, compiled first when the entries changed since (the thread that asks for schemes).
  TSchemeMasks& SchemeMasks();

  TCSCSList* cscsList_;
  TFileNavigatorList* fnsList_;
  TProxySettings* proxy_;
  // The snapshot the per-file answers read, replaced whole by CompileDataFormatMasks. Readers take the plain
  // pointer without counting references (a shared count would bounce between the workers' caches on every
  // lookup); a replaced snapshot stays alive with the object, since a worker may still be reading it, and
  // snapshots are replaced only when the settings change.
  std::atomic<const TFormatRules*> rules_{nullptr};
  std::vector<std::unique_ptr<const TFormatRules>> allRules_;
  std::unique_ptr<TSchemeMasks> schemeMasks_;
};

// The program-wide lists of installed schemes, made on first use (main thread).
TCSCSList& InstalledColoringSchemes();
TFileNavigatorList& InstalledNavigationSchemes();
// The built-in text-encoding definitions, in their order.
std::vector<std::unique_ptr<TTarvexDataFormatPrefs>> DefaultDataFormatDefinitions();
