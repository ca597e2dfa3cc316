/*
 * Unit tests for the theme layer: colour parsing from text and from QML, department colours, the
 * fixed POS palettes, the stored theme mode, layout bands by width, the seeded colour scheme, the
 * built dark and light themes, and contrast rules between text, fills and the modal dim. Most
 * tests first check a free function in the Pos namespace or a builder. They then check that the
 * PosTheme object gives the same answer, so the C++ and QML paths are held to one result.
 * ThemeController tests run on in-memory preferences, and a subclass whose writes throw models a
 * store that cannot be written.
 */
#include "core/errors.h"
#include "platform/preferences.h"
#include "ui/theme/pos_colors.h"
#include "ui/theme/pos_layout.h"
#include "ui/theme/pos_theme.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/pos_theme_data.h"
#include "ui/theme/theme_controller.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <optional>

namespace {

// Preferences whose writes fail, as a full disk would.
class ReadOnlyPreferences : public MemoryPreferences
{
public:
    // Only the string setter is overridden, so reads are inherited unchanged and every write
    // throws before anything is stored. setKeepsModeWhenStoreFails depends on this.
    void setString(const QString &, const QString &) override
    {
        // PlainError is what the controller has to absorb; no test here checks the message text.
        throw PlainError(QStringLiteral("Could not save the terminal's settings."));
    }
};

using Mode = ThemeController::Mode;

// One row for each theme, in the column "dark".
void addThemeRows()
{
    // Shared by the _data functions of the two contrast tests so each runs once per theme. The
    // column name must match QFETCH(bool, dark) in those tests.
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

} // namespace

// Registers std::optional<QString> with the meta-type system so storedMode_data can use it as a
// column type.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    // Each slot ending in _data fills the table for the slot of the same name without the suffix,
    // and QTest runs that slot once per row.
    void parseColor_data();
    void parseColor();
    void parseColorOfNone();
    void categoryColor_data();
    void categoryColor();
    void posColors_data();
    void posColors();
    void storedMode_data();
    void storedMode();
    void loadingIsDark();
    void setPublishesAtOnceThenStores();
    void setKeepsModeWhenStoreFails();
    void systemModeFollowsPlatform();
    void layoutForWidth_data();
    void layoutForWidth();
    void seededSchemeKeepsHueAndTones();
    void builtThemes();
    void posThemeSwitchesBetweenBuiltThemes();
    void contrastRatio_data();
    void contrastRatio();
    void theModalDimDarkens_data();
    void theModalDimDarkens();
    void disabledButtonsLookDisabled_data();
    void disabledButtonsLookDisabled();
    void textOnFillsIsReadable_data();
    void textOnFillsIsReadable();
};

// The rows fix the accepted form. One hash may sit anywhere and blanks around the text are
// trimmed. The rest is read as a plain hex number into a 32-bit ARGB value: six digits come out
// opaque, and eight digits keep their own alpha byte first.
void TestTheme::parseColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QRgb>>("expected");
    QTest::newRow("six digits with hash") << "#1E9184" << std::optional<QRgb>(0xFF1E9184);
    QTest::newRow("eight digits, alpha first") << "80FF0000" << std::optional<QRgb>(0x80FF0000);
    QTest::newRow("lower case with blanks around") << "  #abcdef  " << std::optional<QRgb>(0xFFABCDEF);
    // Three digits are not expanded: #FFF is the number 0xFFF, so its alpha byte is zero and the
    // colour is fully transparent. The QML screen test relies on this.
    QTest::newRow("three digits read as a number") << "#FFF" << std::optional<QRgb>(0x00000FFF);
    QTest::newRow("hash anywhere") << "ab#cdef12" << std::optional<QRgb>(0xABCDEF12);
    QTest::newRow("only the first hash goes") << "##123456" << std::optional<QRgb>();
    QTest::newRow("colour word") << "red" << std::optional<QRgb>();
    QTest::newRow("empty") << "" << std::optional<QRgb>();
    QTest::newRow("only a hash") << "#" << std::optional<QRgb>();
    QTest::newRow("blank inside") << "#12 456" << std::optional<QRgb>();
    QTest::newRow("sign") << "-FFFFFF" << std::optional<QRgb>();
    QTest::newRow("hex prefix") << "0x12345678" << std::optional<QRgb>();
    // Eighteen digits do not fit in 32 bits, so the text is rejected outright rather than cut
    // down.
    QTest::newRow("longer than a number") << "#112233445566778899" << std::optional<QRgb>();
}

void TestTheme::parseColor()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QRgb>, expected);
    const std::optional<QColor> color = Pos::parseColor(text);
    QCOMPARE(color.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(color->rgba(), *expected);
        // Alpha is compared on its own so a row such as 80FF0000 reports an alpha of 0x80 = 128
        // directly when it differs.
        QCOMPARE(color->alpha(), int(qAlpha(*expected)));
    }

    // The same reading reaches QML: a colour, or undefined.
    PosTheme theme;
    // The QML-facing call returns a QVariant that holds a QColor on success and is invalid
    // otherwise.
    const QVariant fromQml = theme.parseColor(text);
    QCOMPARE(fromQml.isValid(), expected.has_value());
    if (expected)
        QCOMPARE(fromQml.value<QColor>().rgba(), *expected);
}

// Absence is not an error. std::nullopt, an invalid QVariant and a QVariant holding nullptr all
// yield no colour rather than a default one.
void TestTheme::parseColorOfNone()
{
    QVERIFY(!Pos::parseColor(std::nullopt));
    PosTheme theme;
    QVERIFY(!theme.parseColor(QVariant()).isValid());
    QVERIFY(!theme.parseColor(QVariant::fromValue(nullptr)).isValid());
}

// Names match without regard to case but otherwise exactly. "Coffees" and " tea" fall to the same
// default as the empty name, while "Food" shares the cocktails colour.
void TestTheme::categoryColor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("Coffee") << "Coffee" << QRgb(0xFF8D5524);
    QTest::newRow("Coffees") << "Coffees" << QRgb(0xFF4BA3F5);
    QTest::newRow("tea") << "tea" << QRgb(0xFF1E9184);
    QTest::newRow("WINES") << "WINES" << QRgb(0xFFA435B0);
    QTest::newRow("Spirits") << "Spirits" << QRgb(0xFF2E3A8C);
    QTest::newRow("cocktails") << "cocktails" << QRgb(0xFFF4633A);
    QTest::newRow("bottles") << "bottles" << QRgb(0xFF2E9E5B);
    QTest::newRow("food like cocktails") << "Food" << QRgb(0xFFF4633A);
    QTest::newRow("blank around is another name") << " tea" << QRgb(0xFF4BA3F5);
    QTest::newRow("empty") << "" << QRgb(0xFF4BA3F5);
}

void TestTheme::categoryColor()
{
    QFETCH(QString, name);
    QFETCH(QRgb, expected);
    QCOMPARE(Pos::categoryColor(name).rgba(), expected);
}

void TestTheme::posColors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QList<QRgb>>("expected"); // surface, idle, line, totals, action bar, rail
    // These two rows fix every POS-specific colour exactly, in the order named on the column, so
    // any palette change must update them.
    QTest::newRow("dark") << true
                          << QList<QRgb>{0xFF1C1922, 0xFF2A2633, 0xFF332E3C, 0xFF262230, 0xFF0F0D14, 0xFF17141D};
    QTest::newRow("light") << false
                           << QList<QRgb>{0xFFFFFFFF, 0xFFECEAEE, 0xFFD9D4DA, 0xFFEDEAEE, 0xFF16110F, 0xFFFAF7FA};
}

void TestTheme::posColors()
{
    QFETCH(bool, dark);
    QFETCH(QList<QRgb>, expected);
    const PosColors colors = PosColors::of(dark);
    QCOMPARE(colors.isDark, dark);
    const QList<QRgb> actual{colors.posSurface.rgba(), colors.posIdle.rgba(),   colors.posLine.rgba(),
                             colors.posTotals.rgba(),  colors.posActionBar.rgba(), colors.posRail.rgba()};
    QCOMPARE(actual, expected);
    // Ties the standalone palette to the one embedded in the built theme, so both must come from
    // the same values.
    QCOMPARE(buildPosTheme(dark).colors, colors);
}

// Only the exact lower-case words light, dark and system are recognised. No stored value, a
// capital letter, an empty string or a leading blank all read as Dark.
void TestTheme::storedMode_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<Mode>("expected");
    QTest::newRow("nothing stored") << std::optional<QString>() << Mode::Dark;
    QTest::newRow("light") << std::optional<QString>(QStringLiteral("light")) << Mode::Light;
    QTest::newRow("dark") << std::optional<QString>(QStringLiteral("dark")) << Mode::Dark;
    QTest::newRow("system") << std::optional<QString>(QStringLiteral("system")) << Mode::System;
    QTest::newRow("Dark with a capital") << std::optional<QString>(QStringLiteral("Dark")) << Mode::Dark;
    QTest::newRow("Light with a capital") << std::optional<QString>(QStringLiteral("Light")) << Mode::Dark;
    QTest::newRow("empty") << std::optional<QString>(QString()) << Mode::Dark;
    QTest::newRow("blank around") << std::optional<QString>(QStringLiteral(" light")) << Mode::Dark;
}

// build() reads the theme_mode key and emits modeChanged exactly once, even when the result equals
// the default Dark, as in the nothing-stored row.
void TestTheme::storedMode()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(Mode, expected);
    MemoryPreferences prefs;
    if (stored)
        prefs.setString(QStringLiteral("theme_mode"), *stored);
    ThemeController controller(prefs);
    QSignalSpy modeSpy(&controller, &ThemeController::modeChanged);
    controller.build();
    QVERIFY(controller.isLoaded());
    QCOMPARE(controller.mode(), expected);
    QCOMPARE(modeSpy.count(), 1);
    // Reading changes nothing in the store.
    QCOMPARE(prefs.getString(QStringLiteral("theme_mode")), stored);
}

// Before build() the controller is not loaded and reports dark even though light is stored.
// build() then reads light and darkChanged fires once.
void TestTheme::loadingIsDark()
{
    MemoryPreferences prefs;
    prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("light"));
    ThemeController controller(prefs);
    QVERIFY(!controller.isLoaded());
    QVERIFY(controller.isDark());
    QSignalSpy darkSpy(&controller, &ThemeController::darkChanged);
    controller.build();
    QVERIFY(!controller.isDark());
    QCOMPARE(darkSpy.count(), 1);
    // A second build reads nothing more.
    prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    controller.build();
    QCOMPARE(controller.mode(), Mode::Light);

    // A fresh PosTheme also starts dark, matching the controller's unloaded state.
    PosTheme theme;
    QVERIFY(theme.isDark());
}

// Checks the order inside set(): the mode is published first and written to the preferences
// afterwards.
void TestTheme::setPublishesAtOnceThenStores()
{
    MemoryPreferences prefs;
    ThemeController controller(prefs);
    controller.build();
    QSignalSpy modeSpy(&controller, &ThemeController::modeChanged);
    bool storedWhenPublished = true;
    // This lambda runs during the modeChanged emission and records whether the key was already
    // written. The flag starts true, so the check below fails unless the lambda really runs.
    connect(&controller, &ThemeController::modeChanged, this, [&] {
        storedWhenPublished = prefs.getString(QStringLiteral("theme_mode")).has_value();
    });
    // set() emits before it writes. Modes are stored as the same lower-case words that storedMode
    // reads back.
    controller.set(Mode::Light);
    QCOMPARE(modeSpy.count(), 1);
    QVERIFY(!storedWhenPublished);
    QCOMPARE(controller.mode(), Mode::Light);
    QCOMPARE(prefs.getString(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("light")));

    controller.set(Mode::System);
    QCOMPARE(prefs.getString(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("system")));

    // What was stored is what the next start reads.
    ThemeController next(prefs);
    next.build();
    QCOMPARE(next.mode(), Mode::System);
}

// setString throws here, so set() has to absorb the error, keep the new mode in memory and leave
// the key unset. The test passes only if no exception escapes.
void TestTheme::setKeepsModeWhenStoreFails()
{
    ReadOnlyPreferences prefs;
    ThemeController controller(prefs);
    controller.build();
    controller.set(Mode::Light);
    QCOMPARE(controller.mode(), Mode::Light);
    QVERIFY(!controller.isDark());
    QCOMPARE(prefs.getString(QStringLiteral("theme_mode")), std::nullopt);
}

// In System mode isDark follows setSystemDark. The spy starts after the first report, so only the
// change from light to dark is counted.
void TestTheme::systemModeFollowsPlatform()
{
    MemoryPreferences prefs;
    ThemeController controller(prefs);
    controller.build();
    controller.set(Mode::System);
    controller.setSystemDark(false);
    QVERIFY(!controller.isDark());
    QSignalSpy darkSpy(&controller, &ThemeController::darkChanged);
    controller.setSystemDark(true);
    QVERIFY(controller.isDark());
    QCOMPARE(darkSpy.count(), 1);

    // The platform does not matter outside the system mode.
    controller.set(Mode::Light);
    // Toggling both ways must leave a Light controller light, whatever the platform reported last.
    controller.setSystemDark(false);
    controller.setSystemDark(true);
    QVERIFY(!controller.isDark());
}

// The bands are half-open: under 600 is Phone, 600 up to under 1100 is Tablet, and 1100 or wider
// is Desktop. The 599.5 row shows that fractional widths are compared as they are, not rounded up
// to 600.
void TestTheme::layoutForWidth_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << 0.0 << int(PosLayout::Phone);
    QTest::newRow("599") << 599.0 << int(PosLayout::Phone);
    QTest::newRow("599.5") << 599.5 << int(PosLayout::Phone);
    QTest::newRow("600") << 600.0 << int(PosLayout::Tablet);
    QTest::newRow("1099") << 1099.0 << int(PosLayout::Tablet);
    QTest::newRow("1100") << 1100.0 << int(PosLayout::Desktop);
    QTest::newRow("2560") << 2560.0 << int(PosLayout::Desktop);
}

void TestTheme::layoutForWidth()
{
    QFETCH(qreal, width);
    QFETCH(int, expected);
    QCOMPARE(int(PosLayout::forWidth(width)), expected);
    PosTheme theme;
    // The QML-facing call returns the enum's numeric value, compared directly with the row's int.
    QCOMPARE(theme.layoutForWidth(width), expected);
}

void TestTheme::seededSchemeKeepsHueAndTones()
{
    const QColor seed = QColor::fromRgba(0xFFA4308F);
    const double seedHue = TonalPalette::lchOf(seed).h;
    // Hue difference is measured around the colour circle, so 359 and 1 degrees give d = 358 and
    // min(358, 2) = 2.
    const auto hueDistance = [](double a, double b) {
        const double d = std::fabs(a - b);
        return std::min(d, 360.0 - d);
    };
    // One seed builds both schemes. Each role is checked through its LCH hue, lightness or chroma
    // rather than its exact RGB.
    for (const bool dark : {false, true}) {
        const ColorScheme scheme = ColorScheme::fromSeed(seed, dark);
        QCOMPARE(scheme.isDark, dark);
        // Primary roles carry the seed's hue at their tone.
        for (const QColor &role : {scheme.primary, scheme.primaryContainer, scheme.onPrimaryContainer}) {
            QVERIFY2(hueDistance(TonalPalette::lchOf(role).h, seedHue) < 3.0, qPrintable(role.name()));
        }
        // Tone targets are primary 40 light / 80 dark, surface 98 / 6 and on-surface 10 / 90, each
        // within one lightness unit.
        QVERIFY(std::fabs(TonalPalette::lchOf(scheme.primary).l - (dark ? 80.0 : 40.0)) < 1.0);
        QVERIFY(std::fabs(TonalPalette::lchOf(scheme.surface).l - (dark ? 6.0 : 98.0)) < 1.0);
        QVERIFY(std::fabs(TonalPalette::lchOf(scheme.onSurface).l - (dark ? 90.0 : 10.0)) < 1.0);
        // Surfaces are near grey.
        QVERIFY(TonalPalette::lchOf(scheme.surface).c < 5.0);
        // Text on a role is far from the role in lightness.
        QVERIFY(std::fabs(TonalPalette::lchOf(scheme.primary).l - TonalPalette::lchOf(scheme.onPrimary).l) >= 55.0);
    }
    // Light primary at tone 40 is close to the brand colour itself.
    QVERIFY(std::fabs(TonalPalette::lchOf(ColorScheme::fromSeed(seed, false).primary).l - 40.0) < 1.0);
    // In the light scheme the text on primary is exactly white, not merely a light tone.
    QCOMPARE(ColorScheme::fromSeed(seed, false).onPrimary, QColor(Qt::white));
    QVERIFY(ColorScheme::fromSeed(seed, true) != ColorScheme::fromSeed(seed, false));
}

void TestTheme::builtThemes()
{
    const PosThemeData dark = buildPosTheme(true);
    QVERIFY(dark.isDark);
    QCOMPARE(dark.background.rgba(), QRgb(0xFF121017));
    QCOMPARE(dark.dialogBackground.rgba(), QRgb(0xFF1C1922));
    QCOMPARE(dark.topBar.rgba(), QRgb(0xFF14121A));
    QCOMPARE(dark.onTopBar, QColor(Qt::white));
    QVERIFY(dark.scheme.isDark);

    const PosThemeData light = buildPosTheme(false);
    QVERIFY(!light.isDark);
    // The light theme uses pure white for both screen and dialog. The dark dialog value equals the
    // dark posSurface listed in posColors_data.
    QCOMPARE(light.background, QColor(Qt::white));
    QCOMPARE(light.dialogBackground, QColor(Qt::white));
    // The top bar keeps one colour in both themes, the same value PosTheme::darkBar returns in the
    // next test.
    QCOMPARE(light.topBar.rgba(), QRgb(0xFF14121A));
    QVERIFY(!light.scheme.isDark);
}

// A new PosTheme starts on the dark built theme. setIsDark(false) swaps current() and colors() to
// the light ones and emits themeChanged once, and repeating the same value emits nothing.
void TestTheme::posThemeSwitchesBetweenBuiltThemes()
{
    PosTheme theme;
    QSignalSpy spy(&theme, &PosTheme::themeChanged);
    QCOMPARE(theme.current(), buildPosTheme(true));
    theme.setIsDark(false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(theme.current(), buildPosTheme(false));
    QCOMPARE(theme.colors(), PosColors::of(false));
    // themeFor returns the requested theme whatever is current, and the unchanged spy count
    // afterwards shows it did not switch the theme.
    QCOMPARE(theme.themeFor(true), buildPosTheme(true));
    theme.setIsDark(false);
    QCOMPARE(spy.count(), 1);

    QCOMPARE(PosTheme::brand().rgba(), QRgb(0xFFA4308F));
    QCOMPARE(PosTheme::brandTint().rgba(), QRgb(0xFFF4E6F2));
    QCOMPARE(PosTheme::darkBar().rgba(), QRgb(0xFF14121A));
    QCOMPARE(PosTheme::red().rgba(), QRgb(0xFFE8412C));
    QCOMPARE(PosTheme::green().rgba(), QRgb(0xFF7CBB3F));
    QCOMPARE(PosTheme::amber().rgba(), QRgb(0xFFF5B301));
    // alpha() keeps the RGB and sets the opacity: 0.10 × 255 = 25.5, which rounds to 26.
    const QColor tinted = theme.alpha(PosTheme::red(), 0.10);
    QCOMPARE(tinted.rgb(), PosTheme::red().rgb());
    QCOMPARE(tinted.alpha(), 26);
}

// The expected ratios follow the WCAG formula (L1 + 0.05) / (L2 + 0.05) with the lighter luminance
// on top. Black and white give 1.05 / 0.05 = 21 in either order, and equal colours give 1.
void TestTheme::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("either way round") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same colour") << QColor(0xA4, 0x30, 0x8F) << QColor(0xA4, 0x30, 0x8F) << 1.0;
    QTest::newRow("white on the brand colour") << QColor(Qt::white) << QColor(0xA4, 0x30, 0x8F) << 6.18;
    QTest::newRow("white on the status red") << QColor(Qt::white) << QColor(0xE8, 0x41, 0x2C) << 4.02;
    QTest::newRow("mid grey on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
}

void TestTheme::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, expected);
    // The 0.01 tolerance allows for the two-decimal expected values. On failure the message prints
    // the actual ratio.
    QVERIFY2(std::fabs(Pos::contrastRatio(a, b) - expected) < 0.01, qPrintable(QString::number(Pos::contrastRatio(a, b))));
}

void TestTheme::theModalDimDarkens_data()
{
    addThemeRows();
}

// Whatever lies behind a dialog or sheet reads darker through the dim, in either theme.
void TestTheme::theModalDimDarkens()
{
    QFETCH(bool, dark);
    const PosThemeData theme = buildPosTheme(dark);
    QVERIFY(theme.modalDim.alpha() > 0);
    // Covers the theme's screen, dialog, POS and container surfaces plus fixed colours that may
    // sit behind a modal, pure white included.
    const QColor behind[] = {theme.background,        theme.dialogBackground,    theme.colors.posSurface,
                             theme.colors.posIdle,    theme.colors.posLine,      theme.colors.posTotals,
                             theme.colors.posActionBar, theme.colors.posRail,    theme.scheme.surfaceContainerHighest,
                             theme.topBar,            PosTheme::brand(),         PosTheme::brandTint(),
                             PosTheme::amber(),       QColor(Qt::white)};
    for (const QColor &colour : behind) {
        // The dim is composited over each colour, and its luminance must drop. A dim with zero
        // alpha would leave the colour unchanged, which is why the alpha is checked first.
        const QColor dimmed = Pos::over(theme.modalDim, colour);
        QVERIFY2(Pos::relativeLuminance(dimmed) < Pos::relativeLuminance(colour),
                 qPrintable(colour.name() + QStringLiteral(" -> ") + dimmed.name()));
    }
    PosTheme posTheme;
    posTheme.setIsDark(dark);
    // The PosTheme property must expose the same dim as the built theme for the row's mode.
    QCOMPARE(posTheme.modalDim(), theme.modalDim);
}

void TestTheme::disabledButtonsLookDisabled_data()
{
    addThemeRows();
}

// A disabled filled button's label hardly stands out from its fill, far less than an enabled
// one's, on a dialog and on a screen alike.
void TestTheme::disabledButtonsLookDisabled()
{
    QFETCH(bool, dark);
    const PosThemeData theme = buildPosTheme(dark);
    // Checked on both grounds because the fill is composited over whatever lies beneath it, so the
    // result can differ between dialog and screen.
    for (const QColor &ground : {theme.dialogBackground, theme.background}) {
        const QColor fill = Pos::over(theme.disabledFill, ground);
        // The label is composited over the already composited fill, as it sits on top of it.
        const QColor label = Pos::over(theme.onDisabledFill, fill);
        const double disabled = Pos::contrastRatio(label, fill);
        QVERIFY2(disabled < 3.0, qPrintable(QString::number(disabled)));
        // The fill itself must barely separate from its ground: below 1.5 to 1.
        QVERIFY(Pos::contrastRatio(fill, ground) < 1.5);
        const double enabled = Pos::contrastRatio(Pos::readableOn(PosTheme::brand()), PosTheme::brand());
        // The reference is the brand fill with its readable text, white at about 6.18 in
        // contrastRatio_data. The disabled pair must then stay at or below half, about 3.09.
        QVERIFY(enabled >= 2 * disabled);
    }
}

void TestTheme::textOnFillsIsReadable_data()
{
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("expected");
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    QTest::newRow("brand") << PosTheme::brand() << white;
    // Red takes black text: white on it reaches only about 4.02 in contrastRatio_data, under the
    // 4.5 threshold.
    QTest::newRow("status red") << PosTheme::red() << black;
    QTest::newRow("status green") << PosTheme::green() << black;
    QTest::newRow("status amber") << PosTheme::amber() << black;
    QTest::newRow("dark bar") << PosTheme::darkBar() << white;
    // Department rows pass a default-constructed QColor, which is invalid, so only the general
    // rules below apply to them. "other" goes through the default colour for unknown names.
    for (const char *department : {"tea", "wines", "spirits", "cocktails", "coffee", "bottles", "food", "other"})
        QTest::addRow("department %s", department) << Pos::categoryColor(QString::fromLatin1(department)) << QColor();
}

// Text whose colour no rule fixes stands out from its fill by at least 4.5 to 1; white wherever
// white does.
void TestTheme::textOnFillsIsReadable()
{
    QFETCH(QColor, fill);
    QFETCH(QColor, expected);
    const QColor text = Pos::readableOn(fill);
    QVERIFY2(Pos::contrastRatio(text, fill) >= Pos::readableContrast, qPrintable(fill.name()));
    // White wins whenever it is readable, even if black would contrast more; only otherwise may
    // another colour be chosen.
    if (Pos::contrastRatio(QColor(Qt::white), fill) >= Pos::readableContrast)
        QCOMPARE(text, QColor(Qt::white));
    if (expected.isValid())
        QCOMPARE(text, expected);
    PosTheme theme;
    // The QML-facing call must pick the same text colour as the free function.
    QCOMPARE(theme.readableOn(fill), text);
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
