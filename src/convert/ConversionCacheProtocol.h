// The values the conversion manager and its clients agree on: the first cache slot, the copy-data codes of a
// query, the outcomes a client reports and the statuses the manager answers with.
//
// A query's answer A is: -n "convert now and write the text into slot n", +n (n from kFirstCacheSlotId up) "slot
// n holds the current text: read it and report coCacheUsed or coCacheUnreadable", kCacheAnswerBusy "another
// client holds the file: ask again", or a status recorded earlier (csNoText, csPassword, csFailed, or a status
// between 5 and kMaxRecordedStatus that a client recorded).
//
// A client whose conversion failed on the document writes the reason into the slot's text file before it
// reports coFailed (a time-out or a converter that could not be started is reported coNotStored instead: no
// verdict on the file); the slot keeps it, so later attempts can name the first reason.
#pragma once

#include <cstdint>

inline constexpr int32_t kFirstCacheSlotId = 4096;

// Copy-data codes of a query: the converter list and the text-filter list.
inline constexpr uint32_t cdQueryConvert = 2;
inline constexpr uint32_t cdQueryIFilter = 3;
// Copy-data codes that ask, after an answer of csFailed, which slot holds the reason of that failure (the same
// two lists). The answer is the slot, or csFailed when no slot does. Nobody is made the item's holder.
inline constexpr uint32_t cdFailureConvert = 4;
inline constexpr uint32_t cdFailureIFilter = 5;

// The outcomes a client reports after an answer of -n or +n.
enum : int32_t {
  coStored = 1,           // the text (and header file) is in the slot
  coNoText = 2,           // the file gave no text
  coPassword = 3,         // the file is password-protected
  coFailed = 4,           // converting failed
  coNotStored = 5,        // the text was not stored: the item goes
  coAborted = 6,          // the conversion was aborted: the item goes
  coCacheUsed = 10,       // the cached text was read
  coCacheUnreadable = 11  // reading the cached text failed: the item goes
};

// An item's status: 0 while it is converted, then the outcome. Statuses a client records besides the outcomes
// above lie between 5 and kMaxRecordedStatus (an answer from kFirstCacheSlotId up names a slot).
enum : int32_t { csConverting = 0, csStored = 1, csNoText = 2, csPassword = 3, csFailed = 4 };
inline constexpr int32_t kMaxRecordedStatus = kFirstCacheSlotId - 1;

// The answer "busy": another client holds the file.
inline constexpr int32_t kCacheAnswerBusy = 0;
