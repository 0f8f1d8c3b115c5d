#pragma once

#include "engine/clock.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kalvor::cli {

// The commands of "kalvor COMMAND ...": list, next, add, remove, export, show.
bool isScriptCommand(const std::string& word);

// Where a command works and what it prints.
struct ScriptEnvironment {
    std::filesystem::path dataFolder;
    const Clock* clock = nullptr;
    std::string out; // what goes to standard output
    std::string err; // what goes to standard error
};

// Exit statuses of a command.
enum ScriptStatus : int {
    Done = 0,
    NoneFound = 1,   // "next" with no event
    Refused = 2,     // a request the rules or the syntax refuse; nothing was changed
    Failed = 3,      // the event file or the running Kalvor could not be worked with
    StartKalvor = -1 // "show" with no Kalvor running: the caller starts it
};

// Runs one command (its words after "kalvor") with a running Kalvor over the session bus, or on
// the event file where none runs. Never connects to a display. Needs a QCoreApplication.
int runScriptCommand(const std::vector<std::string>& words, ScriptEnvironment& environment);

// The commands and their options, for --help.
extern const char* const kScriptUsage;

} // namespace kalvor::cli
