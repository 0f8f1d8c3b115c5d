#pragma once

// Where a running Kalvor answers scripts on the session bus: the service is named after the
// desktop entry's id.
namespace kalvor::platform::eventbus {

inline constexpr const char* kService = "io.github.kalvor.kalvor";
inline constexpr const char* kPath = "/io/github/kalvor/kalvor";
inline constexpr const char* kInterface = "io.github.kalvor.kalvor.Events";
// The error names of refused requests and of event file failures.
inline constexpr const char* kRefused = "io.github.kalvor.kalvor.Error.Refused";
inline constexpr const char* kFileFailed = "io.github.kalvor.kalvor.Error.FileFailed";

} // namespace kalvor::platform::eventbus
