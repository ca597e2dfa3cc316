/*
 * Serves fixed About-page content from function-local statics and opens contact links. The
 * constructor copies the statics once into two row models. The URL opener and the clock are
 * resolved on each use: one set directly comes first, then the application context's, and for the
 * clock a process-wide system clock last. open() emits message() with the contact's label and
 * display text when there is no opener, the link does not parse, or the opener refuses or throws.
 */
#include "ui/management/about_page_controller.h"

#include "platform/clock.h"
#include "platform/url_launcher.h"

#include <QUrl>

namespace {

const SystemClock &systemClock()
{
    // Built on first use and kept until exit, so the pointer clock() returns stays valid for every
    // caller.
    static const SystemClock clock;
    return clock;
}

} // namespace

const QString &AboutPageController::paragraph()
{
    static const QString text = QStringLiteral(
        "Tiloma makes point-of-sale systems for UK cafés, bars, restaurants and shops. This till keeps selling "
        "when the network is gone: every sale is written on the till first and synced to the back office as "
        "soon as the connection returns. Card payments go through Dojo, at the counter on this device or on "
        "a reader.");
    return text;
}

const QList<AboutPageController::Feature> &AboutPageController::features()
{
    // The list order is the order of the feature cards on the page.
    static const QList<Feature> list{
        {QStringLiteral("cloud_off"), QStringLiteral("Offline-first"),
         QStringLiteral("Sales are written here first and synced when the network returns.")},
        {QStringLiteral("credit_card"), QStringLiteral("Card payments"),
         QStringLiteral("Dojo on a reader at the counter, or on the device itself.")},
        {QStringLiteral("print"), QStringLiteral("Thermal printing"),
         QStringLiteral("Receipts and kitchen tickets on 80mm or 58mm rolls.")},
        {QStringLiteral("table_restaurant"), QStringLiteral("Tables & bills"),
         QStringLiteral("Park, recall, transfer and split a bill any way the table wants.")},
        {QStringLiteral("loyalty"), QStringLiteral("Loyalty & offers"),
         QStringLiteral("Points, tiers, vouchers, gift cards and multi-buy deals.")},
        {QStringLiteral("insights"), QStringLiteral("Live back office"),
         QStringLiteral("Every sale on the dashboard the moment it is rung up.")},
    };
    return list;
}

const QList<AboutPageController::Contact> &AboutPageController::contacts()
{
    // Numbers from the range kept for drama, reserved domains: none of them reaches anyone.
    static const QList<Contact> list{
        {QStringLiteral("phone"), QStringLiteral("Call us"), QStringLiteral("+44 20 7946 0100"),
         QStringLiteral("tel:+442079460100"), 0xFF2E7D32},
        {QStringLiteral("chat"), QStringLiteral("WhatsApp"), QStringLiteral("+44 20 7946 0101"),
         QStringLiteral("https://chat.example/442079460101?text=Hello%2C%20I%20am%20interested%20in%20Tiloma%20EPOS!"),
         0xFF25D366},
        {QStringLiteral("mail"), QStringLiteral("Email"), QStringLiteral("hello@tiloma.example"),
         QStringLiteral("mailto:hello@tiloma.example?subject=Tiloma%20EPOS%20enquiry&body=Hello%20Tiloma%20team%2C%0A%0A"),
         0xFF1565C0},
        {QStringLiteral("language"), QStringLiteral("Website"), QStringLiteral("tiloma.example"),
         QStringLiteral("https://tiloma.example"), std::nullopt},
        {QStringLiteral("public"), QStringLiteral("Website (UK)"), QStringLiteral("tiloma.co.uk.example"),
         QStringLiteral("https://tiloma.co.uk.example"), std::nullopt},
        {QStringLiteral("work"), QStringLiteral("LinkedIn"), QStringLiteral("Tiloma on LinkedIn"),
         QStringLiteral("https://linkedin.example/company/tiloma"), 0xFF0A66C2},
        {QStringLiteral("alternate_email"), QStringLiteral("X"), QStringLiteral("@tiloma"),
         QStringLiteral("https://x.example/tiloma"), 0xFF14171A},
    };
    return list;
}

AboutPageController::AboutPageController(QObject *parent)
    : QObject(parent), m_features(new RowModel<Feature>(this)), m_contacts(new RowModel<Contact>(this))
{
    // The models get copies of the static lists, but open() indexes contacts() directly, so a row
    // index in the contact model must match the same position in that list.
    m_features->setRows(features());
    m_contacts->setRows(contacts());
}

void AboutPageController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
    // The footer's year can come from the context's clock, so a new context may change it.
    Q_EMIT footerNoticeChanged();
}

void AboutPageController::setUrlLauncher(std::shared_ptr<UrlLauncher> launcher)
{
    // No signal is emitted: the opener is looked up afresh on each open(), so nothing depends on
    // it between calls.
    m_launcher = std::move(launcher);
}

void AboutPageController::setClock(const Clock *clock)
{
    m_clock = clock;
    // Emitted even when the same clock is set again. A null clock falls back to the context's
    // clock or to the system one.
    Q_EMIT footerNoticeChanged();
}

std::shared_ptr<UrlLauncher> AboutPageController::urlLauncher() const
{
    if (m_launcher)
        return m_launcher;
    return m_context ? m_context->urlLauncher() : nullptr;
}

const Clock *AboutPageController::clock() const
{
    if (m_clock)
        return m_clock;
    // A context without a clock is passed over rather than returned, so clock() never yields null.
    if (m_context && m_context->clock())
        return m_context->clock();
    return &systemClock();
}

QString AboutPageController::footerNotice() const
{
    // Only the year is read, from whichever clock clock() picks. The text is recomputed only when
    // it is read again, for example after footerNoticeChanged().
    return QStringLiteral("\u00A9 %1 Tiloma. All rights reserved.").arg(clock()->now().date().year());
}

QString AboutPageController::fallbackMessage(const Contact &contact)
{
    // For a contact labelled A with display text B this gives "A: B".
    return contact.label + QStringLiteral(": ") + contact.displayText;
}

void AboutPageController::open(int index)
{
    // Bounds are checked against the static list the contact model was filled from, so a negative
    // or too-large index from the page does nothing.
    if (index < 0 || index >= contacts().size())
        return;
    const Contact &contact = contacts().at(index);
    bool opened = false;
    if (const std::shared_ptr<UrlLauncher> launcher = urlLauncher()) {
        // The links are written encoded already; strict parsing keeps them byte for byte.
        const QUrl url = QUrl::fromEncoded(contact.link.toUtf8(), QUrl::StrictMode);
        try {
            // An invalid URL is never handed to the launcher; a false return from the launcher
            // counts as not opened, just like a throw.
            opened = url.isValid() && launcher->openUrl(url);
        } catch (...) {
            // A launcher that throws has not opened the link: the message below shows the contact.
            opened = false;
        }
    }
    // Also reached when there is no launcher at all, so tapping a tile always ends either in an
    // opened link or in a message.
    if (!opened)
        Q_EMIT message(fallbackMessage(contact));
}
