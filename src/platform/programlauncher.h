#pragma once

#include "engine/programstarter.h"

#include <QString>

namespace kalvor::platform {

// Starts a program as a detached process in its starting directory. The command line is split at
// blanks, double quotes grouping (a quote within quotes written three times), with no shell: no
// ~, $VARIABLES, ; or pipes. A program named without a folder is looked for in the starting
// directory, then on the PATH. The window style (1 normal, 2 minimized, 3 maximized) is given to
// the program's first window where the platform can (X11).
class ProgramLauncher final : public ProgramStarter {
public:
    bool start(const std::string& commandLine, const std::string& directory, int windowStyle) override;

    // The program's path as a command line that start() splits back into that one path: quoted
    // when it holds blanks or quotes.
    static QString quotedProgram(const QString& path);
};

} // namespace kalvor::platform
