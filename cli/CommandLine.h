#pragma once

// The program's command line. With no arguments (or only the toolkit's own) the program opens
// its window; with a command it runs that command without a display.
namespace orv::cli {

// Whether these arguments name a command (load, history, --help).
bool isCommand(int argc, char* argv[]);

// Runs the command and returns the process's exit status.
int runCommand(int argc, char* argv[]);

}  // namespace orv::cli
