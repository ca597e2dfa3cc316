/*
 * Converts colours between sRGB and CIELAB/CIELCh and builds a full set of colour roles from one
 * seed colour. lchOf measures the seed's hue and chroma. fromSeed makes six TonalPalettes from
 * that hue: primary, secondary, tertiary, neutral, neutral variant and a fixed error hue. Each
 * palette's tone() turns a lightness into a colour by going from LCh to linear RGB. If that colour
 * falls outside sRGB, it lowers the chroma until it fits. Each role takes one tone from one
 * palette, with separate tones for light and dark schemes.
 */
#include "ui/theme/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// D65 white point, sRGB primaries.
constexpr double whiteX = 95.047;
constexpr double whiteY = 100.0;
constexpr double whiteZ = 108.883;

double linearised(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double delinearised(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// The forward CIELAB companding function, using the CIE constants epsilon and kappa. Above epsilon
// it is a cube root, and below it a straight line joins it, so very dark values avoid the steep
// part of the cube root.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// Inverse of labF. It tests the cube against epsilon, so for any input labInvF(labF(t)) gives back
// t on whichever branch labF used.
double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = ft * ft * ft;
    return cube > e ? cube : (116.0 * ft - 16.0) / k;
}

struct LinearRgb
{
    double r, g, b;
};

// sRGB in linear light for CIELAB (l, a, b); components may fall outside 0..1.
LinearRgb linearFromLab(double l, double a, double b)
{
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double x = labInvF(fx) * whiteX / 100.0;
    const double y = labInvF(fy) * whiteY / 100.0;
    const double z = labInvF(fz) * whiteZ / 100.0;
    // These rows form the XYZ-to-linear-sRGB matrix, the inverse of the one in lchOf. The results
    // are not clamped, so inGamut can see how far outside 0..1 a colour lies.
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
            -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const LinearRgb &rgb)
{
    // The tolerance absorbs rounding from the Lab and matrix round trip, so a colour exactly on
    // the gamut edge is not rejected for a tiny overshoot.
    constexpr double slack = 1e-9;
    return rgb.r >= -slack && rgb.r <= 1 + slack && rgb.g >= -slack && rgb.g <= 1 + slack
        && rgb.b >= -slack && rgb.b <= 1 + slack;
}

QColor toColor(const LinearRgb &rgb)
{
    const auto channel = [](double linear) {
        // The input is clamped before delinearising, because pow of a negative value would give
        // NaN. The second clamp keeps any rounding above 1 from giving 256.
        const double v = delinearised(std::clamp(linear, 0.0, 1.0));
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return QColor(channel(rgb.r), channel(rgb.g), channel(rgb.b));
}

LinearRgb atLch(double l, double c, double hDegrees)
{
    // LCh is the polar form of Lab: a = c·cos h and b = c·sin h. For example, hue 90° with chroma
    // 40 gives a ≈ 0 and b = 40.
    const double h = hDegrees * std::numbers::pi / 180.0;
    return linearFromLab(l, c * std::cos(h), c * std::sin(h));
}

} // namespace

TonalPalette::Lch TonalPalette::lchOf(QColor color)
{
    // Takes the colour's RGB float components, removes the sRGB gamma, and goes through XYZ scaled
    // to the D65 white. It then converts Lab to polar chroma and hue.
    const double r = linearised(color.redF());
    const double g = linearised(color.greenF());
    const double b = linearised(color.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) * 100.0;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) * 100.0;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) * 100.0;
    const double fx = labF(x / whiteX);
    const double fy = labF(y / whiteY);
    const double fz = labF(z / whiteZ);
    const double l = 116.0 * fy - 16.0;
    const double a = 500.0 * (fx - fy);
    const double bb = 200.0 * (fy - fz);
    double h = std::atan2(bb, a) * 180.0 / std::numbers::pi;
    // atan2 returns angles in (-180, 180]. This step maps them into 0..360, so a = 0 and b = -10
    // gives -90, stored as 270.
    if (h < 0)
        h += 360.0;
    return {l, std::hypot(a, bb), h};
}

QColor TonalPalette::tone(double tone) const
{
    // Tones outside 0..100 are clamped, so -5 gives black and 120 gives white.
    const double l = std::clamp(tone, 0.0, 100.0);
    // Both ends return exact black and white directly, instead of going through the chroma search
    // and rounding.
    if (l <= 0.0)
        return QColor(0, 0, 0);
    if (l >= 100.0)
        return QColor(255, 255, 255);
    const LinearRgb wanted = atLch(l, m_chroma, m_hue);
    if (inGamut(wanted))
        return toColor(wanted);
    // The gamut at a fixed lightness and hue is an interval of chroma starting at 0: bisect it.
    double low = 0.0;
    double high = m_chroma;
    // Invariant: low is always in gamut, because chroma 0 is a grey, which is in gamut between the
    // two ends. high is always out of gamut, because the full chroma already failed. Forty
    // halvings shrink the gap to m_chroma / 2^40, about 4e-11 for a chroma of 48. The result is
    // therefore the in-gamut edge, and at worst grey.
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2.0;
        if (inGamut(atLch(l, mid, m_hue)))
            low = mid;
        else
            high = mid;
    }
    return toColor(atLch(l, low, m_hue));
}

ColorScheme ColorScheme::fromSeed(QColor seed, bool dark)
{
    const TonalPalette::Lch lch = TonalPalette::lchOf(seed);
    const double hue = lch.h;
    // The primary palette gets a chroma of at least 48. A dull seed with chroma 20 still gives a
    // colourful primary, while a stronger seed keeps its own chroma.
    const TonalPalette p(hue, std::max(48.0, lch.c));
    const TonalPalette s(hue, 16.0);
    // The tertiary hue is turned 60 degrees and wrapped, so a seed hue of 330 gives 30.
    const TonalPalette t(std::fmod(hue + 60.0, 360.0), 24.0);
    const TonalPalette n(hue, 4.0);
    const TonalPalette nv(hue, 8.0);
    // The error palette has a fixed hue and chroma that do not depend on the seed.
    const TonalPalette e(25.0, 84.0);

    ColorScheme c;
    c.isDark = dark;
    // The tone of each role: (dark, light).
    const auto pick = [dark](const TonalPalette &palette, double darkTone, double lightTone) {
        return palette.tone(dark ? darkTone : lightTone);
    };
    c.primary = pick(p, 80, 40);
    c.onPrimary = pick(p, 20, 100);
    c.primaryContainer = pick(p, 30, 90);
    c.onPrimaryContainer = pick(p, 90, 10);
    c.secondary = pick(s, 80, 40);
    c.onSecondary = pick(s, 20, 100);
    c.secondaryContainer = pick(s, 30, 90);
    c.onSecondaryContainer = pick(s, 90, 10);
    c.tertiary = pick(t, 80, 40);
    c.onTertiary = pick(t, 20, 100);
    c.tertiaryContainer = pick(t, 30, 90);
    c.onTertiaryContainer = pick(t, 90, 10);
    c.error = pick(e, 80, 40);
    c.onError = pick(e, 20, 100);
    c.errorContainer = pick(e, 30, 90);
    c.onErrorContainer = pick(e, 90, 10);
    c.surface = pick(n, 6, 98);
    c.onSurface = pick(n, 90, 10);
    c.surfaceVariant = pick(nv, 30, 90);
    c.onSurfaceVariant = pick(nv, 80, 30);
    c.surfaceDim = pick(n, 6, 87);
    c.surfaceBright = pick(n, 24, 98);
    c.surfaceContainerLowest = pick(n, 4, 100);
    c.surfaceContainerLow = pick(n, 10, 96);
    c.surfaceContainer = pick(n, 12, 94);
    c.surfaceContainerHigh = pick(n, 17, 92);
    c.surfaceContainerHighest = pick(n, 22, 90);
    c.outline = pick(nv, 60, 50);
    c.outlineVariant = pick(nv, 30, 80);
    c.inverseSurface = pick(n, 90, 20);
    c.onInverseSurface = pick(n, 20, 95);
    c.inversePrimary = pick(p, 40, 80);
    // Tone 0 short-circuits to pure black in tone(), so shadow and scrim are black whatever the
    // palette.
    c.shadow = n.tone(0);
    c.scrim = n.tone(0);
    return c;
}
