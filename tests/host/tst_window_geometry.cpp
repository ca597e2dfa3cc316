/*
 * Table tests for scaledForDpi, which scales the unscaled window rectangle and single values to a
 * monitor's DPI. The value rows include negative numbers and results beyond the range of int. The
 * toString specialisation lets QCOMPARE print a PixelRect as "x,y wxh" when the comparison fails.
 */
#include "window_geometry.h"

#include <QTest>

// Needed so that PixelRect can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(host::PixelRect)

namespace QTest {
// QTest calls this specialisation for failure messages; qstrdup returns a heap copy, which QTest
// then frees.
template <>
char *toString(const host::PixelRect &rect)
{
    return qstrdup(QByteArray::number(rect.x) + ',' + QByteArray::number(rect.y) + ' '
                   + QByteArray::number(rect.width) + 'x' + QByteArray::number(rect.height));
}
} // namespace QTest

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private slots:
    // The window's origin and outer size, frame and title bar included, at a monitor's DPI.
    void scaledWindow_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<host::PixelRect>("expected");
        // The 96 row expects the rectangle unchanged at 10,10 1280x720, and the other rows scale
        // it by dpi/96. At 120 DPI the factor is 1.25: 10 × 1.25 = 12.5 truncates to 12, and 1280
        // × 1.25 = 1600.
        QTest::newRow("96 DPI: as given") << 96 << host::PixelRect{10, 10, 1280, 720};
        QTest::newRow("120 DPI: 1.25, the origin truncated") << 120 << host::PixelRect{12, 12, 1600, 900};
        QTest::newRow("144 DPI: 1.5") << 144 << host::PixelRect{15, 15, 1920, 1080};
        QTest::newRow("192 DPI: 2") << 192 << host::PixelRect{20, 20, 2560, 1440};
        // 168/96 = 1.75, so 10 × 1.75 = 17.5 becomes 17 and 720 × 1.75 = 1260.
        QTest::newRow("168 DPI: 1.75, truncated") << 168 << host::PixelRect{17, 17, 2240, 1260};
        QTest::newRow("no DPI counts as 96") << 0 << host::PixelRect{10, 10, 1280, 720};
        QTest::newRow("a negative DPI counts as 96") << -144 << host::PixelRect{10, 10, 1280, 720};
    }

    void scaledWindow()
    {
        QFETCH(int, dpi);
        QFETCH(host::PixelRect, expected);
        QCOMPARE(host::scaledForDpi(host::kUnscaledWindow, dpi), expected);
    }

    // Truncated toward zero, on either side of it; beyond the range of int, held at its ends.
    void scaledValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("expected");
        // -10 × 1.25 = -12.5 becomes -12, toward zero, not the floor of -13.
        QTest::newRow("negative origin, toward zero") << -10 << 120 << -12;
        // -1925 × 1.5 = -2887.5 becomes -2887; a monitor left of the main one has negative x.
        QTest::newRow("a monitor left of the main one") << -1925 << 144 << -2887;
        // 2000000000 × 10 = 20000000000, past int's maximum of 2147483647, so the result is
        // expected to be held at that maximum.
        QTest::newRow("too large") << 2000000000 << 960 << std::numeric_limits<int>::max();
        QTest::newRow("too small") << -2000000000 << 960 << std::numeric_limits<int>::min();
    }

    void scaledValue()
    {
        QFETCH(int, value);
        QFETCH(int, dpi);
        QFETCH(int, expected);
        QCOMPARE(host::scaledForDpi(value, dpi), expected);
    }
};

QTEST_APPLESS_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"
