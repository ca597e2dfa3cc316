/*
 * Checks money(), which formats an amount held in pence as pounds. The result has two decimals,
 * comma groups of thousands, and a minus sign ahead of the pound sign.
 */
#include <QTest>

#include "core/money.h"

class TestMoney : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("£0.00");
        QTest::newRow("one penny") << qint64(1) << QStringLiteral("£0.01");
        QTest::newRow("five pence") << qint64(5) << QStringLiteral("£0.05");
        QTest::newRow("99 pence") << qint64(99) << QStringLiteral("£0.99");
        QTest::newRow("one pound") << qint64(100) << QStringLiteral("£1.00");
        QTest::newRow("12.50") << qint64(1250) << QStringLiteral("£12.50");
        QTest::newRow("grouping") << qint64(123456) << QStringLiteral("£1,234.56");
        QTest::newRow("million") << qint64(100000000) << QStringLiteral("£1,000,000.00");
        // For -150 the sign comes first and the absolute value is formatted, giving -£1.50 and not
        // £-1.50.
        QTest::newRow("negative") << qint64(-150) << QStringLiteral("-£1.50");
        QTest::newRow("negative grouped") << qint64(-123456789) << QStringLiteral("-£1,234,567.89");
        // The smallest qint64 has no positive counterpart. This row pins that taking the sign off
        // it does not overflow and the last pence digits stay exact.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min()
                                       << QStringLiteral("-£92,233,720,368,547,758.08");
    }
    void text()
    {
        QFETCH(qint64, minor);
        QFETCH(QString, expected);
        QCOMPARE(money(minor), expected);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
