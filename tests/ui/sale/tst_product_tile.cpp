#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"
#include "ui/theme/pos_colors.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// One product tile on its own: a tap hands its PLU back; a held press shrinks the tile and the
// release grows it back, while a tap released at once animates nothing.
class TestProductTile : public QmlScreenTest
{
    Q_OBJECT

public:
    TestProductTile() : QmlScreenTest({}) {}

private:
    bool loadTile()
    {
        return loadWindow(400, 300,
                          "ProductTile {\n"
                          " x: 100; y: 100; width: 160; height: 120\n"
                          " pluId: 7; name: \"Tea\"; priceText: \"1.20\"; tileColor: \"#4ba3f5\"\n"
                          " imageUrl: \"\"; hasPicture: false; emoji: \"\"; badgeText: \"\"\n"
                          " badgeColor: \"transparent\"\n"
                          "}\n");
    }
    QPoint centre() const
    {
        QQuickItem *tile = item(QStringLiteral("productTile_7"));
        return tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    }
    double scale() const { return item(QStringLiteral("productTile_7"))->scale(); }
    bool pressRunning() const { return named(QStringLiteral("productTile_7Press"))->property("running").toBool(); }

private slots:
    // The name takes the lines the tile has room for, and however tall its glyphs, the name and
    // the price stay inside the tile.
    void theNameAndPriceStayInTheTile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("whole");
        QTest::newRow("long name") << QStringLiteral("House Lager brewed on site for the venue") << true;
        QTest::newRow("fifty emoji") << QString(QStringLiteral("\U0001F37A")).repeated(50) << false;
    }
    void theNameAndPriceStayInTheTile()
    {
        QFETCH(QString, name);
        QFETCH(bool, whole);
        QVERIFY(loadWindow(400, 300,
                           "ProductTile {\n"
                           " x: 20; y: 20; width: 180; height: 170\n"
                           " pluId: 8; name: \"\"; priceText: \"\u00a35.40\"; tileColor: \"#f5821f\"\n"
                           " imageUrl: \"\"; hasPicture: false; emoji: \"\U0001F37A\"; badgeText: \"\"\n"
                           " badgeColor: \"transparent\"\n"
                           "}\n"));
        QQuickItem *tile = item(QStringLiteral("productTile_8"));
        QVERIFY(tile);
        tile->setProperty("name", name);
        QVERIFY(qmltest::waitForFrame(window()));
        qmltest::polishTree(window()->contentItem());
        screenshot(QStringLiteral("product-tile-") + QString::fromLatin1(QTest::currentDataTag()));
        const QRectF bounds = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
        for (const char *part : {"productTile_8Name", "productTile_8Price"}) {
            QQuickItem *label = item(QString::fromLatin1(part));
            QVERIFY2(label && label->isVisible(), part);
            const QRectF at = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
            QVERIFY2(bounds.contains(at), part);
        }
        if (whole)
            QVERIFY(!named(QStringLiteral("productTile_8Name"))->property("truncated").toBool());
        // Dark text on the light orange.
        const QColor ink = named(QStringLiteral("productTile_8Name"))->property("color").value<QColor>();
        QVERIFY(Pos::contrastRatio(ink, QColor(QStringLiteral("#f5821f"))) >= 4.5);
    }

    void pressFeedback()
    {
        QVERIFY(loadTile());
        QVERIFY(named(QStringLiteral("productTile_7Press")));
        QSignalSpy tapped(named(QStringLiteral("productTile_7")), SIGNAL(tapped(QVariant)));

        // Released at once: nothing to shrink or grow back, so no frames for it.
        QTest::mousePress(window(), Qt::LeftButton, {}, centre());
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre());
        QCOMPARE(tapped.count(), 1);
        QCOMPARE(tapped.front().front().toInt(), 7);
        QVERIFY(!pressRunning());
        QCOMPARE(scale(), 1.0);

        // Held: the tile shrinks, and grows back on release.
        QTest::mousePress(window(), Qt::LeftButton, {}, centre());
        QTRY_COMPARE(scale(), 0.96);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre());
        QVERIFY(pressRunning());
        QTRY_COMPARE(scale(), 1.0);
        QTRY_VERIFY(!pressRunning());
        QCOMPARE(tapped.count(), 2);
    }
};

QTEST_MAIN(TestProductTile)
#include "tst_product_tile.moc"
