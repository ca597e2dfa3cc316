/*
 * Tests the QML FunctionsPage through ManagementFixture. The fixture starts before each test and
 * loads a small QML snippet that wraps the page at a given width. The snippet binds currentOrderId
 * to a bill holding a lager line and routes onMessage into note, so messages() can read what the
 * page said. It also counts the tables and reports signals in root properties. Tests find items by
 * objectName and check the grid layout, whole text and colour contrast of each tile. They then
 * click tiles and the save-to-table dialog, and check signals, messages and the order stored in
 * the database.
 */
#include "support/qml_leak_suppressions.h"
#include "management_fixture.h"

#include "data/orders/order_repository.h"
#include "ui/theme/pos_colors.h"

#include <QTest>

class TestFunctionsPage : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;
    // Holds the id of the bill created in init. The id is spliced into the QML source, so load
    // only works after init has set it.
    QString m_bill;

    bool load(int width)
    {
        // The bill id becomes a QML string literal. The two counters are declared on the snippet's
        // root, so tests read them with root->property.
        return m_f.load("property int tablesShown: 0\n"
                        "property int reportsShown: 0\n"
                        "FunctionsPage { objectName: \"page\"; anchors.fill: parent; currentOrderId: \""
                            + m_bill.toUtf8()
                            + "\"\n onMessage: (text, durationMs) => note(text)\n"
                              " onTables: tablesShown++\n onReports: reportsShown++ }\n",
                        width);
    }

private slots:
    void initTestCase() { ManagementFixture::startCase(); }

    void init()
    {
        qmltest::clearWarnings();
        QVERIFY(m_f.start());
        m_bill = m_f.billWithLager();
    }

    void cleanup() { m_f.finish(); }
    void cleanupTestCase() { ManagementFixture::endCase(); }

    void theTiles_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The 390 and 1024 widths fall on either side of the 600 split that the tile-shape check
        // below uses. They expect 2 and 3 grid columns.
        QTest::newRow("phone") << 390 << 2;
        QTest::newRow("tablet") << 1024 << 3;
    }
    void theTiles()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QVERIFY(load(width));
        QCOMPARE(m_f.text(QStringLiteral("functionsTitle")), QStringLiteral("Functions"));
        QCOMPARE(m_f.named(QStringLiteral("functionsGrid"))->property("columns").toInt(), columns);
        QTRY_VERIFY(m_f.shown(QStringLiteral("functionTile_saveToTable")));
        QCOMPARE(m_f.text(QStringLiteral("functionTile_reprintTitle")), QStringLiteral("Reprint Last Receipt"));
        QCOMPARE(m_f.text(QStringLiteral("functionTile_zReportDescription")),
                 QStringLiteral("Close the trading period and reset the totals."));
        auto *tile = qobject_cast<QQuickItem *>(m_f.named(QStringLiteral("functionTile_noSale")));
        // 1.4 times as wide as high; a phone's narrow tile as high as its text needs.
        if (width > 600)
            QCOMPARE(qRound(tile->width() / tile->height() * 10), 14);
        else
            QVERIFY(tile->width() / tile->height() <= 1.4 + 0.05);
        // Named after the width, for example functions-390.
        m_f.screenshot(QStringLiteral("functions-%1").arg(width));
        // Every title and description reads whole.
        for (const char *action : {"saveToTable", "reprint", "noSale", "xReport", "zReport", "receipts", "tables"}) {
            for (const char *part : {"Title", "Description"}) {
                const QString name = QStringLiteral("functionTile_%1%2").arg(QLatin1String(action), QLatin1String(part));
                QObject *label = m_f.named(name);
                QVERIFY2(label, qPrintable(name));
                QVERIFY2(!label->property("truncated").toBool(), qPrintable(name + QStringLiteral(" is cut")));
            }
            // Its text reads on the tile's colour, light or dark.
            QObject *tileItem = m_f.named(QStringLiteral("functionTile_%1").arg(QLatin1String(action)));
            const QColor fill = tileItem->property("color").value<QColor>();
            const QColor ink =
                m_f.named(QStringLiteral("functionTile_%1Title").arg(QLatin1String(action)))->property("color").value<QColor>();
            // The title's colour must reach a contrast ratio of at least 4.5 against the tile's
            // fill. The action name is reported on failure.
            QVERIFY2(Pos::contrastRatio(ink, fill) >= 4.5, action);
        }
    }

    void tapsOnTiles()
    {
        QVERIFY(load(1280));
        // No Sale produces only the message asking for a receipt printer to be configured.
        QVERIFY(m_f.click(QStringLiteral("functionTile_noSale")));
        QCOMPARE(m_f.messages(),
                 QStringList{QStringLiteral("Configure a receipt printer in Settings to open the cash drawer.")});
        QVERIFY(m_f.click(QStringLiteral("functionTile_xReport")));
        // The X Report tile only raises the reports signal, which the snippet counts once.
        QCOMPARE(m_f.root->property("reportsShown").toInt(), 1);
    }

    // The bill goes to the typed table and the shell is asked for the Tables section.
    void saveToTable()
    {
        QVERIFY(load(1280));
        QVERIFY(m_f.click(QStringLiteral("functionTile_saveToTable")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("saveToTableField")));
        QCOMPARE(m_f.text(QStringLiteral("saveToTableTitle")), QStringLiteral("Save to which table?"));
        // Opening the dialog gives keyboard focus to the field's inner input, so the typing below
        // reaches it without a click.
        QTRY_VERIFY(m_f.named(QStringLiteral("saveToTableField"))->property("input").value<QQuickItem *>()->hasActiveFocus());
        m_f.screenshot(QStringLiteral("functions-table-dialog"));
        m_f.type(QStringLiteral("12"));
        QVERIFY(m_f.click(QStringLiteral("saveToTableSave")));
        QTRY_COMPARE(m_f.root->property("tablesShown").toInt(), 1);
        QCOMPARE(m_f.messages(), QStringList{QStringLiteral("Saved to table 12.")});
        // The order is read back from the database, which proves that table 12 was stored and not
        // only announced in the message.
        const Order order = result(m_f.context().database().run(
            [bill = m_bill](Connection &c) { return OrderRepository::orderIn(c, bill); }));
        QCOMPARE(order.tableNumber, std::optional<qint64>(12));
        QTRY_VERIFY(!m_f.shown(QStringLiteral("saveToTableField")));
    }

    void cancelSavesNothing()
    {
        QVERIFY(load(1280));
        QVERIFY(m_f.click(QStringLiteral("functionTile_saveToTable")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("saveToTableCancel")));
        m_f.type(QStringLiteral("5"));
        QVERIFY(m_f.click(QStringLiteral("saveToTableCancel")));
        QTRY_VERIFY(!m_f.shown(QStringLiteral("saveToTableField")));
        // A short wait gives any late signal or message time to arrive before the test asserts
        // that none came.
        QTest::qWait(50);
        QCOMPARE(m_f.root->property("tablesShown").toInt(), 0);
        QVERIFY(m_f.messages().isEmpty());
    }
};

QTEST_MAIN(TestFunctionsPage)
#include "tst_functions_page.moc"
