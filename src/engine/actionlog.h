#pragma once

#include "eventrec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kalvor {

// Marks of actions carried out whose event has not been moved on in the event file yet, kept in
// KALVOR.RUN beside it so that a restart neither repeats nor forgets them. A program or a mail is
// marked before it starts; a message once the user has closed it. A mark goes once the event's
// move is stored. The file is made at its full size when it is opened, so that a mark can be
// written on a disk that has filled up since.
class ActionLog {
public:
    static constexpr const char* kFileName = "KALVOR.RUN";
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kSlotSize = 128;

    struct Mark {
        std::uint64_t sequence = 0;
        // The record's bytes when the action began, by their checksum; how many records had those
        // bytes then, and which of them (in file order) it was.
        std::uint64_t checksum = 0;
        std::uint16_t sameCount = 0;
        std::uint16_t ordinal = 0;
        double when = 0.0;
        std::int16_t action = 0;
        std::array<char, eventrec::kDescSize> desc{};
        std::size_t slot = 0; // where it is kept (not written)
    };

    explicit ActionLog(const std::filesystem::path& folder);

    const std::filesystem::path& path() const noexcept { return path_; }
    // The marks an earlier run left, oldest first, and room made for new ones. Throws FileError
    // when the file cannot be read; where it cannot be made, marks cannot be written.
    std::vector<Mark> open();
    // Writes the mark, flushed to the disk; returns its slot. Throws FileError.
    std::size_t write(Mark mark);
    // Frees a slot. Not flushed: a mark left by a power cut no longer fits its event once the
    // event's move is stored.
    void clear(std::size_t slot) noexcept;

private:
    std::filesystem::path path_;
    std::array<bool, kSlots> used_{};
    std::uint64_t nextSequence_ = 1;
    bool ready_ = false;
};

} // namespace kalvor
