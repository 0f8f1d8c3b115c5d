#pragma once

namespace kalvor::KeyCode {

// The command dispatcher's key codes: the platform's virtual-key numbers, which the toolbar, the
// tray menu and the minimize box pass as well. Letters are their capitals' codes.
inline constexpr int Enter = 13;
inline constexpr int Escape = 27;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int A = 65;
inline constexpr int B = 66;
inline constexpr int E = 69;
inline constexpr int M = 77;
inline constexpr int R = 82;
inline constexpr int X = 88;

} // namespace kalvor::KeyCode
