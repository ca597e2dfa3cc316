#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// Runs the crash-restart soak program with a small count of workers: it must find no violation
// (a record sent again with other content is one, a tender taken and gone is another), land a
// kill in every phase it aims at and have its second closings refused.
class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smallRunHoldsEveryPromise()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/soak");
        if (!QFileInfo(program).isExecutable())
            QFAIL(qPrintable(QStringLiteral("The soak program is not built at ") + program));

        QProcess soak;
        soak.start(program, {QStringLiteral("--workers"), QStringLiteral("30"), QStringLiteral("--seed"),
                             QStringLiteral("7")});
        QVERIFY(soak.waitForStarted());
        QVERIFY2(soak.waitForFinished(280000), "the soak did not finish");
        const QString out = QString::fromUtf8(soak.readAllStandardOutput());
        const QString err = QString::fromUtf8(soak.readAllStandardError());
        QVERIFY2(soak.exitStatus() == QProcess::NormalExit && soak.exitCode() == 0,
                 qPrintable(out + QLatin1Char('\n') + err.right(8000)));

        const QRegularExpressionMatch kills =
            QRegularExpression(QStringLiteral("^kills (.*)$"), QRegularExpression::MultilineOption).match(out);
        QVERIFY2(kills.hasMatch(), qPrintable(out));
        for (const QString &phase :
             {QStringLiteral("tx"), QStringLiteral("post-unanswered"), QStringLiteral("post-delete"),
              QStringLiteral("pull"), QStringLiteral("tender-cash"), QStringLiteral("card-captured"),
              QStringLiteral("sign-out")}) {
            const QRegularExpressionMatch count =
                QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(phase) + QStringLiteral("=(\\d+)"))
                    .match(kills.captured(1));
            QVERIFY2(count.hasMatch() && count.captured(1).toInt() > 0, qPrintable(phase + QStringLiteral(": ") + out));
        }
        // Second closings of a bill were tried, and each was refused.
        const QRegularExpressionMatch refused =
            QRegularExpression(QStringLiteral("^second closings refused (\\d+)$"), QRegularExpression::MultilineOption)
                .match(out);
        QVERIFY2(refused.hasMatch() && refused.captured(1).toInt() > 0, qPrintable(out));
        // Tenders were taken, some were found again by a later worker, and none was lost.
        const QRegularExpressionMatch tenders =
            QRegularExpression(QStringLiteral("^tenders taken (\\d+), found again after restart (\\d+), .* lost (\\d+)$"),
                               QRegularExpression::MultilineOption)
                .match(out);
        QVERIFY2(tenders.hasMatch(), qPrintable(out));
        QVERIFY2(tenders.captured(1).toInt() > 0 && tenders.captured(2).toInt() > 0, qPrintable(out));
        QCOMPARE(tenders.captured(3).toInt(), 0);
        // The back office restarted under some of them and every sale still arrived once.
        const QRegularExpressionMatch restarts =
            QRegularExpression(QStringLiteral("^back-office restarts while a sale was posted (\\d+)$"),
                               QRegularExpression::MultilineOption)
                .match(out);
        QVERIFY2(restarts.hasMatch() && restarts.captured(1).toInt() > 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("violations 0")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
