/*
 * Checks server_text, which cleans text from the server before display. line() gives a single
 * line, while lines() keeps the breaks. Both drop control and directional-embedding characters but
 * keep marks, joiners and other scripts. cut() shortens text to a length ending in an ellipsis.
 * The optional overloads pass an empty optional through as empty.
 */
#include <QTest>

#include "core/server_text.h"

class TestServerText : public QObject
{
    Q_OBJECT
private slots:
    // One text, as one line and as lines.
    void cleaned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("lines");
        const auto row = [](const char *name, const QString &text, const QString &line, const QString &lines) {
            QTest::newRow(name) << text << line << lines;
        };
        row("plain", "Flat white", "Flat white", "Flat white");
        row("empty", "", "", "");
        row("NUL and BEL", QString::fromUtf8("Te\0a\a", 5), "Tea", "Tea");
        // DEL and one C1 character vanish, while the other C1 character counts as a break: a space
        // in line(), a newline in lines().
        row("DEL and C1 controls",
            QString::fromUtf8("Te\x7f"
                              "a\u0085\u009b"),
            "Tea ", "Tea\n");
        row("CR-LF, CR and LF", "a\r\nb\rc\nd", "a b c d", "a\nb\nc\nd");
        // Per the expected texts, each tab becomes a single space in both forms. lines() keeps
        // both breaks, while line() comes out as three spaces between a and b.
        row("a run of breaks and tabs", "a\r\n\r\n\t \tb", "a   b", "a\n\n   b");
        row("line and paragraph separators", "a\u2028b\u2029c", "a b c", "a\nb\nc");
        row("tab", "a\tb", "a b", "a b");
        row("right-to-left override", "\u202eRTL override 9.99", "RTL override 9.99", "RTL override 9.99");
        // Embedding, override and isolate controls are removed outright, leaving no space where
        // they stood.
        row("embeddings and isolates", "\u202aa\u202b\u202cb\u2066c\u2067d\u2068e\u2069", "abcde", "abcde");
        row("the marks stay", "\u200f\u05e9\u05dc\u05d5\u05dd\u200e 4.50\u061c",
            "\u200f\u05e9\u05dc\u05d5\u05dd\u200e 4.50\u061c", "\u200f\u05e9\u05dc\u05d5\u05dd\u200e 4.50\u061c");
        row("joined emoji stay", "\U0001F468\u200d\U0001F373 chef", "\U0001F468\u200d\U0001F373 chef",
            "\U0001F468\u200d\U0001F373 chef");
        row("accents and other scripts", "Caf\u00e9 \u6771\u4eac", "Caf\u00e9 \u6771\u4eac", "Caf\u00e9 \u6771\u4eac");
    }
    void cleaned()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QFETCH(QString, lines);
        QCOMPARE(server_text::line(text), line);
        QCOMPARE(server_text::lines(text), lines);
        QCOMPARE(server_text::line(std::optional<QString>(text)), std::optional<QString>(line));
    }

    void nothingStaysNothing()
    {
        QCOMPARE(server_text::line(std::optional<QString>()), std::nullopt);
        QCOMPARE(server_text::lines(std::optional<QString>()), std::nullopt);
    }

    // The cut keeps whole characters and ends with an ellipsis, within the length.
    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("short") << "Tea" << 5 << "Tea";
        QTest::newRow("exactly the length") << "Teapot" << 6 << "Teapot";
        // With length 6 the cut keeps 5 characters so that the ellipsis fits: Teapo plus the
        // ellipsis.
        QTest::newRow("one over") << "Teapots" << 6 << QString("Teapo" + ellipsis);
        // Spaces just before the cut are dropped, so "Tea   pots" at 6 gives Tea and the ellipsis,
        // without trailing blanks.
        QTest::newRow("spaces before the cut") << "Tea   pots" << 6 << QString("Tea" + ellipsis);
        // The emoji takes two UTF-16 units. Keeping 4 of the 5 would split it, so the cut falls
        // back to Tea.
        QTest::newRow("an emoji across the cut")
            << QString("Tea" + QString("\U0001F375") + "s!") << 5 << QString("Tea" + ellipsis);
        QTest::newRow("an accent's cluster across the cut")
            << QString("Cafe\u0301 au lait") << 5 << QString("Caf" + ellipsis);
        // When not even the first cluster fits, only the ellipsis is left.
        QTest::newRow("one cluster longer than the length")
            << QString("a" + QString(50, QChar(0x0301))) << 10 << ellipsis;
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, expected);
        const QString cut = server_text::cut(text, length);
        QCOMPARE(cut, expected);
        QVERIFY(cut.size() <= length);
    }

    void longTextsAreCut()
    {
        const QString huge(200000, QLatin1Char('x'));
        const QString line = server_text::line(huge);
        // The ellipsis counts inside kMaxLength, so the result is exactly that long.
        QCOMPARE(line.size(), server_text::kMaxLength);
        QVERIFY(line.endsWith(QChar(0x2026)));
        QCOMPARE(server_text::lines(huge, server_text::kMaxNoteLength).size(), server_text::kMaxNoteLength);
        // The cut comes after the cleaning: 200 clean characters stay whole.
        QCOMPARE(server_text::line(QString(200, QLatin1Char('y')) + QString(500, QChar(0x202e))),
                 QString(200, QLatin1Char('y')));
    }
};

QTEST_APPLESS_MAIN(TestServerText)
#include "tst_server_text.moc"
