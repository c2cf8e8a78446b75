// Match highlighting: a parser that colours every occurrence of a search text, or with Lines every line that
// contains it (with Invert every line that does not).
//
// A search text without a line break (or any text with Lines) is found line by line, so each editor view colours
// what it paints, never in the background. A text that spans lines makes the views share one data, and a text
// longer than Threshold (1 MB) is then coloured by the background thread. Every setter stops a running
// background parse before it changes what the thread reads.
//
// Searching uses the buffer's own literal searches: byte searches for SearchBytes in byte buffers, text searches
// for SearchText otherwise.
#pragma once

#include <string>

#include "editorfeatures/SyntaxParser.h"
#include "textbuffer/VQEditData.h"

// Colouring data of the match highlighter: Clear(-3) clears like -1.
class TSyntaxDataMatches : public TSyntaxDataThreaded {
 public:
  void Clear(int32_t Scope) override { TSyntaxDataThreaded::Clear(Scope == -3 ? -1 : Scope); }
};

class TSyntaxParserMatches : public TSyntaxParserThreaded {
 public:
  static constexpr int64_t kThreshold = 0x100000;

  TSyntaxParserMatches();
  ~TSyntaxParserMatches() override;

  TSyntaxColor ColorPlain;  // colour 0: text between matches
  TSyntaxColor ColorMatch;  // colour 1: a match, or a matching line

  const std::u16string& SearchText() const { return searchText_; }
  const std::string& SearchBytes() const { return searchBytes_; }
  bool Caseless() const { return caseless_; }
  bool Lines() const { return lines_; }
  bool Invert() const { return invert_; }
  bool WholeWords = false;

  // Stores the text (lowercased while Caseless) and clears SearchBytes.
  void SetSearchText(std::u16string_view S);
  // Stores the bytes (ASCII letters upper-cased while Caseless) and clears SearchText.
  void SetSearchBytes(std::string_view Bytes);
  // On: folds the stored text. Off does not restore its case: set the options before the text.
  void SetCaseless(bool Value);
  // Off also turns Invert off.
  void SetLines(bool Value);
  // On also turns Lines on and makes the data per view.
  void SetInvert(bool Value);

  int32_t GetColorCount() const override { return 2; }
  const TSyntaxColor* GetColor(int32_t Index) const override { return Index == 1 ? &ColorMatch : &ColorPlain; }
  std::u16string GetColorName(int32_t /*Index*/) const override { return {}; }
  void SetColors(const TSyntaxColors& Colors) override;
  void ResetColors() override;
  std::unique_ptr<TSyntaxData> CreateData() override { return std::make_unique<TSyntaxDataMatches>(); }
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  // Aborts a search running in the thread first.
  void StopBackgroundParse() override;
  void Restarting() override;

 protected:
  // There is something to search for in Text.
  virtual bool HasSearch() const;
  // The start of the next match from Pos before SearchLimit (-1: none), with Pos moved past it; Limit bounds the
  // look at the character after a match for whole words.
  virtual int64_t FindMatch(PosVQEdit& Pos, int64_t SearchLimit, int64_t Limit);
  // Per view unless the search text spans lines without Lines.
  virtual void ApplyLineLocality();

 private:
  bool IsWordCharAt(int64_t Offset, bool Before, bool Bytes) const;

  std::u16string searchText_;
  std::string searchBytes_;
  bool caseless_ = false;
  bool lines_ = false;
  bool invert_ = false;
};
