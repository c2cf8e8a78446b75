/*
 * Gives each thread its own flag, which starts as false.
 */
#include "text/UnmappableCharFound.h"

thread_local bool UnmappableCharFound = false;
