/*
 * Holds the card-payment settings dialog's fields, searches the card provider for terminals with
 * them and turns the found terminals into checkable rows. open() loads a saved configuration and
 * close() wipes the fields. Each bumps a showing counter that a search captures at its start, so
 * an answer for an earlier showing is dropped. terminalsChanged() rebuilds the rows, and result()
 * hands the trimmed fields back as a configuration.
 */
#include "ui/management/card_settings_dialog_controller.h"

#include "payments/dojo_provider.h"
#include "ui/common/screen_task.h"


namespace {

std::optional<QString> trimmedOrNone(const QString &text)
{
    // Whitespace-only input counts as absent: "  " gives none, while " 42 " gives "42".
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The client travels with the task, so it lives until its request has ended.
QCoro::Task<QList<DojoTerminal>> listTerminals(std::shared_ptr<DojoProvider> provider)
{
    auto listing = provider->listTerminals();
    QList<DojoTerminal> terminals = co_await listing;
    co_return terminals;
}

} // namespace

CardSettingsDialogController::CardSettingsDialogController(QObject *parent)
    : QObject(parent), m_search(new ScreenTask(this)), m_machines(new RowModel<Machine>(this))
{
    // Connected first, so the rows are new by the time anything else hears of the change.
    connect(this, &CardSettingsDialogController::terminalsChanged, this,
            [this] { m_machines->setRows(shownMachines()); });
    // The task's busy state is the dialog's searching flag, so each change of it is passed on as
    // searchChanged().
    connect(m_search, &ScreenTask::busyChanged, this, &CardSettingsDialogController::searchChanged);
}

void CardSettingsDialogController::open(const DojoConfig &config)
{
    // Bumping the counter orphans any search still running for the previous showing.
    ++m_showing;
    m_key = config.apiKey;
    m_terminal = config.terminalId;
    m_softwareHouse = config.softwareHouseId;
    m_reseller = config.resellerId;
    m_sandbox = config.sandbox;
    m_failure.clear();
    // The rows stay empty until a search for this showing returns.
    m_terminals.reset();
    Q_EMIT fieldsChanged();
    Q_EMIT searchChanged();
    Q_EMIT terminalsChanged();
}

void CardSettingsDialogController::close()
{
    // The sandbox flag keeps its value; the other fields and any found terminals are cleared.
    ++m_showing;
    m_key.clear();
    m_terminal.clear();
    m_softwareHouse.clear();
    m_reseller.clear();
    m_failure.clear();
    m_terminals.reset();
    Q_EMIT fieldsChanged();
    Q_EMIT searchChanged();
    Q_EMIT terminalsChanged();
}

void CardSettingsDialogController::fillKeyField(QObject *field) const
{
    // setKeyText() emits no signal, so the key field gets its text only through this call, and
    // typing a key changes nothing else on the dialog.
    if (field)
        field->setProperty("text", m_key);
}

void CardSettingsDialogController::setKeyText(const QString &text)
{
    m_key = text;
}

void CardSettingsDialogController::setTerminalText(const QString &text)
{
    // Unchanged text returns early, so choosing the already chosen terminal emits nothing.
    if (m_terminal == text)
        return;
    m_terminal = text;
    Q_EMIT fieldsChanged();
    Q_EMIT terminalsChanged(); // the checked row follows the field
}

void CardSettingsDialogController::setSoftwareHouseText(const QString &text)
{
    if (m_softwareHouse == text)
        return;
    m_softwareHouse = text;
    Q_EMIT fieldsChanged();
}

void CardSettingsDialogController::setResellerText(const QString &text)
{
    if (m_reseller == text)
        return;
    m_reseller = text;
    Q_EMIT fieldsChanged();
}

void CardSettingsDialogController::setSandbox(bool sandbox)
{
    if (m_sandbox == sandbox)
        return;
    m_sandbox = sandbox;
    Q_EMIT fieldsChanged();
}

bool CardSettingsDialogController::isSearching() const
{
    return m_search->busy();
}

QList<CardSettingsDialogController::Machine> CardSettingsDialogController::shownMachines() const
{
    QList<Machine> machines;
    if (!m_terminals)
        return machines;
    const QString chosen = m_terminal.trimmed();
    for (const DojoTerminal &terminal : *m_terminals) {
        // A terminal without a tid is titled by its id. The subtitle is its status, a middle dot
        // and its id. The row is checked when its id equals the trimmed field, so a field holding
        // "T1 " checks terminal T1.
        machines.append({terminal.id, terminal.tid.isEmpty() ? terminal.id : terminal.tid,
                         terminal.status + QStringLiteral(" \u00b7 ") + terminal.id, terminal.id == chosen});
    }
    return machines;
}

DojoConfig CardSettingsDialogController::result() const
{
    DojoConfig config;
    // Trimming here means whitespace typed around any value is never saved.
    config.apiKey = m_key.trimmed();
    config.terminalId = m_terminal.trimmed();
    config.softwareHouseId = m_softwareHouse.trimmed();
    config.resellerId = m_reseller.trimmed();
    config.sandbox = m_sandbox;
    return config;
}

void CardSettingsDialogController::findTerminals()
{
    findTerminalsTask();
}

QCoro::Task<> CardSettingsDialogController::findTerminalsTask()
{
    const QPointer<CardSettingsDialogController> self(this);
    const int showing = m_showing;
    // Without a context, the provider's built-in base address is used.
    const QUrl base = m_context ? m_context->cardApiBase() : DojoProvider::builtInBase();
    auto provider = std::make_shared<DojoProvider>(m_key.trimmed(), trimmedOrNone(m_softwareHouse),
                                                   trimmedOrNone(m_reseller), std::nullopt, base);
    // While a search is already running, the failure text and the searching flag are left as they
    // are.
    if (!m_search->busy()) {
        m_failure.clear();
        Q_EMIT searchChanged();
    }
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto searching = m_search->run([provider] { return listTerminals(provider); });
    const std::optional<QList<DojoTerminal>> found = co_await searching;
    // The answer is dropped if the controller is gone, or if the dialog was opened or closed since
    // this search began. The QPointer is checked first, so no member is read on a destroyed
    // object.
    if (!self || showing != m_showing)
        co_return;
    if (found) {
        m_terminals = *found;
        Q_EMIT terminalsChanged();
    } else if (!m_search->failure().isEmpty()) {
        m_failure = m_search->failure();
    }
    // Emitted on every outcome that gets this far, so the busy flag and the failure text are read
    // again.
    Q_EMIT searchChanged();
}

void CardSettingsDialogController::chooseTerminal(const QString &id)
{
    // Goes through the field setter, so a tapped row updates the field and the checked rows
    // exactly as typing its id would.
    setTerminalText(id);
}
