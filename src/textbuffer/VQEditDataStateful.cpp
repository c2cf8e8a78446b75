// The stateful source reader's state and the whole-string helpers.
#include "textbuffer/VQEditDataStateful.h"
