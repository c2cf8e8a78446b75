// The loaders behind the commands that open a file selection, an action, results or a sequence. Each accepts
// the documents that can give what is asked for (a file selection also from an action or results document, an
// action from a results document, a sequence from an action or results document), refuses the other kinds
// with a text naming what the file is and what to select instead, and reads the older binary form of file
// selections and actions. These are also what tools call.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "model/TarvexSequence.h"

// The bytes of a string or the count of a term list of the older binary form that a file may announce;
// anything larger than what is left of the stream is refused before anything is allocated.
inline constexpr int64_t kOldBinaryMaxTerms = 1 << 20;

// True when the stream starts with the signature of the older binary form (the stream then stands behind
// it); else false with the stream back at 0.
bool IsOldBinaryFile(TStream& Stream);

// The refusal of a stored file opened as another kind: what the file is (by its root element) followed by Hint,
// what to select instead; a root element that is none of ours: that the file is no stored file of ours at all.
std::u16string StoredFileRefusalText(std::u16string_view Element, const std::u16string& FileName,
                                     std::u16string_view Hint);

// A null Stream makes the loader open FileName itself; FileName serves the messages either way.
void LoadFileSelectionFile(const std::u16string& FileName, TStream* Stream,
                           std::unique_ptr<TTarvexFileSelection>& FileSelection);
// FileSelection stays null when the document holds none.
void LoadActionFile(const std::u16string& FileName, TStream* Stream,
                    std::unique_ptr<TTarvexFileSelection>& FileSelection, std::unique_ptr<TTarvexAction>& Action);
void LoadResultsFile(const std::u16string& FileName, TStream* Stream,
                     std::unique_ptr<TTarvexFileSelection>& FileSelection, TResultsOptions& Options,
                     std::unique_ptr<TTarvexResults>& Results, std::unique_ptr<TTarvexAction>& Action);
void LoadSequenceFile(const std::u16string& FileName, TStream* Stream, std::unique_ptr<TTarvexSequence>& Sequence,
                      bool WithResults);

// What went wrong when a stored document could not be opened, by the kind of failure, naming the file as
// ShownName: the loaders' own refusals as they are, a damaged XML structure, a file that cannot be read, anything
// else. In plain words: no class name reaches the user.
std::u16string StoredFileErrorText(const std::u16string& ShownName, const std::exception& Error);
// StoredFileErrorText naming the file without its folder, as the window's panels show it.
std::u16string StoredFileOpenErrorText(const std::u16string& FileName, const std::exception& Error);

// Runs Load, which loads the stored document FileName: what it raises comes back as an Exception with the text of
// StoredFileErrorText for the whole name, for callers that show the message as it is (the command line).
template <class TLoad>
void LoadNamedStoredFile(const std::u16string& FileName, TLoad&& Load) {
  try {
    Load();
  } catch (const std::exception& Error) {
    throw Exception(StoredFileErrorText(FileName, Error));
  }
}
