// Checks of what must hold in the richest data of a run: the results (their file records, counters, errors and
// bookmarks) and the file selection (its drives and item trees). The run calls the checks at the end of each
// step; a broken rule then shows where it was made rather than later, where it is read.
//
// The ...Fault functions name the first broken rule ("" when all hold) and take the locks they need: the
// results' read lock, each drive's read lock. CheckInvariants prints the fault with the step and aborts, in
// builds that keep assertions and in fuzz builds, and does nothing in others.
#pragma once

#include <string>

class TTarvexResults;
class TTarvexFileSelection;

std::string ResultsFault(const TTarvexResults& Results);
std::string FileSelectionFault(const TTarvexFileSelection& Selection);

void CheckInvariants(const TTarvexResults& Results, const char* Step);
void CheckInvariants(const TTarvexFileSelection& Selection, const char* Step);

// Prints "<What> broken after <Step>: <Fault>" and aborts: the one way every layer's checks report.
[[noreturn]] void FailInvariant(const char* What, const char* Step, const std::string& Fault);
