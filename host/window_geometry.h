#pragma once

// The host window's place and size in desktop pixels. Plain C++ (no Qt, no Windows headers):
// the Win32 layer uses it, and so do the tests on every system.
namespace host {

struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend constexpr bool operator==(const PixelRect &, const PixelRect &) = default;
};

inline constexpr int kBaseDpi = 96;

// The window at 96 DPI: origin (10, 10) and an outer size (frame and title bar included) of
// 1280 by 720.
inline constexpr PixelRect kUnscaledWindow{10, 10, 1280, 720};

// value * dpi / 96, truncated toward zero, held inside the range of int.
constexpr int scaledForDpi(int value, int dpi)
{
    const double scaled = static_cast<double>(value) * (static_cast<double>(dpi) / kBaseDpi);
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(scaled);
}

// The rectangle at a monitor's DPI; a DPI that is not positive counts as 96.
constexpr PixelRect scaledForDpi(PixelRect rect, int dpi)
{
    if (dpi <= 0)
        dpi = kBaseDpi;
    return {scaledForDpi(rect.x, dpi), scaledForDpi(rect.y, dpi), scaledForDpi(rect.width, dpi),
            scaledForDpi(rect.height, dpi)};
}

} // namespace host
