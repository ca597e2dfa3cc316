/*
 * Builds the Settings screen's texts from the card, printer and refresh results, and passes on the
 * change signals of the context's theme, card and printer holders as its own. A catalogue refresh
 * runs refreshWithin inside the m_refresh ScreenTask. refreshWithin races the detached pullBoth
 * against a single-shot timer through a shared RefreshRace, and whichever settles it first decides
 * the outcome. Saving the card reads the dialog's result, closes the dialog, then stores the
 * result through the context's DojoConfigController inside m_savingCard. Both tasks hold a
 * QPointer to the controller and stop after their await if it has gone.
 */
#include "ui/management/settings_page_controller.h"

#include "core/errors.h"
#include "data/sync/sync_service.h"
#include "payments/dojo_config_controller.h"
#include "printing/printer_settings_controller.h"
#include "ui/common/screen_task.h"
#include "ui/context/session_scope.h"
#include "ui/theme/theme_controller.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>

namespace {

// Whichever ends first, the pulls or the screen's own deadline, settles the refresh.
struct RefreshRace
{
    // Finished once, by the first settle; refreshWithin awaits its future.
    QPromise<void> done;
    // Empty after settling means both lists were written.
    QString failure;
    // The products the catalogue pull left as they were, one reason each.
    QStringList refused;
    bool settled = false;

    // The first caller wins. A pull ending after the deadline, or the timer firing after the
    // pulls, changes nothing, so the first failure text stays.
    void settle(const QString &text)
    {
        if (settled)
            return;
        settled = true;
        failure = text;
        done.finish();
    }
};

// Runs detached: the pulls keep their own time-outs and go on after the screen stops waiting.
QCoro::Task<> pullBoth(QPointer<SyncService> sync, std::shared_ptr<RefreshRace> race)
{
    // The deals are pulled only after the catalogue was written. The sync pointer is checked
    // before each pull because the service may go during the first await.
    try {
        if (!sync)
            throw PlainError(QStringLiteral("The catalogue cannot be refreshed now."));
        auto catalogue = sync->pullCatalogue();
        const PullOutcome products = co_await catalogue;
        if (!products.written) {
            race->settle(SettingsPageController::pullFailure(products, QStringLiteral("catalogue")));
            co_return;
        }
        // Kept before the deals pull so the success message can still list the refused products
        // once the deals are written.
        race->refused = products.refused;
        if (!sync)
            throw PlainError(QStringLiteral("The catalogue cannot be refreshed now."));
        auto deals = sync->pullDeals();
        const PullOutcome offers = co_await deals;
        // pullFailure gives "" for written deals, so this settles the race as a success.
        race->settle(SettingsPageController::pullFailure(offers, QStringLiteral("deals")));
    } catch (...) {
        // Any exception becomes text, so the race always settles and the awaiting future finishes.
        race->settle(failureText(std::current_exception()));
    }
}

// The message of a refresh that wrote both lists.
QCoro::Task<QString> refreshWithin(QPointer<SyncService> sync, std::chrono::milliseconds deadline)
{
    // Shared because pullBoth keeps running and settling after this coroutine has returned.
    auto race = std::make_shared<RefreshRace>();
    // Started before the timer and the pulls, so any settle finishes a running future.
    race->done.start();
    // Lives in the coroutine frame and is also the connection's context, so the deadline can no
    // longer fire once this coroutine has ended.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     [race] { race->settle(SettingsPageController::slowRefreshMessage); });
    timer.start(deadline);
    // Not awaited; its result reaches this coroutine only through race.
    pullBoth(sync, race);
    QFuture<void> settled = race->done.future();
    co_await settled;
    // When the deadline wins, the failure is slowRefreshMessage, and the throw ends the task with
    // no message value.
    if (!race->failure.isEmpty())
        throw TillError(race->failure);
    co_return SettingsPageController::refreshedText(race->refused);
}

// Throws when the controller is gone, and awaits the save so that a failed save fails this task.
QCoro::Task<> storeCard(QPointer<DojoConfigController> controller, DojoConfig config)
{
    if (!controller)
        throw PlainError(QStringLiteral("The card settings cannot be saved now."));
    auto saving = controller->save(config);
    co_await saving;
}

} // namespace

// A static local built on first use; its order is the row order on screen.
const QList<SettingsPageController::ThemeChoice> &SettingsPageController::themeTable()
{
    static const QList<ThemeChoice> choices{
        {ThemeController::Mode::Light, QStringLiteral("Day"), QStringLiteral("light_mode"),
         QStringLiteral("Bright rooms and daylight")},
        {ThemeController::Mode::Dark, QStringLiteral("Night"), QStringLiteral("dark_mode"),
         QStringLiteral("Dim bars and evening service")},
        {ThemeController::Mode::System, QStringLiteral("System"), QStringLiteral("brightness_auto"),
         QStringLiteral("Follow the device setting")},
    };
    return choices;
}

// Example: " abcdefgh " trims to 8 characters and gives "abcd…gh"; "abc123" has only 6 and gives
// four bullets.
QString SettingsPageController::maskedKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.size() < 7)
        return QStringLiteral("\u2022\u2022\u2022\u2022");
    return trimmed.left(4) + QStringLiteral("\u2026") + trimmed.right(2);
}

// Checked in order: no terminal id means keyed entry; a terminal with either id blank also means
// keyed entry; only a full set names the card machine.
QString SettingsPageController::cardTakingText(const DojoConfig &config)
{
    const QString terminal = config.terminalId.trimmed();
    if (terminal.isEmpty())
        return QStringLiteral("No card machine: the card is keyed on screen in a Dojo checkout window.");
    if (config.softwareHouseId.trimmed().isEmpty() || config.resellerId.trimmed().isEmpty())
        return QStringLiteral("Card machine set, but the software-house / reseller ids are incomplete \u2014 the card "
                              "will be keyed instead.");
    return QStringLiteral("Pay at counter on card machine ") + terminal + QLatin1Char('.');
}

QString SettingsPageController::cardSubtitle(const DojoConfig &config)
{
    // An unset config shows only the prompt; otherwise mode, masked key, a newline, then how cards
    // are taken.
    if (!config.configured())
        return QStringLiteral("Enter your Dojo key to take card payments on this till.");
    return (config.sandbox ? QStringLiteral("Sandbox") : QStringLiteral("Live")) + QStringLiteral(" \u00b7 key ")
           + maskedKey(config.apiKey) + QLatin1Char('\n') + cardTakingText(config);
}

QString SettingsPageController::printingSubtitle(const std::optional<PrinterSettings> &printers)
{
    // Example: a receipt printer "Front" of 80 mm gives "Receipt: Front (80mm)"; without settings
    // both halves read "No … printer".
    const auto part = [](const std::optional<PrinterConfig> &printer, const QString &role, const QString &none) {
        if (!printer)
            return none;
        return role + printer->name + QStringLiteral(" (") + QString::number(printer->paperWidthMm)
               + QStringLiteral("mm)");
    };
    const std::optional<PrinterConfig> receipt = printers ? printers->receiptPrinter() : std::nullopt;
    const std::optional<PrinterConfig> kitchen = printers ? printers->kitchenPrinter() : std::nullopt;
    return part(receipt, QStringLiteral("Receipt: "), QStringLiteral("No receipt printer"))
           + QStringLiteral("  \u00b7  ")
           + part(kitchen, QStringLiteral("Kitchen: "), QStringLiteral("No kitchen printer"));
}

// Example: a status of 0 gives the "stopped" text, and a status of 503 gives "did not send the
// catalogue (HTTP 503)".
QString SettingsPageController::pullFailure(const PullOutcome &outcome, const QString &what)
{
    if (outcome.written)
        return {};
    if (outcome.status == 0)
        return QStringLiteral("The ") + what + QStringLiteral(" refresh was stopped before it finished.");
    return QStringLiteral("The back office did not send the ") + what + QStringLiteral(" (HTTP ")
           + QString::number(outcome.status) + QStringLiteral(").");
}

// Example with 5 refused products and kReasonsShown 3: the "5 products" header, three reasons one
// per line, then "and 2 more."
QString SettingsPageController::refreshedText(const QStringList &refused)
{
    if (refused.isEmpty())
        return refreshedMessage;
    QString text = refused.size() == 1
        ? QStringLiteral("Catalogue refreshed; 1 product was left as it was:")
        : QStringLiteral("Catalogue refreshed; %1 products were left as they were:").arg(refused.size());
    for (qsizetype i = 0; i < std::min<qsizetype>(refused.size(), kReasonsShown); ++i)
        text += QLatin1Char('\n') + refused.at(i);
    if (refused.size() > kReasonsShown)
        text += QStringLiteral("\nand %1 more.").arg(refused.size() - kReasonsShown);
    return text;
}

SettingsPageController::SettingsPageController(QObject *parent)
    : QObject(parent), m_themeChoices(new RowModel<ThemeChoice>(this)), m_refresh(new ScreenTask(this)),
      m_savingCard(new ScreenTask(this)), m_cardDialog(new CardSettingsDialogController(this))
{
    // Set once here, since the table never changes.
    m_themeChoices->setRows(themeTable());
    connect(m_refresh, &ScreenTask::busyChanged, this, &SettingsPageController::refreshingChanged);
    connect(m_savingCard, &ScreenTask::busyChanged, this, &SettingsPageController::savingCardChanged);
}

void SettingsPageController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    // Every link from the old context and its holders to this controller is dropped, so a replaced
    // context can no longer drive the screen.
    if (m_context) {
        disconnect(m_context, nullptr, this, nullptr);
        disconnect(m_context->themeController(), nullptr, this, nullptr);
        disconnect(m_context->dojoConfigController(), nullptr, this, nullptr);
        disconnect(m_context->printerSettingsController(), nullptr, this, nullptr);
    }
    m_context = context;
    // The dialog follows the same context as the screen.
    m_cardDialog->setAppContext(context);
    if (context) {
        connect(context->themeController(), &ThemeController::modeChanged, this,
                &SettingsPageController::themeModeChanged);
        // Office and server are read from the context, so a new session re-notifies them through
        // appContextChanged.
        connect(context, &AppContext::sessionChanged, this, &SettingsPageController::appContextChanged);
        connect(context->dojoConfigController(), &DojoConfigController::changed, this,
                &SettingsPageController::cardChanged);
        connect(context->printerSettingsController(), &PrinterSettingsController::valueChanged, this,
                &SettingsPageController::printersChanged);
    }
    // All four are emitted because every shown value may differ under the new context, including
    // none.
    Q_EMIT appContextChanged();
    Q_EMIT themeModeChanged();
    Q_EMIT cardChanged();
    Q_EMIT printersChanged();
}

int SettingsPageController::themeMode() const
{
    // Dark while the stored mode loads, so "Night" shows selected.
    return static_cast<int>(m_context ? m_context->themeController()->mode() : ThemeController::Mode::Dark);
}

QString SettingsPageController::officeText() const
{
    return m_context ? m_context->office() : QString();
}

QString SettingsPageController::serverText() const
{
    return m_context ? m_context->apiBase() : QString();
}

bool SettingsPageController::isRefreshing() const
{
    return m_refresh->busy();
}

DojoConfig SettingsPageController::cardConfig() const
{
    if (!m_context)
        return DojoConfig();
    return m_context->dojoConfigController()->value().value_or(DojoConfig());
}

QString SettingsPageController::cardTitle() const
{
    return cardConfigured() ? QStringLiteral("Dojo card payments on") : QStringLiteral("Card not set up");
}

QString SettingsPageController::cardButton() const
{
    return cardConfigured() ? QStringLiteral("Edit") : QStringLiteral("Set up");
}

QString SettingsPageController::printingSubtitle() const
{
    return printingSubtitle(m_context ? m_context->printerSettingsController()->value() : std::nullopt);
}

bool SettingsPageController::isSavingCard() const
{
    return m_savingCard->busy();
}

// Only a mode found in themeTable is applied; any other int, or a missing context, does nothing.
void SettingsPageController::setTheme(int mode)
{
    if (!m_context)
        return;
    for (const ThemeChoice &choice : themeTable()) {
        if (static_cast<int>(choice.mode) == mode)
            m_context->themeController()->set(choice.mode);
    }
}

void SettingsPageController::refreshCatalogue()
{
    refreshCatalogueTask();
}

QCoro::Task<> SettingsPageController::refreshCatalogueTask()
{
    const QPointer<SettingsPageController> self(this);
    if (!m_context)
        co_return;
    const QPointer<SyncService> sync = m_context->scope()->syncService();
    // The sync pointer and the deadline are copied so the task lambda does not depend on this
    // controller.
    const std::chrono::milliseconds deadline = m_refreshDeadline;
    // A tap while a refresh runs is refused.
    if (m_refresh->busy())
        co_return;
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto refreshing = m_refresh->run([sync, deadline] { return refreshWithin(sync, deadline); });
    // Empty when the refresh threw, and only then does the failure branch run.
    const std::optional<QString> refreshed = co_await refreshing;
    if (!self)
        co_return;
    // Plain success uses a duration of 0, and a list of refused products uses refusedMessageMs.
    if (refreshed)
        Q_EMIT message(*refreshed, *refreshed == refreshedMessage ? 0 : refusedMessageMs);
    else if (!m_refresh->failure().isEmpty())
        Q_EMIT message(m_refresh->failure(), 0);
}

void SettingsPageController::openCardDialog()
{
    m_cardDialog->open(cardConfig());
}

void SettingsPageController::saveCard()
{
    saveCardTask();
}

QCoro::Task<> SettingsPageController::saveCardTask()
{
    const QPointer<SettingsPageController> self(this);
    if (!m_context)
        co_return;
    // Read before close, so the settings saved are those the dialog held when "Save" was pressed.
    const DojoConfig config = m_cardDialog->result();
    m_cardDialog->close();
    const QPointer<DojoConfigController> controller = m_context->dojoConfigController();
    auto saving = m_savingCard->run([controller, config] { return storeCard(controller, config); });
    const bool saved = co_await saving;
    if (!self)
        co_return;
    // The message follows the saved config: a configured one says configured, and anything else
    // says card payments were turned off.
    if (saved)
        Q_EMIT message(config.configured() ? configuredMessage : turnedOffMessage, 0);
    else if (!m_savingCard->failure().isEmpty())
        Q_EMIT message(m_savingCard->failure(), 0);
}
