/*
 * Checks that PosIcon draws its current artwork, colour and size by grabbing pixels from a small
 * QML window and comparing images. Each window pairs a subject icon with a reference icon that was
 * built with the wanted look. The first test changes one property while the subject's parent is
 * hidden or transparent, then shows the subject again. The second test changes the built-in name
 * several times while the icon stays shown. Every check waits for a rendered frame before
 * grabbing, so each comparison sees what was actually drawn.
 */
#include "support/qml_screen_test.h"

#include <QApplication>
#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <utility>

// What an icon draws is its present artwork and colour, also when they changed while it was not
// drawn: the icon under test is hidden, changed and shown again, then compared pixel by pixel
// with an icon that had the new look all along.
class TestPosIcon : public QmlScreenTest
{
    Q_OBJECT

public:
    TestPosIcon() : QmlScreenTest({}) {}

private:
    // Quoted so they splice into the QML text as string values for the path property; the two
    // shapes differ, so icons using them cannot draw alike.
    static constexpr auto square = "\"M4 4 H20 V20 H4 Z\"";
    static constexpr auto cross = "\"M2 11 H22 V13 H2 Z M11 2 H13 V22 H11 Z\"";

    // The icon under test starts with `property: before`; the reference has `property: after`
    // from the start (both QML values).
    bool loadIcons(const QByteArray &property, const QByteArray &before, const QByteArray &after)
    {
        QByteArray look;
        // The property under test is left out of the shared look so that each icon sets it only
        // once; with property "color", look becomes " size: 48; name: \"lock\";" and each icon
        // then adds its own color.
        for (const auto &[name, value] : {std::pair{"size", "48"}, {"color", "\"black\""}, {"name", "\"lock\""}}) {
            if (property != name)
                look += QByteArray(" ") + name + ": " + value + ";";
        }
        // The subject sits inside holder so it can be hidden through its parent while its own
        // properties stay untouched; the reference sits beside it at x 100.
        return loadWindow(200, 100,
                          " color: \"white\"\n"
                          " Item { objectName: \"holder\"; x: 10; y: 10; width: 60; height: 60\n"
                          "   PosIcon { objectName: \"subject\";" + look + property + ": " + before + " } }\n"
                          " PosIcon { objectName: \"reference\"; x: 100; y: 10;" + look + property + ": " + after + " }\n");
    }

    QImage drawn(const QString &name)
    {
        return qmltest::grabbedArea(item(name));
    }

private slots:
    void drawsTheLookItWasLastGiven_data()
    {
        QTest::addColumn<QByteArray>("hiddenBy");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // Each of the four changes runs under both ways of hiding, giving eight rows.
        for (const QByteArray &hiddenBy : {QByteArray("visible"), QByteArray("opacity")}) {
            const char *how = hiddenBy == "visible" ? "hidden" : "at no opacity";
            QTest::addRow("built-in artwork, %s", how)
                << hiddenBy << QByteArray("name") << QByteArray("\"lock\"") << QByteArray("\"settings\"");
            QTest::addRow("own artwork, %s", how) << hiddenBy << QByteArray("path") << QByteArray(square) << QByteArray(cross);
            QTest::addRow("colour, %s", how)
                << hiddenBy << QByteArray("color") << QByteArray("\"black\"") << QByteArray("\"#E8412C\"");
            QTest::addRow("size, %s", how) << hiddenBy << QByteArray("size") << QByteArray("48") << QByteArray("32");
        }
    }

    void drawsTheLookItWasLastGiven()
    {
        QFETCH(QByteArray, hiddenBy);
        QFETCH(QByteArray, property);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QVERIFY(loadIcons(property, before, after));
        QQuickItem *holder = item(QStringLiteral("holder"));
        QObject *subject = named(QStringLiteral("subject"));
        QObject *reference = named(QStringLiteral("reference"));
        QVERIFY(holder && subject && reference);
        // Read back from the reference after QML has converted it, so the subject receives the
        // same value the reference was built with rather than the raw QML text.
        const QVariant newLook = reference->property(property.constData());
        QVERIFY(qmltest::waitForFrame(window()));
        const QImage first = drawn(QStringLiteral("subject"));
        // Without a visible difference at the start, the final comparison would pass even if the
        // change were never drawn.
        QVERIFY(first != drawn(QStringLiteral("reference")));

        if (hiddenBy == "visible")
            holder->setVisible(false);
        else
            holder->setOpacity(0);
        // A frame is rendered in the hidden state before the change, so the change happens while
        // nothing of the subject is drawn.
        QVERIFY(qmltest::waitForFrame(window()));
        QVERIFY(subject->setProperty(property.constData(), newLook));
        QVERIFY(qmltest::waitForFrame(window()));
        // Both are restored whichever one hid the holder; the other was never changed, so setting
        // it again leaves it as it was.
        holder->setVisible(true);
        holder->setOpacity(1);
        QVERIFY(qmltest::waitForFrame(window()));
        QTest::qWait(50);

        const QImage shown = drawn(QStringLiteral("subject"));
        // Proves that the subject's drawing changed, not only that it matches the reference.
        QVERIFY(shown != first);
        QCOMPARE(shown, drawn(QStringLiteral("reference")));
    }

    // Changes while shown are drawn too, one after another.
    void followsChangesWhileShown()
    {
        // The run ends back on lock, the name the subject starts with, so a return to an earlier
        // look is checked as well.
        const QList<QByteArray> names{"settings", "grid", "lock"};
        QByteArray references;
        for (int i = 0; i < names.size(); ++i) {
            // References stand at x 80, 140 and 200 and are 48 wide each, so the last one ends at
            // 248, inside the 280-wide window, and none overlaps the subject at x 10.
            references += " PosIcon { objectName: \"reference" + QByteArray::number(i) + "\"; x: " + QByteArray::number(80 + 60 * i)
                          + "; y: 10; size: 48; color: \"black\"; name: \"" + names.at(i) + "\" }\n";
        }
        QVERIFY(loadWindow(280, 100,
                           " color: \"white\"\n"
                           " PosIcon { objectName: \"subject\"; x: 10; y: 10; size: 48; color: \"black\"; name: \"lock\" }\n"
                           + references));
        QObject *subject = named(QStringLiteral("subject"));
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(subject->setProperty("name", QString::fromLatin1(names.at(i))));
            QVERIFY(qmltest::waitForFrame(window()));
            QTest::qWait(20);
            QCOMPARE(drawn(QStringLiteral("subject")), drawn(QStringLiteral("reference") + QString::number(i)));
        }
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestPosIcon test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pos_icon.moc"
