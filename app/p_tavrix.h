#pragma once
// The program's entry: sets up the application, creates the main window, the shared services
// object and the data module in this order, and runs the event loop.
int runProgram(int argc, char* argv[]);
