// Opening a file for reading together with its status, from one query.
//
// A run reads every file it searches: the status of the open file gives the size to read and, for a file that
// is written later, what the write compares against. The query that refuses a folder gives it, so a read costs
// no second status query.
#pragma once

#include <memory>
#include <string>

#include "platform/fileinfo.h"
#include "platform/stream.h"

struct stat;

namespace plat {

// Opens FileName for reading as TFileStream(FileName, fmOpenRead) does (a folder is refused with its error) and
// gives the status of the file it opened; Known is false when the status could not be taken (the stream is
// open all the same).
std::unique_ptr<TFileStream> OpenForReading(const std::u16string& FileName, TFileStatus& Status, bool& Known);

// The status an fstat or a stat answered (ReadOnly is not looked at).
void StatusOfStat(const struct stat& St, TFileStatus& Status);

}  // namespace plat
