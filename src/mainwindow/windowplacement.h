#pragma once

#include <QString>

namespace kalvor {

namespace platform {
class ProfileFile;
}

// The places of the main window and the editor as Kalvor.ini keeps them (section "Kalvor"), in
// twips: each key's leading number (kept within +-1e7), its default where the key is missing or
// empty.
struct WindowPlacement {
    double left = 1200;
    double top = 585;
    double height = 3750;
    double width = 5820;
    double subLeft = 1200;
    double subTop = 585;

    static WindowPlacement load(const platform::ProfileFile& file);
    // Writes the six keys in the file's order, in one write of the file.
    bool save(const platform::ProfileFile& file) const;
};

} // namespace kalvor
