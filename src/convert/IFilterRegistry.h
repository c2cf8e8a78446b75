// The registry of text filters: programs or libraries that extract the text of a document format by its
// extension. This system ships none, so the registry is empty and every lookup answers -1; the conversion path
// still asks it, so that a filter registered later is used without changing the callers.
#pragma once

#include <string_view>

// The index of the text filter registered for a lower-case extension without its dot; -1 when none.
int IFilterIndexOf(std::u16string_view Extension);
