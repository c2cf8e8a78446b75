// The run controller's compiling half: the owned action turned into up to five matchers (file filter, file
// sectioning, main action, extra processing, context) with the run's placeholder table, path placeholders and
// shared named-group chain, and the per-worker copies of all of them.
//
// CompileAction runs on the thread that starts the run while no worker exists. It holds the lock of the
// process-wide flavour parsers for its whole length, so two compilations (two windows, a windowless run) take
// turns. A failed compile raises ESearchTextException or EQVXRegexParser naming the text box, the term and the
// range at fault (Step stays -1 for the sequence runner to fill in); whatever was compiled is freed by the next
// compile.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/TarvexMatcher.h"
#include "core/TarvexRegexFlavour.h"
#include "model/TarvexAction.h"
#include "model/TarvexPlaceholders.h"

// One worker's copies: its placeholder tables, its named-group chain and its clones of the five matchers.
class TTarvexWorkerMatchers {
 public:
  TTarvexWorkerMatchers() = default;
  ~TTarvexWorkerMatchers();
  TTarvexWorkerMatchers(const TTarvexWorkerMatchers&) = delete;
  TTarvexWorkerMatchers& operator=(const TTarvexWorkerMatchers&) = delete;

  std::unique_ptr<TTarvexPlaceholders> Placeholders;
  std::unique_ptr<TTarvexPathExtracter> PathExtracter;
  TPatternGroup* Groups = nullptr;                          // owned chain
  std::array<std::unique_ptr<TTarvexMatcher>, 5> Matchers;  // by kind; null for a part not in use
};

class TTarvexCore : public TTarvexPlaceholderFactory {
 public:
  TTarvexCore();
  ~TTarvexCore() override;
  TTarvexCore(const TTarvexCore&) = delete;
  TTarvexCore& operator=(const TTarvexCore&) = delete;

  std::unique_ptr<TTarvexAction> Action;  // the action of the run (a copy prepared for it)
  // The matchers by kind (0 file filter, 1 file sectioning, 2 main action, 3 extra processing, 4 context).
  std::array<std::unique_ptr<TTarvexMatcher>, 5> Matchers;
  std::unique_ptr<TTarvexPlaceholders> Placeholders;
  std::unique_ptr<TTarvexPathExtracter> PathExtracter;
  TPatternGroup* SharedGroups = nullptr;  // owned chain of the named groups of all regular expressions
  bool MainHasTerms = false;
  bool SingleThreaded = false;  // a placeholder numbers matches across the whole run

  TTarvexMatcher* FilterMatcher() const { return Matchers[0].get(); }
  TTarvexMatcher* SectionMatcher() const { return Matchers[1].get(); }
  TTarvexMatcher* MainMatcher() const { return Matchers[2].get(); }
  TTarvexMatcher* ExtraMatcher() const { return Matchers[3].get(); }
  TTarvexMatcher* ContextMatcher() const { return Matchers[4].get(); }

  // Compiles the owned action into the matchers.
  void CompileAction();
  // A worker's copies of the compiled run.
  std::unique_ptr<TTarvexWorkerMatchers> CloneForWorker() const;

  // ---- The placeholder factory of the flavour parsers and of literal terms.
  TPatternPlaceholder* CreatePlaceholder(std::u16string_view Text, uint8_t Kind, int64_t EndPos, int64_t StartPos,
                                         bool IsReplacement, bool SectionsAreLines, bool SectionInUse,
                                         int32_t TermIndex) override;
  TReplaceToken* CreateReplaceToken(uint8_t PlaceholderKind, uint8_t Style,
                                    std::unique_ptr<TPlaceholderOptions> Options, TPatternGroup* Group) override;
  TTarvexPlaceholder* FindOrAddText(std::u16string_view Text) { return Placeholders->FindOrAddText(Text); }
  TTarvexPlaceholder* FindOrAddTextAnsi(std::string_view Bytes) { return Placeholders->FindOrAddTextAnsi(Bytes); }

 private:
  void FreeMatchers();
  TTarvexMatcher& NewMatcher(uint8_t Kind, const TTarvexActionPart& Part, uint8_t SearchPart, uint8_t ReplacePart);
  void CompileMatcher(TTarvexMatcher& M);
  bool KeepPathExtracter() const;

  TTarvexCompileContext context_;
};
