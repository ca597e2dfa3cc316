#pragma once

// A signed-in till for the management screens' tests: the application context over a real
// database file, the fake back office (and, when asked, the fake card provider) on 127.0.0.1, a
// recording print service, a clock the test sets, and a window that hosts one screen and keeps
// the messages it asks the shell to show.

#include "support/qml_test_support.h"
#include "support/till_harness.h"

#include "fakes/fake_card_provider.h"
#include "fakes/recording_print_service.h"
#include "data/orders/order_repository.h"
#include "data/till/session_repository.h"
#include "support/manual_clock.h"

#include "ui/context/session_scope.h"

#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct ManagementFixture
{
    // Declared so that the context goes before the clock and servers it uses.
    std::shared_ptr<RecordingPrintService> printer = std::make_shared<RecordingPrintService>();
    std::unique_ptr<FakeCardProvider> cards;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<TillHarness> till;
    // Replaces the harness's protected store when set before start().
    std::shared_ptr<MemorySecretStore> secrets;
    // Replaces the harness's quick retries when set before start().
    std::optional<RetryPolicy> retry;
    // The office the session is signed in to at start(); stop() puts the demo office back.
    QString office = FakeBackOffice::demoOffice;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;

    // Signed in to the demo office; the card provider only when asked for.
    bool start(bool withCards = false, QDateTime now = QDateTime(QDate(2025, 3, 14), QTime(10, 0)))
    {
        printer = std::make_shared<RecordingPrintService>();
        till = std::make_unique<TillHarness>();
        if (!till->folder.isValid() || !till->server.start())
            return false;
        clock = std::make_unique<ManualClock>(now);
        if (secrets)
            till->secrets = secrets;
        AppPlatform platform = till->platform();
        platform.printService = printer;
        platform.clock = clock.get();
        if (retry)
            platform.retry = *retry;
        if (withCards) {
            cards = std::make_unique<FakeCardProvider>();
            if (!cards->start())
                return false;
            platform.cardApiBase = QUrl(cards->baseUrl());
        }
        till->context = std::make_unique<AppContext>(std::move(platform));
        till->storeSession(office, till->server.issueToken(FakeBackOffice::demoEmail));
        return till->restore() && till->context->isSignedIn();
    }

    // The back office answers the receipt list (every receipt, whatever the dates) and each
    // receipt to any office, an empty one too.
    void serveReceiptsToAnyOffice()
    {
        Json list = Json::array();
        for (const Json &receipt : till->server.receipts()) {
            list.push_back(receipt["order"]);
            till->server.script("GET", QStringLiteral("/till/receipts/") + toQString(receipt["order"]["id"].get<std::string>()),
                                FakeBackOffice::Reply::json(200, receipt));
        }
        till->server.script("GET", QStringLiteral("/till/receipts"), FakeBackOffice::Reply::json(200, list));
    }

    AppContext &context() { return *till->context; }

    // A program's first and last steps: the style, and QML warnings failing the test.
    static void startCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qmltest::installWarningCollector();
    }
    static void endCase() { qmltest::removeWarningCollector(); }

    // The first argument of every call a spy saw (the texts of message signals).
    static QStringList texts(const QSignalSpy &spy)
    {
        QStringList list;
        for (const QList<QVariant> &call : spy)
            list << call.at(0).toString();
        return list;
    }

    // An open bill with one line of lager at this price.
    QString billWithLager(qint64 priceMinor = 540)
    {
        OrderRepository &orders = context().orderRepository();
        const QString id = result(orders.openOrder());
        Product lager;
        lager.pluId = 3001;
        lager.name = QStringLiteral("House Lager");
        lager.priceMinor = priceMinor;
        result(orders.addLine(id, lager));
        return id;
    }

    // The text of the index-th print job's document, as pdftotext reads it back.
    QString printedText(qsizetype index = 0) const
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.pdf"));
        QFile file(path);
        if (index >= printer->jobs().size() || !file.open(QIODevice::WriteOnly))
            return QString();
        file.write(printer->jobs().at(index).pdf);
        file.close();
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!pdftotext.waitForFinished(20000))
            return QString();
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

    // Loads the venue's branding from the back office into the session scope.
    bool loadBranding()
    {
        SessionScope *scope = context().scope();
        QSignalSpy changed(scope, &SessionScope::brandingChanged);
        scope->brandingRefresh()->watch();
        return changed.wait(15000);
    }

    // A bill of one lager closed in the open period with one payment.
    void sell(qint64 priceMinor, const QString &method, qint64 paidMinor)
    {
        const QString id = billWithLager(priceMinor);
        const TillSession session = result(context().sessionRepository().current());
        result(context().orderRepository().settle(id, method, paidMinor, session.id));
    }

    // Hosts the QML text in a window of the given width; its `messages` list gathers what the
    // screen asks the message bar to show.
    bool load(const QByteArray &body, int width = 1280, int height = 800)
    {
        engine = qmltest::moduleEngine();
        till->context->attachTo(*engine);
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                               "import TilomaEPOS\n"
                               "ApplicationWindow {\n width: " + QByteArray::number(width) + "; height: "
                               + QByteArray::number(height) + "; visible: true\n"
                               " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                               " Material.primary: PosTheme.brand; Material.accent: PosTheme.brand\n"
                               " Material.foreground: PosTheme.scheme.onSurface; color: PosTheme.background\n"
                               " property var messages: []\n"
                               " function note(text) { messages = messages.concat([text]) }\n"
                               + body + "}\n";
        root.reset(qmltest::createFromQml(*engine, qml, QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/TestHost.qml"))));
        return window() && QTest::qWaitForWindowExposed(window());
    }

    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(root.get()); }

    QObject *named(const QString &name) const
    {
        QObject *found = qmltest::findNamed(root.get(), name);
        if (found || !window())
            return found;
        QQuickItem *top = window()->contentItem();
        while (top->parentItem())
            top = top->parentItem();
        return qmltest::findNamed(top, name);
    }

    QString text(const QString &name) const { return qmltest::textOf(named(name), name); }

    // Visible, with an area, and no ancestor hidden or faded out.
    bool shown(const QString &name) const
    {
        auto *item = qobject_cast<QQuickItem *>(named(name));
        if (!item || item->width() <= 0 || item->height() <= 0)
            return false;
        for (QQuickItem *up = item; up; up = up->parentItem()) {
            if (!up->isVisible() || up->opacity() <= 0)
                return false;
        }
        return true;
    }

    QStringList messages() const { return root ? root->property("messages").toStringList() : QStringList(); }

    // Clicks the item's centre once the window has laid out what changed; false when it is not
    // shown.
    bool click(const QString &name)
    {
        if (!window())
            return false;
        QQuickItem *top = window()->contentItem();
        while (top->parentItem())
            top = top->parentItem();
        qmltest::polishTree(top);
        auto *item = qobject_cast<QQuickItem *>(named(name));
        if (!shown(name))
            return false;
        qmltest::clickCentre(item);
        return true;
    }

    void type(const QString &text) { qmltest::typeKeys(window(), text); }

    // Sets the text of a field as if typed.
    void setText(const QString &name, const QString &text)
    {
        QObject *field = named(name);
        QVERIFY2(field, qPrintable(name));
        field->setProperty("text", text);
    }

    void screenshot(const QString &name) { qmltest::saveScreenshot(window(), name); }

    void stop()
    {
        root.reset();
        engine.reset();
        till.reset();
        cards.reset();
        office = FakeBackOffice::demoOffice;
    }

    // A test's last step: everything goes, and no QML warning came meanwhile.
    void finish()
    {
        stop();
        const QStringList warnings = qmltest::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }
};
