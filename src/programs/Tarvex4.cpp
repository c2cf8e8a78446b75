// Tarvex4: the main program, with its window or, for a command-line run, without one.
#include "mainwindow/TarvexStart.h"

int main(int argc, char** argv) { return start::RunTarvex(argc, argv); }
