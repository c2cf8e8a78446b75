// The empty text-filter registry (see IFilterRegistry.h).
#include "convert/IFilterRegistry.h"

int IFilterIndexOf(std::u16string_view) { return -1; }
