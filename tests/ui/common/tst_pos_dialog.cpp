#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

namespace {

using qmltest::findNamed;

struct Opening
{
    const char *name;    // the dialog's object name
    QByteArray dialog;   // the dialog, so named
    const char *open;    // its function that opens it
    QVariantList args;   // and what that function is given
    QStringList actions; // its action buttons, by object name
};

// The dialogs of the till that stand on their own, each with what opens it.
const QList<Opening> &openings()
{
    static const QList<Opening> list{
        {"entry", "PosEntryDialog { objectName: \"entry\"; title: \"Covers\" }", "show", {QStringLiteral("2")},
         {"entryCancel", "entryConfirm"}},
        {"number", "TableNumberDialog { objectName: \"number\" }", "ask", {QStringLiteral("Transfer to table"), QVariant()},
         {"numberDialogCancel", "numberDialogOk"}},
        {"gratuity", "GratuityDialog { objectName: \"gratuity\" }", "open", {}, {"gratuityCancel", "gratuityApply"}},
        {"split", "SplitDialog { objectName: \"split\" }", "open", {}, {"splitCancel", "splitConfirm"}},
        {"void", "VoidDialog { objectName: \"void\" }", "open", {}, {"voidCancel", "voidConfirm"}},
        {"loyalty", "LoyaltyDialog { objectName: \"loyalty\" }", "show", {1250, true}, {"loyaltyCancel", "loyaltyRedeem"}},
        {"giftCard", "RedemptionDialog { objectName: \"giftCard\" }", "show", {1250},
         {"redemptionCancel", "redemptionPrimary"}},
        {"signOut", "SignOutDialog { objectName: \"signOut\" }", "open", {}, {"signOutCancel", "signOutSubmit"}},
        {"newCustomer",
         "NewCustomerDialog { objectName: \"newCustomer\"; controller: NewCustomerController { appContext: AppContext } }",
         "open", {}, {"newCustomerCancel", "newCustomerAdd"}},
        {"range", "DateRangePicker { objectName: \"range\"; picker: DateRangePickerController {} }", "show", {},
         {"rangePickerCancel", "rangePickerSave"}},
        {"product",
         "ProductDialog { objectName: \"product\"; controller: ProductsPageController { appContext: AppContext } }",
         "open", {}, {"productCancel", "productSave"}},
        {"stock", "StockDialog { objectName: \"stock\"; controller: ProductsPageController { appContext: AppContext } }",
         "open", {}, {"stockCancel", "stockAdd"}},
        {"picker", "TablePicker { objectName: \"picker\" }", "show", {}, {"tablePickerCancel", "tablePickerSave"}},
        {"receipt",
         "ReceiptDialog { objectName: \"receipt\"; receipt: ReceiptDialogController { appContext: AppContext } }",
         "show", {QStringLiteral("5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11")}, {"receiptDialogClose"}},
        {"printer",
         "PrinterDialog { objectName: \"printer\"\n"
         "  pageController: PrintersPageController { settings: AppContext.printerSettings } }",
         "open", {}, {"printerCancel", "printerSave"}},
    };
    return list;
}

// The scroll bars among the item and all it holds.
QList<QQuickItem *> scrollBarsUnder(QQuickItem *item)
{
    QList<QQuickItem *> bars;
    if (!item)
        return bars;
    if (item->inherits("QQuickScrollBar"))
        bars << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        bars << scrollBarsUnder(child);
    return bars;
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

// The till's dialogs share one look: one radius and background, one margin to the window's edges
// at every width, and action buttons inside the content's width.
class TestPosDialog : public QmlScreenTest
{
    Q_OBJECT

public:
    TestPosDialog() : QmlScreenTest({Till::Started}) {}

private:
    // A window of that width holding these dialogs.
    bool loadWith(int width, const QByteArray &dialogs)
    {
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport TilomaEPOS\n"
                               "ApplicationWindow {\n width: " + QByteArray::number(width)
                               + "; height: 800; visible: true\n" + dialogs + "\n}\n";
        return load(qml, {}, QStringLiteral("DialogHost.qml"));
    }

    // Opens the named dialog with its function; the dialog, once open.
    QObject *open(const QString &name, const char *function, const QVariantList &args = {})
    {
        QObject *popup = findNamed(root(), name);
        if (!popup)
            return nullptr;
        bool called = false;
        if (args.isEmpty())
            called = QMetaObject::invokeMethod(popup, function);
        else if (args.size() == 1)
            called = QMetaObject::invokeMethod(popup, function, Q_ARG(QVariant, args.at(0)));
        else
            called = QMetaObject::invokeMethod(popup, function, Q_ARG(QVariant, args.at(0)), Q_ARG(QVariant, args.at(1)));
        if (!called || !QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }))
            return nullptr;
        return popup;
    }

    static bool close(QObject *popup)
    {
        QMetaObject::invokeMethod(popup, "close");
        return QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); });
    }

    // Where the dialog stands in the window, its background drawn over the whole of it.
    static QRectF frameOf(QObject *popup)
    {
        return QRectF(popup->property("x").toReal(), popup->property("y").toReal(), popup->property("width").toReal(),
                      popup->property("height").toReal());
    }

    void checkChrome(QObject *popup, int width, const QStringList &actions)
    {
        const QRectF frame = frameOf(popup);
        // The one margin, on the phone too.
        const qreal margin = 16;
        QVERIFY2(frame.left() >= margin - 0.5 && width - frame.right() >= margin - 0.5,
                 qPrintable(QStringLiteral("%1..%2 in %3").arg(frame.left()).arg(frame.right()).arg(width)));
        // Centred: as far from both edges.
        QVERIFY(qAbs(frame.left() - (width - frame.right())) < 1);
        QVERIFY(frame.top() >= margin - 0.5 && frame.bottom() <= 800 - margin + 0.5);

        auto *background = popup->property("background").value<QQuickItem *>();
        QVERIFY(background);
        QCOMPARE(background->property("radius").toReal(), 12.0);
        QCOMPARE(sceneRect(background).size(), frame.size());

        // Where the content's width ends: the padding, or for a dialog without one, its own inset.
        const QVariant ownInset = popup->property("actionsInset");
        const qreal inset = ownInset.isValid() ? ownInset.toReal() : popup->property("rightPadding").toReal();
        QVERIFY(inset > 0);
        for (const QString &name : actions) {
            QQuickItem *button = item(name);
            QVERIFY2(button, qPrintable(name));
            if (!button->isVisible())
                continue;
            const QRectF at = sceneRect(button);
            QVERIFY2(at.left() >= frame.left() + inset - 0.5 && at.right() <= frame.right() - inset + 0.5,
                     qPrintable(QStringLiteral("%1: %2..%3 in %4..%5")
                                    .arg(name)
                                    .arg(at.left())
                                    .arg(at.right())
                                    .arg(frame.left() + inset)
                                    .arg(frame.right() - inset)));
            QVERIFY2(at.bottom() <= frame.bottom() + 0.5, qPrintable(name));
        }
    }

private slots:
    void everyDialogKeepsTheLook_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow phone") << 360;
        QTest::newRow("phone") << 390;
        QTest::newRow("tablet") << 1024;
        QTest::newRow("desktop") << 1440;
    }
    void everyDialogKeepsTheLook()
    {
        QFETCH(int, width);
        QByteArray dialogs;
        for (const Opening &opening : openings())
            dialogs += ' ' + opening.dialog + '\n';
        QVERIFY(loadWith(width, dialogs));
        for (const Opening &opening : openings()) {
            QObject *popup = open(QString::fromLatin1(opening.name), opening.open, opening.args);
            QVERIFY2(popup, opening.name);
            checkChrome(popup, width, opening.actions);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("in the %1 dialog").arg(QLatin1String(opening.name))));
            QVERIFY(close(popup));
        }
    }

    // The base on its own: as wide as asked where the window allows, else the margin on each
    // side; the title and its icon in the heading; the actions right-aligned inside the content.
    void theBase_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("dialogWidth");
        QTest::newRow("phone") << 390 << 358.0;
        QTest::newRow("just wide enough") << 460 << 428.0;
        QTest::newRow("tablet") << 1024 << 428.0;
    }
    void theBase()
    {
        QFETCH(int, width);
        QFETCH(qreal, dialogWidth);
        QVERIFY(loadWith(width, "PosDialog { objectName: \"dialog\"; title: \"Run the Z report?\"\n"
                                " titleIcon: \"logout\"\n"
                                " Label { objectName: \"body\"; width: parent.width; text: \"Closes the day.\" }\n"
                                " actions: [Button { objectName: \"cancel\"; text: \"Cancel\"; flat: true },\n"
                                "  PosFilledButton { objectName: \"run\"; text: \"Run Z\" }] }"));
        QObject *popup = open(QStringLiteral("dialog"), "open");
        QVERIFY(popup);
        QCOMPARE(frameOf(popup).width(), dialogWidth);
        checkChrome(popup, width, {QStringLiteral("cancel"), QStringLiteral("run")});
        QCOMPARE(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Run the Z report?"));
        QVERIFY(item(QStringLiteral("dialogTitleIcon"))->isVisible());
        // Right-aligned, at the content's edge, the confirming action last.
        const QRectF frame = frameOf(popup);
        const QRectF run = sceneRect(item(QStringLiteral("run")));
        QVERIFY(qAbs(run.right() - (frame.right() - 24)) < 1);
        QVERIFY(sceneRect(item(QStringLiteral("cancel"))).right() < run.left());
        // The content lines up with the heading, whose icon comes first.
        QCOMPARE(sceneRect(item(QStringLiteral("body"))).left(), sceneRect(item(QStringLiteral("dialogTitleIcon"))).left());
        QVERIFY(sceneRect(item(QStringLiteral("dialogTitle"))).left() > sceneRect(item(QStringLiteral("dialogTitleIcon"))).right());
    }

    // A title too long for a phone wraps onto a second line rather than running out.
    void aLongTitleWraps()
    {
        QVERIFY(loadWith(390, "PosDialog { objectName: \"dialog\"\n"
                              " title: \"Add stock \\u2014 Chicken, leek and tarragon pie with mash\" }"));
        QObject *popup = open(QStringLiteral("dialog"), "open");
        QVERIFY(popup);
        QQuickItem *title = item(QStringLiteral("dialogTitle"));
        QVERIFY(title->property("lineCount").toInt() == 2);
        QVERIFY(sceneRect(title).right() <= frameOf(popup).right() - 24 + 0.5);
    }

    // A dialog whose content fits draws no scroll bar over its whole height, not even for the
    // moments after it opens.
    void noScrollBarWhileEverythingFits_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("tablet") << 1024;
        QTest::newRow("desktop") << 1440;
    }
    void noScrollBarWhileEverythingFits()
    {
        QFETCH(int, width);
        const QStringList scrolling{QStringLiteral("void"), QStringLiteral("split"), QStringLiteral("product"),
                                    QStringLiteral("printer")};
        QByteArray dialogs;
        for (const Opening &opening : openings())
            if (scrolling.contains(QLatin1String(opening.name)))
                dialogs += ' ' + opening.dialog + '\n';
        QVERIFY(loadWith(width, dialogs));
        for (const Opening &opening : openings()) {
            const QString name = QString::fromLatin1(opening.name);
            if (!scrolling.contains(name))
                continue;
            QObject *popup = open(name, opening.open, opening.args);
            QVERIFY2(popup, opening.name);
            QTest::qWait(200);
            auto *content = popup->property("contentItem").value<QQuickItem *>();
            QVERIFY(content);
            const QList<QQuickItem *> bars = scrollBarsUnder(content->parentItem());
            QVERIFY2(!bars.isEmpty(), opening.name);
            for (QQuickItem *bar : bars) {
                if (bar->property("size").toReal() < 1.0)
                    continue; // there is more to scroll to: the bar belongs
                auto *thumb = bar->property("contentItem").value<QQuickItem *>();
                const bool drawn = bar->isVisible() && thumb && thumb->opacity() > 0;
                QVERIFY2(!drawn, opening.name);
            }
            QVERIFY(close(popup));
        }
    }

    // No dialog of the module draws its own chrome: each is a PosDialog.
    void everyDialogIsAPosDialog()
    {
        const QRegularExpression plainDialog(QStringLiteral("^\\s*Dialog\\s*\\{"), QRegularExpression::MultilineOption);
        QStringList own;
        QDirIterator files(QStringLiteral(":/qt/qml/TilomaEPOS/ui"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("/PosDialog.qml")))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++read;
            if (plainDialog.match(QString::fromUtf8(file.readAll())).hasMatch())
                own << path;
        }
        QVERIFY(read > 50);
        QCOMPARE(own, QStringList());
    }
};

QTEST_MAIN(TestPosDialog)
#include "tst_pos_dialog.moc"
