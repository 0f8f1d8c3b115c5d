/*
 * Writes an event file of `records` encoded records back to back, each a daily message at 9
 * o'clock. The day cycles through 1 to 28 and the minute through 0 to 59 with the record number,
 * so a large file repeats times rather than widening their range.
 */
#pragma once

#include "engine/eventrec.h"
#include "engine/oledate.h"
#include "engine/recurrence.h"

#include <filesystem>
#include <fstream>
#include <string>

// An event file of `records` daily messages spread over January 2027, as the benchmarks use.
inline void writeEventFile(const std::filesystem::path& file, int records) {
    std::ofstream out(file, std::ios::binary);
    for (int n = 1; n <= records; ++n) {
        kalvor::eventrec r;
        kalvor::assignText(r.desc, "Event number " + std::to_string(n));
        kalvor::assignText(r.txt, "Some text to show");
        r.rep = kalvor::Days;
        r.occ = 1;
        r.action = kalvor::DisplayMessage;
        r.when = *kalvor::civilToOle({{2027, 1, 1 + n % 28}, 9, n % 60, 0});
        const auto bytes = r.encode();
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}
