// Shaped display lines for the complex-script layouts of the text editor (left to right and right to left).
//
// A TUniscribeLine is one display line cut into runs of one script, one direction and one font style: text runs
// (shaped into glyphs), space runs and tab runs (never shaped: spaces are counted, tabs are sized by the editor's
// tab rule). The runs keep their logical order; VisualToLogical and LogicalToVisual give the order on screen, from
// the bidirectional levels of the line. The bidirectional levels come from ICU, the logical attributes (cluster,
// word and line-break positions) from QTextBoundaryFinder, and each text run is shaped by Qt's text layout (its
// HarfBuzz shaper) with one font of the fallback list.
//
// A TUniscribeLineCache keeps the shaped lines of one view in 4,096 slots keyed by display line mod 4,096, and
// remembers which fallback font served each script and Unicode block, so later runs skip the search. The window
// thread (painting, caret work) and the layout worker (word wrap) share a cache: CacheLock guards the slots, keys and
// use counts, WorkLock the building of runs; the two are never held together.
//
// Units. Positions given to and answered by the queries are byte offsets of the text buffer (64-bit), or offsets
// from the line's start where a name says so. Character indexes count UTF-16 code units of the line's text. Pixels
// are whole pixels; x grows to the right inside a run and a line (a right-to-left layout mirrors it when painting).
// A column counts the characters that are not combining marks (the second half of a surrogate pair counts with the
// first).
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TVQEditorData;

// Font styles of a run: bold 1, italic 2, underline 4, strike-out 8.
using TUniscribeFontStyle = uint8_t;
constexpr TUniscribeFontStyle usfBold = 1, usfItalic = 2, usfUnderline = 4, usfStrikeOut = 8;

// Run kinds; odd kinds lie in a right-to-left item.
enum TUniscribeRunKind : uint8_t {
  urkTextLTR = 0,
  urkTextRTL = 1,
  urkSpacesLTR = 2,
  urkSpacesRTL = 3,
  urkTabLTR = 4,
  urkTabRTL = 5
};
inline bool IsTextRunKind(uint8_t Kind) { return Kind <= urkTextRTL; }
inline bool IsTabRunKind(uint8_t Kind) { return Kind >= urkTabLTR; }
inline bool IsRightToLeftKind(uint8_t Kind) { return (Kind & 1) != 0; }

// One logical run.
struct TUniscribeRunDetails {
  int32_t Width = 0;  // pixels: text runs from shaping, space runs counted, tab runs from the tab rule
  int32_t Chars = 0;  // characters that are not combining marks; a tab run holds -1
  int32_t Span = 0;   // the run's length in buffer bytes
  uint8_t Kind = 0;   // TUniscribeRunKind
  uint8_t FontStyle = 0;
  uint8_t FontIndex = 0;  // text runs: the fallback font that shaped it (see TUniscribeLineCache::FontCount)
};

// A style boundary: from character Start on, Style. A style list ascends by Start, begins at 0 and may end with an
// entry at or beyond the line's length.
struct TUniscribeLineStyle {
  int32_t Start = 0;
  TUniscribeFontStyle Style = 0;
};
using TUniscribeLineStyles = std::vector<TUniscribeLineStyle>;

// An item: a stretch of one script at one bidirectional level, starting at a character of the line.
struct TUniscribeItem {
  int32_t Start = 0;
  uint8_t Level = 0;   // bidirectional embedding level; odd: right to left
  uint8_t Script = 0;  // TUnicodeScript; 0 when no font covers it (shaped without script preference)
};

// Logical attributes, one byte per character.
constexpr uint8_t ulaSoftBreak = 1, ulaWhiteSpace = 2, ulaCharStop = 4, ulaWordStop = 8;

// A place the caret can stand on a shaped line: a character boundary inside a text or space run, with its x from
// the line's visual left edge. Trailing: the place is the far edge of the character before Offset in the run's own
// direction (the side a caret at a line end or after a direction change is drawn on).
struct TUniscribeCaretPlace {
  int X = 0;
  int64_t Offset = 0;  // buffer offset
  int Visual = 0;      // visual run index
  bool Trailing = false;
};

class TUniscribeLineCache;

class TUniscribeLine {
 public:
  static constexpr int kNoKey = -1;         // layout discarded, object kept in its slot for reuse
  static constexpr int kTemporaryKey = -2;  // in no slot; freed when its last user lets go

  TUniscribeLine(int Key, int TextLength);
  // Used again for another key: the arrays keep their capacity.
  void Reinit(int Key, int TextLength);

  int32_t LineKey = kNoKey;
  int32_t UseCount = 0;
  // Items[i] starts run i; one more item ends the list at the line's length.
  std::vector<TUniscribeItem> Items;
  std::vector<TUniscribeRunDetails> Runs;
  std::vector<int32_t> VisualToLogical, LogicalToVisual;
  // First glyph of each run in visual order, then GlyphCount; space and tab runs have none.
  std::vector<int32_t> GlyphStarts;
  int32_t RunCount = 0;
  std::vector<uint8_t> LogAttrs;
  // Per character: the index (from its run's first character) of the first character of its cluster; characters
  // sharing a value are drawn and selected together.
  std::vector<uint16_t> Clusters;
  // The glyphs of the runs, run after run in visual order, with their advances.
  std::vector<uint32_t> Glyphs;
  std::vector<int32_t> Advances;
  int32_t GlyphCount = 0;  // 0: the text runs still have to be shaped

  // ---- What the queries read besides the arrays above.
  std::u16string Text;              // the line's characters
  std::vector<int64_t> CharOffset;  // per character its offset from the line start, then the line's byte length
  int64_t LineStart = 0;            // the buffer offset of the line's first character
  bool RightToLeftBase = false;     // itemized with a right-to-left base level
  // Per visual run: its left x on the line, after PlaceRuns; one more entry holds the line's width.
  std::vector<int32_t> VisualX;
  // Per logical run: the columns it takes (text and spaces their Chars, a tab what the tab rule gave it).
  std::vector<int32_t> RunColumns;
  // Per logical text run: the x of each character boundary from the run's left edge (one more than the run's
  // UTF-16 units), and its glyphs as Qt draws them (positions relative to the run's left edge and the baseline).
  struct TShaped {
    std::vector<int32_t> BoundaryX;
    QList<QGlyphRun> GlyphRuns;
  };
  std::vector<TShaped> Shaped;

  // ---- Restyling in place.
  // Every run gets Style. False (and the runs from the refused one down to the first left as they are) when a
  // change is needed while others hold the line.
  bool SetLineStyle(TUniscribeFontStyle Style);
  // Each run takes the style of the entry covering its first character; false when an entry starts inside a run
  // (the line must be built again) or a change is needed while others hold the line.
  bool SetLineStyles(const TUniscribeLineStyles& Styles);

  // ---- Runs and offsets. Offset arguments named "from the line start" are byte offsets from LineStart.
  int CharCount() const { return static_cast<int>(Text.size()); }
  int64_t ByteLength() const { return CharOffset.empty() ? 0 : CharOffset.back(); }
  int RunFirstChar(int Run) const { return Items[static_cast<size_t>(Run)].Start; }
  int RunEndChar(int Run) const { return Items[static_cast<size_t>(Run) + 1].Start; }
  // The logical run holding Offset (from the line start); Offset becomes the offset within that run.
  int RunAtOffset(int64_t& Offset) const;
  // The visual index of the run holding Offset (from the line start); at a run boundary with PreferEarlier the run
  // before it (Offset stays 0). RunCount when Offset lies beyond every run.
  int VisualRunAtOffset(int64_t& Offset, bool PreferEarlier) const;
  int64_t RunStartOffset(int Run) const;
  int64_t VisualRunStartOffset(int Visual) const {
    return RunStartOffset(VisualToLogical[static_cast<size_t>(Visual)]);
  }
  const TUniscribeRunDetails& RunInfo(int Run) const { return Runs[static_cast<size_t>(Run)]; }
  const TUniscribeRunDetails& VisualRunInfo(int Visual) const {
    return Runs[static_cast<size_t>(VisualToLogical[static_cast<size_t>(Visual)])];
  }
  // The character index of an offset from the line start (the character starting at or holding it).
  int CharAtOffset(int64_t Offset) const;
  // The character does not count as a column: a combining mark, or the second half of a surrogate pair.
  bool IsColumnless(int Char) const;
  // The columns of characters From..To-1.
  int CountColumns(int From, int To) const;

  // ---- Columns. A run is reversed when its direction differs from the layout's (RightToLeftLayout): its columns
  // then count from its logical end, less 1 unless AtEnd.
  // The column of an offset (from the run's start) inside the text or space run shown at Visual.
  int CaretStopsInRun(int Visual, bool AtEnd, bool RightToLeftLayout, int64_t Offset) const;
  // The buffer offset of Column in the run at Visual: exactly a stop with that column, else the nearer candidate
  // (RoundDown and RoundUp force a side). ColumnReached: the column taken.
  int64_t ColumnToPos(int Visual, int Column, bool AtEnd, bool RightToLeftLayout, bool RoundUp, bool RoundDown,
                      int& ColumnReached) const;
  // The columns of the line before a buffer offset, the runs taken in logical order (PlaceRuns done: a tab takes the
  // columns its rule gave it).
  int ColumnOfOffset(int64_t Offset) const;
  // The buffer offset where the logical walk reaches Target columns (never inside a cluster; StopBeforeTab: before
  // a tab that would pass Target); Column: the columns there.
  int64_t OffsetOfColumn(int Target, bool StopBeforeTab, int& Column) const;

  // ---- Pixels. Char is relative to the run's first character; -1 is its last.
  // Adds the character's edges to Left and Right (from the run's left edge); true for a right-to-left character.
  bool CharEdges(int Visual, int Char, int& Left, int& Right) const;
  // The character of the run at Visual under X (from the run's left edge): RunLength = the run's characters, Char
  // the character (clamped into the run), Trailing whether X lies on its far half in reading direction.
  void XToChar(int Visual, int X, int& RunLength, int& Char, bool& Trailing) const;
  // The pixels of characters From..To-1 of logical run Run: Offset from the run's left edge, and Width.
  void MeasureRunPart(int Run, int From, int To, int& Offset, int& Width) const;
  // Widens From..To (characters of Run) to whole clusters; true when something moved.
  bool SnapToClusters(int Run, int& From, int& To) const;
  // Gives each visual run its x; tab runs get their width and columns from TabRule(column, x) -> {columns,
  // pixels}, called in logical order with the column and the x reached in logical order (the two agree on lines
  // of one direction; a tab inside a right-to-left item is sized where it stands logically).
  // SpaceWidth, when not negative, sizes the space runs instead of the font's space.
  void PlaceRuns(const std::function<std::pair<int, int>(int Column, int X)>& TabRule, int SpaceWidth = -1);
  int LineWidth() const { return VisualX.empty() ? 0 : VisualX.back(); }
  // The x of a buffer offset on the line (PlaceRuns done). At a run boundary Trailing takes the edge of the run
  // before it (the caret's trailing side), else the edge of the run that starts there.
  int XOfOffset(int64_t Offset, bool Trailing) const;
  // Every caret place of the line, ascending by x (PlaceRuns done). The line's logical end appears once, trailing.
  void CaretPlaces(std::vector<TUniscribeCaretPlace>& Out) const;
  // The buffer offset nearest to X (from the line's left edge); Trailing as for the caret places.
  int64_t OffsetAtX(int X, bool& Trailing) const;

  // ---- Word moves (WordChars: a set of general categories; empty: cluster by cluster to white space).
  // Position moves to the start of the word before it; false when it is at the line start.
  bool PrevWordBegin(uint32_t WordChars, bool StopAtWordStops, int64_t& Position) const;
  // Position moves to the start of the next word (ToWordEnd: the end of the next word); false at the line end.
  bool NextWordBoundary(uint32_t WordChars, bool StopAtWordStops, int64_t& Position, bool ToWordEnd) const;

  // ---- Wrap points of logical run Run; answers are buffer offsets.
  // The last soft break after the run's first character before which the run holds at most Budget columns (a run
  // that is not the line's first and begins at a soft break offers its start too).
  bool SoftBreakWithinChars(int Run, int Budget, int64_t& Position) const;
  // The last character stop after the run's first character before which it holds at most Budget columns; none:
  // the run's end in the line's first run, else its start.
  int64_t CharStopWithinChars(int Run, int Budget) const;
  // The last soft break whose leading edge lies within Width pixels of the run's reading start.
  bool SoftBreakWithinWidth(int Run, int Width, int64_t& Position) const;
  // The last character stop within Width; none: in the first run its first stop (a line holds a cluster at least),
  // else the run's start.
  int64_t CharStopWithinWidth(int Run, int Width) const;
  bool LastSoftBreak(int Run, int64_t& Position) const;

 private:
  friend class TUniscribeLineCache;
  // The x of a character boundary (from the run's start character) from the run's left edge.
  int BoundaryX(int Run, int Boundary) const;
  // The leading-edge x of character Char (from the run's first) measured from the run's reading start.
  int LeadingFromStart(int Run, int Char) const;
  int64_t BufferOffsetOfChar(int Char) const { return LineStart + CharOffset[static_cast<size_t>(Char)]; }
};

class TUniscribeLineCache {
 public:
  static constexpr int kSlotCount = 4096;
  static constexpr int kKeepGlyphs = 512;    // ReleaseLine keeps lines of at most this many glyphs in their slots
  static constexpr int kMaxRunChars = 1024;  // longer text runs are cut at a cluster boundary before shaping
  static constexpr int kNotTried = -1, kNoFontServed = -2;

  // Fonts: the fallback font names, the view's font first; Base: the view's font (size and hinting).
  TUniscribeLineCache(const QStringList& Fonts, const QFont& Base, TUniscribeFontStyle DefaultStyle, bool RightToLeft);
  ~TUniscribeLineCache();
  TUniscribeLineCache(const TUniscribeLineCache&) = delete;
  TUniscribeLineCache& operator=(const TUniscribeLineCache&) = delete;
  // A cache with the same fonts, default style and direction, and nothing else.
  std::unique_ptr<TUniscribeLineCache> Clone() const;

  bool RightToLeft() const { return rightToLeft_; }
  const QFont& BaseFont() const { return base_; }
  TUniscribeFontStyle DefaultStyle() const { return defaultStyle_; }
  // The fallback fonts; an empty list stands for the base font alone.
  void SetFonts(const QStringList& Fonts);
  const QStringList& Fonts() const { return fonts_; }
  // Fonts().size() + 1: the last index stands for the base font with the system's own fallback.
  int FontCount() const { return static_cast<int>(fonts_.size()) + 1; }
  // Forgets every layout, the fonts made, what served which script; takes the new settings.
  void Reset(const QStringList& Fonts, const QFont& Base, bool RightToLeft, TUniscribeFontStyle DefaultStyle);
  void FreeScriptCaches();

  // The line of Key with one more use, or null.
  TUniscribeLine* GetLine(int Key);
  // The same without the lock and without counting a use.
  TUniscribeLine* PeekLine(int Key) const;
  // Builds (itemizes, breaks, shapes) the line of Text; CharEnds holds the offset after each character, relative
  // to the line's start, which lies at buffer offset LineStart. A negative Key builds a temporary line. MayEvict
  // lets a valid line of another key in the slot be replaced when nobody uses it; otherwise such a clash builds a
  // temporary line. The caller holds one use of the answer.
  TUniscribeLine* BuildLine(int Key, std::u16string Text, std::vector<int64_t> CharEnds, int64_t LineStart,
                            bool MayEvict, const TUniscribeLineStyles* Styles);
  // The same for the buffer's text between LineStart and LineEnd.
  TUniscribeLine* BuildLine(int Key, const TVQEditorData& Data, bool MayEvict, const TUniscribeLineStyles* Styles,
                            int64_t LineEnd, int64_t LineStart);
  // Shapes the text runs of a line whose GlyphCount is 0 (after restyling).
  void ShapeRuns(TUniscribeLine& Line);
  // One use less; a temporary line without users is freed.
  void PutLine(TUniscribeLine* Line);
  // One use less; a line without users is kept in its slot for reuse only when it holds at most kKeepGlyphs glyphs.
  void ReleaseLine(TUniscribeLine* Line);
  void InvalidateAll();
  // Lines First..Last lose their layout; with a Shift the lines after Last move to their keys plus Shift.
  void InvalidateLines(int First, int Last, int Shift);
  // Every valid line gets Style (lines held by others are left alone).
  void RestyleAll(TUniscribeFontStyle Style);
  int MaxLine() const { return maxLine_; }

  // What served a script and Unicode block: a font index, kNotTried or kNoFontServed.
  int RememberedFont(int Script, int Block) const;

  // ---- Painting: runs are drawn with their left edge at Origin.x and their baseline at Origin.y.
  void DrawRun(QPainter& Painter, const TUniscribeLine& Line, int Run, const QColor& Colour, QPoint Origin) const;
  // Characters From..To-1 of a text run only (whole clusters); Origin is the run's left edge, as for DrawRun.
  void DrawRunPart(QPainter& Painter, const TUniscribeLine& Line, int Run, const QColor& Colour, QPoint Origin,
                   int From, int To) const;

  // For tests and diagnostics: line objects alive, fallback searches made, runs shaped.
  int LinesAlive() const { return linesAlive_.load(); }
  int FontSearches() const { return fontSearches_.load(); }
  int RunsShaped() const { return runsShaped_.load(); }

 private:
  TUniscribeLine* NewLine(int Key, int TextLength);
  void FreeLine(TUniscribeLine* Line);
  // Items, logical attributes and runs of the line's text (under WorkLock).
  void BuildRuns(TUniscribeLine& Line, const TUniscribeLineStyles* Styles);
  // Shapes the text runs First..Last (of one item, with only space runs between them) in one call with font
  // FontIndex; with CheckGlyphs false when the font has none of their characters.
  bool ShapeRuns(TUniscribeLine& Line, int First, int Last, int FontIndex, bool CheckGlyphs);
  int Slot(int Key) const { return Key % kSlotCount; }
  // The font that shapes text runs of FontIndex in Style, and the pixels of one space (under the work lock).
  const QFont& RunFont(int FontIndex, TUniscribeFontStyle Style);
  int SpaceWidth(TUniscribeFontStyle Style);

  QStringList fonts_;
  QFont base_;
  // Read by the window thread and the layout worker; Reset changes them under the work lock.
  std::atomic<TUniscribeFontStyle> defaultStyle_{0};
  std::atomic<bool> rightToLeft_{false};
  std::array<TUniscribeLine*, kSlotCount> slots_{};
  int maxLine_ = 0;
  mutable std::mutex cacheLock_;
  std::mutex workLock_;
  // Fonts made per style (16 combinations) and index, made on first use.
  std::array<std::vector<std::unique_ptr<QFont>>, 16> runFonts_;
  std::array<int, 16> spaceWidths_{};
  // Per script (TUnicodeScript) and Unicode block: the font index that served it, kNotTried or kNoFontServed.
  std::vector<std::array<int8_t, 106>> fallbackMemory_;
  std::atomic<int> linesAlive_{0}, fontSearches_{0}, runsShaped_{0};
};
