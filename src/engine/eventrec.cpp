/*
 * Converts an eventrec to and from its fixed-size little-endian byte record, and trims and pads
 * its space-filled text fields. encode writes each field at its offset in a zeroed buffer. decode
 * first copies the input into a zeroed buffer, so a record shorter than kSize reads as zeros in
 * its missing tail fields. The time is stored as the raw bit pattern of its double.
 */
#include "eventrec.h"

#include "littleendian.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kalvor {

namespace {

// Copies all N bytes as they are: no terminator is added and nothing is trimmed, so padding is up
// to the caller (see assignText).
template <std::size_t N> void putText(unsigned char* out, const std::array<char, N>& field) noexcept {
    std::memcpy(out, field.data(), N);
}

template <std::size_t N> void getText(std::array<char, N>& field, const unsigned char* in) noexcept {
    std::memcpy(field.data(), in, N);
}

} // namespace

eventrec::Bytes eventrec::encode() const noexcept {
    Bytes b{};
    putText(b.data() + kDescOffset, desc);
    putText(b.data() + kTxtOffset, txt);
    putLE(b.data() + kRepOffset, rep);
    putLE(b.data() + kOccOffset, occ);
    putLE(b.data() + kWhenOffset, std::bit_cast<std::uint64_t>(when));
    putText(b.data() + kExtraOffset, extra);
    b[kDaysOffset] = days;
    putLE(b.data() + kActionOffset, action);
    return b;
}

eventrec eventrec::decode(std::span<const unsigned char> bytes) noexcept {
    Bytes b{};
    // A shorter span, such as a short last record, leaves the rest of b zero; a longer one is cut
    // at kSize.
    std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), b.begin());
    eventrec r;
    getText(r.desc, b.data() + kDescOffset);
    getText(r.txt, b.data() + kTxtOffset);
    // Signed 16-bit fields are read as unsigned and cast back, so the bytes FF FF give -1.
    r.rep = static_cast<std::int16_t>(getLE<std::uint16_t>(b.data() + kRepOffset));
    r.occ = static_cast<std::int16_t>(getLE<std::uint16_t>(b.data() + kOccOffset));
    r.when = readWhen(b);
    getText(r.extra, b.data() + kExtraOffset);
    r.days = b[kDaysOffset];
    r.action = static_cast<std::int16_t>(getLE<std::uint16_t>(b.data() + kActionOffset));
    return r;
}

double readWhen(std::span<const unsigned char, eventrec::kSize> record) noexcept {
    return std::bit_cast<double>(getLE<std::uint64_t>(record.data() + eventrec::kWhenOffset));
}

// Copies at most field.size() characters and pads the rest with spaces, so longer text is cut:
// "abc" in a 5-character field becomes "abc  ".
void assignText(std::span<char> field, std::string_view text) noexcept {
    const std::size_t n = std::min(field.size(), text.size());
    std::copy_n(text.begin(), n, field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

// Strips leading and trailing spaces only. Empty or all-space text gives an empty view; " ab "
// gives first 1 and last 2, so a length of 2.
std::string_view trimSpaces(std::string_view text) noexcept {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string trimmedText(std::span<const char> field) {
    return std::string(trimSpaces(std::string_view(field.data(), field.size())));
}

} // namespace kalvor
