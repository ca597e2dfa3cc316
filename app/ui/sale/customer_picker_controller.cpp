/*
 * Drives the customer picker sheet. open() or openTask() resets the showing through begin() and
 * starts the empty search. Each change of the text while the sheet is shown runs search() again
 * through the one ScreenTask, which abandons the run before it. view() is worked out from
 * m_awaitingAnswer, the task's busy flag, m_errorText and m_results, and stateChanged is emitted
 * whenever one of them moves. A showing ends in finish(), reached from pick(), dismiss() or a
 * customer added in the new-customer dialog; it abandons any search and emits picked, only with a
 * customer, then finished.
 */
#include "ui/sale/customer_picker_controller.h"

#include "data/commerce/customer_repository.h"
#include "core/errors.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <QVariantMap>

CustomerPickerController::CustomerPickerController(QObject *parent)
    : CustomerPickerController(nullptr, parent)
{
}

// m_repository is declared before m_newCustomer, so it copies the pointer before the move empties
// the parameter.
CustomerPickerController::CustomerPickerController(std::shared_ptr<CustomerRepository> repository, QObject *parent)
    : QObject(parent),
      m_repository(repository),
      m_newCustomer(new NewCustomerController(std::move(repository), this)),
      m_search(new ScreenTask(this))
{
    connect(m_newCustomer, &NewCustomerController::finished, this, &CustomerPickerController::onNewCustomerFinished);
    // Failures are handled here, not in search(), which returns without touching the state when
    // its task yields no value.
    connect(m_search, &ScreenTask::failed, this, &CustomerPickerController::onSearchFailed);
}

bool CustomerPickerController::isLoading() const
{
    // True before the first answer of a showing and again while any later search runs, so retyping
    // shows the spinner even when earlier results exist.
    return m_awaitingAnswer || m_search->busy();
}

AppContext *CustomerPickerController::appContext() const
{
    return m_context;
}

void CustomerPickerController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    m_newCustomer->setAppContext(context);
    Q_EMIT appContextChanged();
}

void CustomerPickerController::setRepository(std::shared_ptr<CustomerRepository> repository)
{
    m_repository = repository;
    m_newCustomer->setRepository(std::move(repository));
}

std::shared_ptr<CustomerRepository> CustomerPickerController::repository() const
{
    if (m_repository)
        return m_repository;
    // A repository given directly wins over the context's; with neither it is null, which the
    // search task turns into a failure.
    return m_context ? m_context->scope()->customerRepository() : nullptr;
}

void CustomerPickerController::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // While hidden the text is only stored; open() clears it and searches with an empty text
    // anyway.
    if (m_shown)
        search(text);
}

CustomerPickerController::View CustomerPickerController::view() const
{
    // The order matters: loading hides an error and old rows, and an error hides the results that
    // onSearchFailed keeps from an earlier search.
    if (isLoading())
        return View::Loading;
    if (!m_errorText.isEmpty())
        return View::Error;
    return m_results.isEmpty() ? View::Empty : View::List;
}

QString CustomerPickerController::statusText() const
{
    switch (view()) {
    case View::Error:
        // networkText ends in a line break, so the failure's own text sits on the line below the
        // fixed one.
        return networkText + m_errorText;
    case View::Empty:
        return noResultsText;
    case View::Loading:
    case View::List:
        break;
    }
    return {};
}

QString CustomerPickerController::initialOf(const TillCustomer &customer)
{
    if (customer.name.isEmpty())
        return QStringLiteral("?");
    // A whole character, so a name that starts outside the basic plane keeps its glyph.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, customer.name);
    // toNextBoundary gives the end of the first grapheme, or -1 when there is none; the fallback
    // then keeps one code unit.
    const qsizetype end = graphemes.toNextBoundary();
    return customer.name.left(end > 0 ? end : 1).toUpper();
}

QString CustomerPickerController::subtitleOf(const TillCustomer &customer)
{
    QStringList parts;
    // A phone alone gives just the phone, both give "phone · e-mail", and neither gives an empty
    // subtitle.
    if (customer.phone && !customer.phone->isEmpty())
        parts << *customer.phone;
    if (customer.email && !customer.email->isEmpty())
        parts << *customer.email;
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString CustomerPickerController::chipOf(const TillCustomer &customer)
{
    return customer.hasDiscount() ? customer.discountLabel() : QString();
}

QVariantList CustomerPickerController::resultRows() const
{
    QVariantList rows;
    rows.reserve(m_results.size());
    for (const TillCustomer &customer : m_results) {
        rows.append(QVariantMap{{QStringLiteral("id"), customer.id},
                                {QStringLiteral("initial"), initialOf(customer)},
                                {QStringLiteral("name"), customer.name},
                                {QStringLiteral("subtitle"), subtitleOf(customer)},
                                {QStringLiteral("chip"), chipOf(customer)}});
    }
    return rows;
}

void CustomerPickerController::begin()
{
    m_searchText.clear();
    // Emitted even when the text was already empty; m_awaitingAnswer keeps the view on Loading
    // until the first answer of this showing.
    Q_EMIT searchTextChanged();
    m_results.clear();
    m_errorText.clear();
    m_awaitingAnswer = true;
    Q_EMIT stateChanged();
    if (!m_shown) {
        m_shown = true;
        Q_EMIT shownChanged();
    }
}

void CustomerPickerController::open()
{
    begin();
    // The search task is not awaited: it goes on after open() returns and reports through
    // stateChanged.
    search(QString());
}

QCoro::Task<> CustomerPickerController::openTask()
{
    begin();
    auto searching = search(QString());
    co_await searching;
}

QCoro::Task<> CustomerPickerController::searchTask(QString text)
{
    // Same text or a hidden sheet: setSearchText stores the text and searches only when shown and
    // changed, so there is nothing to await here.
    if (m_searchText == text || !m_shown) {
        setSearchText(text);
        co_return;
    }
    m_searchText = text;
    Q_EMIT searchTextChanged();
    auto searching = search(text);
    co_await searching;
}

QCoro::Task<> CustomerPickerController::search(QString text)
{
    // Dismissal and every later search abandon this one.
    m_search->abandon();
    // Cleared first so that a success after a failure shows the list rather than the old error.
    m_errorText.clear();
    // Intentionally copied: the sheet may be gone before the server answers.
    const std::shared_ptr<CustomerRepository> customers = repository();
    auto searching = m_search->run([customers, text]() -> QCoro::Task<QList<TillCustomer>> {
        // A missing repository throws, taking the task's failure path instead of answering with no
        // customers.
        if (!customers)
            throw PlainError(QStringLiteral("Customers are not available."));
        auto answer = customers->search(text);
        co_return co_await answer;
    });
    // Emitted after run() so isLoading() already sees the task busy.
    Q_EMIT stateChanged();
    const std::optional<QList<TillCustomer>> found = co_await searching;
    // No value: the run was abandoned or failed, and the state is left to the newer search or to
    // onSearchFailed.
    if (!found)
        co_return;
    m_results = *found;
    m_awaitingAnswer = false;
    Q_EMIT stateChanged();
}

void CustomerPickerController::onSearchFailed(const QString &text)
{
    m_errorText = text; // the earlier results stay, unshown
    m_awaitingAnswer = false;
    Q_EMIT stateChanged();
}

void CustomerPickerController::finish(const std::optional<TillCustomer> &customer)
{
    m_search->abandon();
    m_shown = false;
    Q_EMIT shownChanged();
    // picked fires only with a customer; finished fires on every ending, with an empty QVariant on
    // dismissal.
    const QVariant value = customer ? QVariant::fromValue(*customer) : QVariant();
    if (customer)
        Q_EMIT picked(value);
    Q_EMIT finished(value);
}

void CustomerPickerController::pick(int index)
{
    // view() must be List, so a row tapped while loading or while an error shows picks nothing,
    // even though m_results still holds the earlier rows.
    if (!m_shown || index < 0 || index >= m_results.size() || view() != View::List)
        return;
    finish(m_results.at(index));
}

void CustomerPickerController::addNew()
{
    // Guarded so a second tap does not reopen the dialog already shown.
    if (m_shown && !m_newCustomer->isShown())
        m_newCustomer->open();
}

void CustomerPickerController::onNewCustomerFinished(const QVariant &customer)
{
    if (!m_shown || !customer.canConvert<TillCustomer>())
        return; // cancelled: the sheet stays as it was
    // A customer added in the dialog ends the picker just as a pick would: picked, then finished.
    finish(customer.value<TillCustomer>());
}

void CustomerPickerController::dismiss()
{
    if (!m_shown)
        return;
    // The new-customer dialog closes along with the sheet.
    m_newCustomer->dismiss();
    finish(std::nullopt);
}
