/*
 * Runs the new-customer dialog. QML writes the entries through setters that emit entriesChanged
 * only on a real change. open() starts a showing with cleared entries. add() and addTask() pass
 * the begin() check before run() builds a TillCustomer and hands the create call to the
 * ScreenTask. A returned id ends the showing through finish() with the customer, while dismiss()
 * abandons the task and finishes with an empty QVariant. The repository is the one set directly,
 * or else the app context scope's.
 */
#include "ui/sale/new_customer_controller.h"

#include "data/commerce/customer_repository.h"
#include "core/errors.h"
#include "core/rounding.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"

#include <cmath>
#include <optional>

namespace {

// Turns a trimmed entry into the optional that create takes: a blank phone or email becomes
// nullopt, and any other text is passed as it is.
std::optional<QString> presentText(const QString &trimmed)
{
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// With no repository given, repository() falls back on the app context's scope until setRepository
// is called.
NewCustomerController::NewCustomerController(QObject *parent) : NewCustomerController(nullptr, parent) {}

NewCustomerController::NewCustomerController(std::shared_ptr<CustomerRepository> repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_task(new ScreenTask(this))
{
    connect(m_task, &ScreenTask::busyChanged, this, &NewCustomerController::busyChanged);
    // The dialog stays open as it was.
    connect(m_task, &ScreenTask::failed, this, &NewCustomerController::failed);
}

bool NewCustomerController::isBusy() const
{
    return m_task->busy();
}

AppContext *NewCustomerController::appContext() const
{
    return m_context;
}

void NewCustomerController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

void NewCustomerController::setRepository(std::shared_ptr<CustomerRepository> repository)
{
    m_repository = std::move(repository);
}

std::shared_ptr<CustomerRepository> NewCustomerController::repository() const
{
    // A repository set directly wins over the context's. With neither, this gives nullptr, which
    // run() turns into a PlainError thrown inside the task.
    if (m_repository)
        return m_repository;
    return m_context ? m_context->scope()->customerRepository() : nullptr;
}

void NewCustomerController::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT entriesChanged();
}

void NewCustomerController::setPhone(const QString &phone)
{
    if (m_phone == phone)
        return;
    m_phone = phone;
    Q_EMIT entriesChanged();
}

void NewCustomerController::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT entriesChanged();
}

void NewCustomerController::setValueText(const QString &valueText)
{
    if (m_valueText == valueText)
        return;
    m_valueText = valueText;
    Q_EMIT entriesChanged();
}

void NewCustomerController::setDiscountType(const QString &type)
{
    // Only the exact lower-case names are kept, so "Percent" or "" becomes "none". Setting "bogus"
    // while already "none" emits nothing, because the normalised value is compared.
    const QString known = type == typePercent || type == typeAmount ? type : typeNone;
    if (m_discountType == known)
        return;
    m_discountType = known;
    Q_EMIT entriesChanged();
}

int NewCustomerController::discountIndex() const
{
    // Positions follow discountNames: 0 None, 1 Percent, 2 Amount. setDiscountIndex maps any other
    // index, such as -1, to none.
    if (m_discountType == typePercent)
        return 1;
    if (m_discountType == typeAmount)
        return 2;
    return 0;
}

void NewCustomerController::setDiscountIndex(int index)
{
    setDiscountType(index == 1 ? typePercent : (index == 2 ? typeAmount : typeNone));
}

QStringList NewCustomerController::discountNames()
{
    return {QStringLiteral("None"), QStringLiteral("Percent %"), QStringLiteral("Amount \u00a3")};
}

QString NewCustomerController::valueLabel() const
{
    if (m_discountType == typePercent)
        return QStringLiteral("%");
    if (m_discountType == typeAmount)
        return QStringLiteral("\u00a3");
    return {};
}

double NewCustomerController::readValue(const QString &text)
{
    return rounding::finiteDecimal(text).value_or(0.0);
}

qint64 NewCustomerController::discountValueFor(const QString &type, const QString &valueText)
{
    const double value = readValue(valueText);
    // Amount "4.5" becomes 450 pence, percent "3.5" becomes 4 and percent "-2.5" becomes -3
    // (halves away from zero). Text that is not a number reads as 0 and sends 0.
    return rounding::roundHalfAway(type == typeAmount ? value * 100.0 : value).value_or(0);
}

void NewCustomerController::open()
{
    m_task->abandon();
    m_name.clear();
    m_phone.clear();
    m_email.clear();
    m_valueText.clear();
    m_discountType = typeNone;
    // A single entriesChanged after every field is cleared, rather than one per setter.
    Q_EMIT entriesChanged();
    // shownChanged fires only on the change from hidden to shown. Opening a dialog that is already
    // shown just clears it.
    if (!m_shown) {
        m_shown = true;
        Q_EMIT shownChanged();
    }
}

void NewCustomerController::finish(const QVariant &customer)
{
    // Reached from dismiss() (only while shown) and from run() on success. shownChanged comes
    // before finished, so a finished handler already sees shown as false.
    m_shown = false;
    Q_EMIT shownChanged();
    Q_EMIT finished(customer);
}

void NewCustomerController::dismiss()
{
    if (!m_shown)
        return;
    // A call under way may still add the customer on the server; nobody is handed back.
    m_task->abandon();
    finish(QVariant());
}

bool NewCustomerController::begin()
{
    // The name is trimmed for this check, so "   " counts as blank. The busy test stops a second
    // create while one is under way.
    return m_shown && !m_task->busy() && !m_name.trimmed().isEmpty();
}

void NewCustomerController::add()
{
    if (begin())
        run();
}

QCoro::Task<> NewCustomerController::addTask()
{
    if (!begin())
        co_return;
    // Awaiting run() lets callers wait for the outcome. add() drops the task and lets it run on.
    auto adding = run();
    co_await adding;
}

QCoro::Task<> NewCustomerController::run()
{
    // Intentionally copied: the dialog may be gone before the server answers.
    const std::shared_ptr<CustomerRepository> customers = repository();
    // The entries are read now, so edits made while the call is under way do not change what is
    // sent.
    TillCustomer customer;
    customer.name = m_name.trimmed();
    customer.phone = m_phone.trimmed();
    customer.email = m_email.trimmed();
    customer.discountType = m_discountType;
    customer.discountValue = discountValueFor(m_discountType, m_valueText);
    // Busy stays set on success: the dialog is closing with its customer.
    auto creating = m_task->run(
        [customers, customer]() -> QCoro::Task<QString> {
            // A missing repository takes the same path as a create call that throws.
            if (!customers)
                throw PlainError(QStringLiteral("Customers are not available."));
            auto create = customers->create(customer.name, presentText(*customer.phone), presentText(*customer.email),
                                            customer.discountType, customer.discountValue);
            co_return co_await create;
        },
        ScreenTask::OnSuccess::KeepBusy);
    const std::optional<QString> id = co_await creating;
    // With no id, nothing is finished and the showing stays as it was.
    if (!id)
        co_return;
    // The server's id is set before the customer is handed back through finished.
    customer.id = *id;
    finish(QVariant::fromValue(customer));
}
