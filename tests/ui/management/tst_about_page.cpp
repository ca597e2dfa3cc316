/*
 * Tests the About page: the controller's fixed contact and feature tables, the row models that
 * expose them to QML, the footer's year taken from an injected clock, and opening a contact
 * through a URL launcher. open(index) hands the contact's link to the launcher. When there is no
 * launcher, or it refuses or throws, open emits message with "label: display text". The page tests
 * then load the QML page at a narrow and a wide width to check its layout. They tap a contact
 * whose link the launcher refuses and expect the message bar to show that text. The last test
 * reaches the page through the shell's navigation.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "fakes/recording_url_launcher.h"
#include "support/manual_clock.h"
#include "ui/management/about_page_controller.h"
#include "ui/shell/shell_controller.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using qmltest::findNamed;

// A logo path that does not exist, so the page falls back to its letter; notOurs filters out the
// loader's warning about it.
const QString kMissingLogo = QStringLiteral("qrc:/assets/brand/no_such_logo.png");

// The image loader's complaint about the logo a test removes, and the media stack's about a
// machine without sound (the shell's splash), are not ours.
bool notOurs(const QMessageLogContext &context, const QString &message)
{
    // Returning true lets a warning pass without failing the test.
    return message.contains(kMissingLogo) || qmltest::fromMediaStack(context, message);
}

// A launcher whose platform call breaks instead of answering.
class ThrowingUrlLauncher : public RecordingUrlLauncher
{
public:
    // Records the URL first, so tests can still check exactly what was handed over, then throws.
    // The "email breaks" row expects the same message as a refusal, so open must catch this.
    bool openUrl(const QUrl &url) override
    {
        RecordingUrlLauncher::openUrl(url);
        throw std::runtime_error("no handler");
    }
};

using Contact = AboutPageController::Contact;

} // namespace

// Builds on QmlScreenTest, which supplies startTill, loadWindow, named, item and screenshot.
class TestAboutPage : public QmlScreenTest
{
    Q_OBJECT

    std::shared_ptr<RecordingUrlLauncher> m_launcher;
    // A clock the test sets; the footer's year comes from it.
    std::unique_ptr<ManualClock> m_clock;

public:
    // Hands the warning filter to the base.
    TestAboutPage() : QmlScreenTest({.ignoredWarnings = notOurs}) {}

private:
    // Maps the item's own bounds into scene coordinates so items under different parents can be
    // compared. A missing item gives an invalid QRectF.
    QRectF sceneRect(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
    }

    // Hosts the page at the given width and 800 high. The LOGO marker becomes "; logoSource: ..."
    // when a source is given. Otherwise it is removed, and the page keeps its own default logo.
    bool load(int width, const QString &logoSource)
    {
        QByteArray body = " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light; color: PosTheme.background\n"
                          " AboutPage { objectName: \"about\"; anchors.fill: parent LOGO\n"
                          "  onMessage: (text, durationMs) => messageBar.show(text, durationMs) }\n"
                          " SnackBar { id: messageBar; objectName: \"messageBar\" }\n";
        body.replace("LOGO", logoSource.isEmpty() ? QByteArray()
                                                  : "; logoSource: \"" + logoSource.toUtf8() + "\"");
        return loadWindow(width, 800, body);
    }

    // Scrolls the page until the item is in view, then taps its centre.
    void tap(const QString &name)
    {
        // Maps the target into the flickable's content, then sets contentY to 100 above the
        // target's top, clamped at 0. A target at content y 1400 gives contentY 1300, leaving it
        // 100 pixels below the view's top. The click only happens if its centre is then inside the
        // window.
        QQuickItem *target = item(name);
        QVERIFY2(qmltest::shownWithArea(target), qPrintable(name));
        QObject *flick = named(QStringLiteral("aboutFlick"));
        QVERIFY(flick);
        const QRectF inContent = target->mapRectToItem(qvariant_cast<QQuickItem *>(flick->property("contentItem")),
                                                       QRectF(0, 0, target->width(), target->height()));
        QVERIFY(flick->setProperty("contentY", std::max(0.0, inContent.top() - 100)));
        const QPointF centre = qmltest::centreOf(target);
        QVERIFY(centre.y() > 0 && centre.y() < window()->height());
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Makes the recording launcher and manual clock that the tests pass to the controller or to
    // the till's platform.
    void setUp() override
    {
        m_launcher = std::make_shared<RecordingUrlLauncher>();
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2031, 6, 1), QTime(9, 30)));
    }

private slots:
    // color holds "#aarrggbb" for a contact with its own colour, or is empty when the contact has
    // none.
    void theContacts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("color"); // "" for the theme's primary colour
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("link");
        QTest::newRow("call") << "Call us" << "phone" << "#ff2e7d32" << "+44 20 7946 0100" << "tel:+442079460100";
        QTest::newRow("messaging")
            << "WhatsApp" << "chat" << "#ff25d366" << "+44 20 7946 0101"
            << "https://chat.example/442079460101?text=Hello%2C%20I%20am%20interested%20in%20Tiloma%20EPOS!";
        QTest::newRow("email")
            << "Email" << "mail" << "#ff1565c0" << "hello@tiloma.example"
            << "mailto:hello@tiloma.example?subject=Tiloma%20EPOS%20enquiry&body=Hello%20Tiloma%20team%2C%0A%0A";
        QTest::newRow("website") << "Website" << "language" << "" << "tiloma.example" << "https://tiloma.example";
        QTest::newRow("website uk") << "Website (UK)" << "public" << "" << "tiloma.co.uk.example"
                                    << "https://tiloma.co.uk.example";
        QTest::newRow("linkedin") << "LinkedIn" << "work" << "#ff0a66c2" << "Tiloma on LinkedIn"
                                  << "https://linkedin.example/company/tiloma";
        QTest::newRow("x") << "X" << "alternate_email" << "#ff14171a" << "@tiloma" << "https://x.example/tiloma";
    }
    void theContacts()
    {
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, color);
        QFETCH(QString, display);
        QFETCH(QString, link);
        const QList<Contact> &contacts = AboutPageController::contacts();
        QCOMPARE(contacts.size(), 7);
        // Looks the row up by label so the row checks do not depend on the table's order, which
        // theContactsComeInOrder checks on its own.
        auto found = std::find_if(contacts.cbegin(), contacts.cend(), [&](const Contact &c) { return c.label == label; });
        QVERIFY(found != contacts.cend());
        QCOMPARE(found->icon, icon);
        QCOMPARE(found->displayText, display);
        QCOMPARE(found->link, link);
        QCOMPARE(found->color.has_value(), !color.isEmpty());
        // The stored colour is a packed ARGB value; HexArgb renders it in the same form as the
        // column.
        if (found->color)
            QCOMPARE(QColor::fromRgba(*found->color).name(QColor::HexArgb), color);

        // What QML gets: the same, with no colour of its own for the primary colour.
        AboutPageController about;
        // QAbstractItemModelTester checks the model's structural consistency and reports failures
        // through QtTest.
        RowModel<Contact> *model = about.contactModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model row is the contact's position in the static table, so the model keeps the
        // table's order.
        const QModelIndex at = model->index(int(found - contacts.cbegin()));
        // Roles are looked up by name, as QML delegates address them.
        const auto role = [&](const char *name) { return model->data(at, model->roleNames().key(name)); };
        QCOMPARE(role("label").toString(), label);
        QCOMPARE(role("iconName").toString(), icon);
        QCOMPARE(role("displayText").toString(), display);
        QCOMPARE(role("link").toString(), link);
        // hasColor false tells QML to use the theme's primary colour, so the color role is checked
        // only when the contact has one.
        QCOMPARE(role("hasColor").toBool(), !color.isEmpty());
        if (!color.isEmpty())
            QCOMPARE(role("color").value<QColor>().name(QColor::HexArgb), color);
    }

    void theContactsComeInOrder()
    {
        QStringList labels;
        for (const Contact &contact : AboutPageController::contacts())
            labels << contact.label;
        QCOMPARE(labels, (QStringList{"Call us", "WhatsApp", "Email", "Website", "Website (UK)", "LinkedIn", "X"}));
    }

    // The links parse to the schemes and query values the handlers expect.
    void theLinksParse()
    {
        const QList<Contact> &contacts = AboutPageController::contacts();
        // StrictMode rejects malformed percent-encoding. The tel path must equal the display
        // number with its spaces removed.
        const QUrl call = QUrl::fromEncoded(contacts.at(0).link.toUtf8(), QUrl::StrictMode);
        QCOMPARE(call.scheme(), QStringLiteral("tel"));
        QVERIFY(!contacts.at(0).link.contains(QLatin1Char(' ')));
        QCOMPARE(call.path(), QString(contacts.at(0).displayText).remove(QLatin1Char(' ')));

        // FullyDecoded turns the percent-escapes in the text value back into the plain greeting.
        const QUrlQuery chat(QUrl::fromEncoded(contacts.at(1).link.toUtf8(), QUrl::StrictMode));
        QCOMPARE(chat.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
                 QStringLiteral("Hello, I am interested in Tiloma EPOS!"));

        const QUrl mail = QUrl::fromEncoded(contacts.at(2).link.toUtf8(), QUrl::StrictMode);
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        // The mailto path is exactly the displayed address; subject and body decode from the
        // query, the body ending in two line breaks.
        QCOMPARE(mail.path(), contacts.at(2).displayText);
        const QUrlQuery mailQuery(mail);
        QCOMPARE(mailQuery.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Tiloma EPOS enquiry"));
        QCOMPARE(mailQuery.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 QStringLiteral("Hello Tiloma team,\n\n"));

        // Rows 3 to 6, the two websites and the two social links, all use https.
        for (int i = 3; i <= 6; ++i)
            QCOMPARE(QUrl(contacts.at(i).link).scheme(), QStringLiteral("https"));
    }

    // Checks the feature titles and their order, the second feature's text, that the model's rows
    // equal the table, and that the intro paragraph contains each listed phrase.
    void theFeatures()
    {
        QStringList titles;
        for (const AboutPageController::Feature &feature : AboutPageController::features())
            titles << feature.title;
        QCOMPARE(titles, (QStringList{"Offline-first", "Card payments", "Thermal printing", "Tables & bills",
                                      "Loyalty & offers", "Live back office"}));
        QCOMPARE(AboutPageController::features().at(1).text,
                 QStringLiteral("Dojo on a reader at the counter, or on the device itself."));
        AboutPageController about;
        RowModel<AboutPageController::Feature> *model = about.featureModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rows(), AboutPageController::features());
        QCOMPARE(model->data(model->index(1), model->roleNames().key("text")).toString(),
                 AboutPageController::features().at(1).text);
        QCOMPARE(model->data(model->index(0), model->roleNames().key("iconName")).toString(),
                 QStringLiteral("cloud_off"));
        const QString paragraph = AboutPageController::paragraph();
        for (const char *piece : {"network is gone", "back office", "Dojo", "reader"})
            QVERIFY2(paragraph.contains(QLatin1String(piece)), piece);
    }

    // Setting the same clock again after moving it makes the controller re-read the year and
    // signal the change once.
    void theFooterCarriesTheYear()
    {
        AboutPageController about;
        about.setClock(m_clock.get());
        QVERIFY(about.footerNotice().contains(QStringLiteral("2031")));
        QSignalSpy changed(&about, &AboutPageController::footerNoticeChanged);
        m_clock->set(QDateTime(QDate(2032, 1, 1), QTime(0, 0)));
        about.setClock(m_clock.get());
        QCOMPARE(changed.size(), 1);
        QVERIFY(about.footerNotice().contains(QStringLiteral("2032")));
    }

    // Every tile hands its own link, byte for byte, to the opener; a refusal, a breaking opener
    // or no opener at all shows the label and display text instead.
    void opening_data()
    {
        QTest::addColumn<int>("index");
        // "none" passes a null launcher; "throws" uses ThrowingUrlLauncher; the other values use a
        // recording launcher that returns true only for "opens".
        QTest::addColumn<QString>("launcher"); // "opens", "refuses", "throws", "none"
        QTest::addColumn<QString>("message");
        QTest::newRow("call opens") << 0 << "opens" << "";
        QTest::newRow("call refused") << 0 << "refuses" << "Call us: +44 20 7946 0100";
        QTest::newRow("messaging refused") << 1 << "refuses" << "WhatsApp: +44 20 7946 0101";
        QTest::newRow("email refused") << 2 << "refuses" << "Email: hello@tiloma.example";
        QTest::newRow("email breaks") << 2 << "throws" << "Email: hello@tiloma.example";
        QTest::newRow("website opens") << 3 << "opens" << "";
        QTest::newRow("uk website refused") << 4 << "refuses" << "Website (UK): tiloma.co.uk.example";
        QTest::newRow("linkedin refused") << 5 << "refuses" << "LinkedIn: Tiloma on LinkedIn";
        QTest::newRow("x without opener") << 6 << "none" << "X: @tiloma";
    }
    void opening()
    {
        QFETCH(int, index);
        QFETCH(QString, launcher);
        QFETCH(QString, message);
        std::shared_ptr<RecordingUrlLauncher> recorder;
        if (launcher == QStringLiteral("throws"))
            recorder = std::make_shared<ThrowingUrlLauncher>();
        else if (launcher != QStringLiteral("none"))
            recorder = std::make_shared<RecordingUrlLauncher>();
        if (recorder)
            recorder->result = launcher == QStringLiteral("opens");

        AboutPageController about;
        about.setUrlLauncher(recorder);
        QSignalSpy messages(&about, &AboutPageController::message);
        about.open(index);

        // Whenever a launcher exists it gets exactly one URL, even when it refuses or throws. The
        // encoded form must match the table's link byte for byte, so no re-encoding happened on
        // the way.
        if (recorder) {
            QCOMPARE(recorder->opened.size(), 1);
            QCOMPARE(QString::fromUtf8(recorder->opened.constFirst().toEncoded()),
                     AboutPageController::contacts().at(index).link);
        }
        // An empty expected message means open succeeded and must emit nothing.
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.at(0).at(0).toString(), message);
    }

    // -1 and 7, one past the last of the seven contacts, are both ignored: nothing is launched and
    // no message is shown.
    void anIndexOutsideTheTableDoesNothing()
    {
        AboutPageController about;
        about.setUrlLauncher(m_launcher);
        QSignalSpy messages(&about, &AboutPageController::message);
        about.open(-1);
        about.open(7);
        QVERIFY(m_launcher->opened.isEmpty());
        QCOMPARE(messages.size(), 0);
    }

    // The page at a phone-ish and a desktop width: the banner's arrangement, one or two columns,
    // the logo or its letter, and a refused link shown in the page's message bar.
    void thePage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("logoMissing");
        QTest::newRow("600 without logo") << 600 << true;
        QTest::newRow("1000 with logo") << 1000 << false;
    }
    // The page is wide at 720 or more, so the 600 row is narrow and the 1000 row wide. The
    // launcher refuses every link so the final tap shows a message.
    void thePage()
    {
        QFETCH(int, width);
        QFETCH(bool, logoMissing);
        const bool wide = width >= 720;
        m_launcher->result = false;
        QVERIFY(startTill([this](AppPlatform &platform) {
            platform.urlLauncher = m_launcher;
            platform.clock = m_clock.get();
        }));
        QVERIFY(load(width, logoMissing ? kMissingLogo : QString()));
        QObject *page = named(QStringLiteral("about"));
        QVERIFY(page);
        QCOMPARE(page->property("wide").toBool(), wide);

        // The shown checks are only meaningful once the logo has finished loading or failed.
        QTRY_VERIFY(named(QStringLiteral("aboutLogo"))->property("status").toInt() != 2); // not Loading
        QCOMPARE(qmltest::shownWithArea(named(QStringLiteral("aboutLogoFallback"))), logoMissing);
        QCOMPARE(qmltest::shownWithArea(named(QStringLiteral("aboutLogo"))), !logoMissing);
        if (logoMissing)
            QCOMPARE(named(QStringLiteral("aboutLogoFallback"))->property("text").toString(), QStringLiteral("T"));

        const QRectF column = sceneRect(QStringLiteral("aboutColumn"));
        // The content column is at most 820 wide and centred: its rounded centre equals half the
        // window width.
        QVERIFY(column.width() <= 820);
        QCOMPARE(qRound(column.center().x()), width / 2);
        const QRectF logo = sceneRect(QStringLiteral("aboutLogoBox"));
        const QRectF title = sceneRect(QStringLiteral("aboutHeroTitle"));
        // Wide: a 132 square logo with the title to its right, left-aligned. Narrow: a 96 high
        // logo spanning nearly the whole column, within 60, with the title below it and centred.
        if (wide) {
            QCOMPARE(logo.size(), QSizeF(132, 132));
            QVERIFY(title.left() >= logo.right());
            QCOMPARE(named(QStringLiteral("aboutHeroTitle"))->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
        } else {
            QCOMPARE(logo.height(), 96.0);
            QVERIFY(logo.width() > column.width() - 60);
            QVERIFY(title.top() >= logo.bottom());
            QCOMPARE(named(QStringLiteral("aboutHeroTitle"))->property("horizontalAlignment").toInt(),
                     int(Qt::AlignHCenter));
        }

        // For both the feature cards and the contact tiles, the first three items are checked.
        // Wide gives two equal columns: the second item sits beside the first and the third wraps
        // under the first. Narrow stacks them in one column.
        for (const QString &prefix : {QStringLiteral("featureCard"), QStringLiteral("contactTile")}) {
            const QRectF first = sceneRect(prefix + QLatin1Char('0'));
            const QRectF second = sceneRect(prefix + QLatin1Char('1'));
            const QRectF third = sceneRect(prefix + QLatin1Char('2'));
            QVERIFY2(first.isValid() && second.isValid() && third.isValid(), qPrintable(prefix));
            if (wide) {
                QCOMPARE(second.top(), first.top());
                QVERIFY(second.left() > first.right());
                QCOMPARE(second.width(), first.width());
                QCOMPARE(third.left(), first.left());
                QVERIFY(third.top() > first.bottom());
            } else {
                QCOMPARE(second.left(), first.left());
                QVERIFY(second.top() > first.bottom());
                QCOMPARE(second.width(), first.width());
            }
        }
        // Exactly seven tiles exist, numbered 0 to 6.
        QVERIFY(qmltest::shownWithArea(named(QStringLiteral("contactTile6"))));
        QVERIFY(!named(QStringLiteral("contactTile7")));
        // The tiles show their rows: the text, a colour of their own or the primary colour.
        QCOMPARE(named(QStringLiteral("contactText2"))->property("text").toString(),
                 QStringLiteral("hello@tiloma.example"));
        // Tile 0 has a colour of its own. Tile 3 has none, so its tint must equal the theme's
        // primary colour, evaluated in the page's own QML context.
        QCOMPARE(named(QStringLiteral("contactTile0"))->property("tint").value<QColor>(), QColor(0xFF2E7D32));
        QQmlExpression primary(qmlContext(page), page, QStringLiteral("PosTheme.scheme.primary"));
        QCOMPARE(named(QStringLiteral("contactTile3"))->property("tint").value<QColor>(),
                 primary.evaluate().value<QColor>());
        // The footer carries the year of the clock set up in setUp.
        QVERIFY(named(QStringLiteral("aboutFooterNotice"))->property("text").toString().contains(QStringLiteral("2031")));
        screenshot(QStringLiteral("about-%1").arg(width));

        // The email tile's link is refused, so the page's message bar opens with the contact's
        // label and address. The launcher still got the link once.
        tap(QStringLiteral("contactTile2"));
        QTRY_VERIFY(named(QStringLiteral("messageBar"))->property("opened").toBool());
        QCOMPARE(named(QStringLiteral("snackBarText"))->property("text").toString(),
                 QStringLiteral("Email: hello@tiloma.example"));
        QCOMPARE(m_launcher->opened.size(), 1);
        QCOMPARE(QString::fromUtf8(m_launcher->opened.constFirst().toEncoded()), AboutPageController::contacts().at(2).link);
        screenshot(QStringLiteral("about-%1-message").arg(width));
    }

    // The shell's About section is this page, not the placeholder.
    void theShellShowsIt()
    {
        // Stores a signed-in session before loading the whole program. The test then waits until
        // the shell controller is found and has an order before navigating to About.
        QVERIFY(startTill());
        till().storeSignedInSession();
        QVERIFY(loadProgram());
        QQuickWindow *window = this->window();
        ShellController *shell = nullptr;
        QTRY_VERIFY((shell = qmltest::findInItems<ShellController>(window->contentItem())) && shell->hasOrder());
        shell->goTo(QStringLiteral("About"));
        QCOMPARE(shell->sectionLabel(), QStringLiteral("About"));
        // The section's page is the About page's QML file.
        QVERIFY(shell->sectionPage().toString().endsWith(QStringLiteral("/AboutPage.qml")));
        QTRY_VERIFY(qmltest::shownWithArea(findNamed(window->contentItem(), QStringLiteral("aboutHero"))));
        // The previous section's placeholder goes once the loader lets it.
        QTRY_VERIFY(!findNamed(window->contentItem(), QStringLiteral("sectionPlaceholder")));
        QVERIFY(qmltest::shownWithArea(findNamed(window->contentItem(), QStringLiteral("aboutLogo"))));
    }
};

// A full application object, since these tests open QML windows.
QTEST_MAIN(TestAboutPage)
#include "tst_about_page.moc"
