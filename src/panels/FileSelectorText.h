// Small pure pieces of the file selector: the texts it shows, dates between the model's day numbers and Qt,
// the unit a size is shown in, and the server-and-share prefix of UNC paths from stored documents.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace fstext {

std::u16string Number(int64_t Value);
// A name as the tree shows it: names that are not valid UTF-8 keep their readable part, and every byte that is
// not shows as U+FFFD, so that the node is still there to mark.
QString DisplayName(const std::u16string& Name);
std::u16string ListingText(const std::u16string& Path);
std::u16string ShortDateTime(TDateTime Date);
std::u16string Trim(std::u16string_view Text);

// The model's day numbers (days since 30 December 1899, local time) and Qt's dates.
TDateTime DayOf(const QDate& Date);
QDate DateOf(TDateTime Day);
// The stop of a "between" filter: the last second of the day.
TDateTime EndOfDay(const QDate& Date);

// The sizes' units by the power box: 0 bytes, 1 KB, 2 MB, 3 GB.
int64_t UnitOf(int Power);
// The unit a stored size is shown in and the value in it (truncated): not above 0 is 0 MB.
void ChooseUnit(int64_t Size, int& Power, int64_t& Value);

// Paths of stored documents written elsewhere: "\\server\share\...". The complete server-and-share prefix (two
// backslashes, server, backslash, share, backslash), empty while the text does not have one yet.
bool IsUncPath(std::u16string_view Path);
std::u16string UncSharePrefix(std::u16string_view Path);

// The text of the import summary: "(none)", the one listing's file name, or "%d file listings".
std::u16string ImportSummary(size_t Count, const std::u16string& FirstListing);

}  // namespace fstext
