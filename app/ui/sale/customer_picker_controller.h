#pragma once

#include "data/commerce/till_customer.h"
#include "ui/sale/new_customer_controller.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AppContext;
class CustomerRepository;
class ScreenTask;

// The rules of the customer picker: the search on open and on every change of the text, what the
// body shows (spinner, the network error, no results, the list), the rows' texts, and the
// new-customer dialog it opens. Each showing ends exactly once with finished(customer): a
// TillCustomer in a QVariant, or an empty QVariant when the sheet is dismissed. It attaches
// nothing itself.
class CustomerPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/context/app_context.h")
    // Where the repository comes from when none is given directly (the session scope's).
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // The failed search's text; empty when the last search did not fail.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(View view READ view NOTIFY stateChanged)
    // The centred text of the Error and Empty views; empty otherwise.
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    // One map per customer: id, initial, name, subtitle, chip (empty when no discount).
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY stateChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(NewCustomerController *newCustomer READ newCustomer CONSTANT)

public:
    enum class View { Loading, Error, Empty, List };
    Q_ENUM(View)

    static inline const QString networkText = QStringLiteral("Customers need the network.\n");
    static inline const QString noResultsText = QStringLiteral("No customers found.");

    explicit CustomerPickerController(QObject *parent = nullptr);
    explicit CustomerPickerController(std::shared_ptr<CustomerRepository> repository, QObject *parent = nullptr);

    AppContext *appContext() const;
    void setAppContext(AppContext *context);
    // Also the new-customer dialog's.
    void setRepository(std::shared_ptr<CustomerRepository> repository);

    QString searchText() const { return m_searchText; }
    // Searches again with the whole text while the sheet is shown.
    void setSearchText(const QString &text);
    bool isLoading() const;
    QString errorText() const { return m_errorText; }
    View view() const;
    QString statusText() const;
    const QList<TillCustomer> &results() const { return m_results; }
    QVariantList resultRows() const;
    bool isShown() const { return m_shown; }
    NewCustomerController *newCustomer() const { return m_newCustomer; }

    // The avatar letter: the name's first character upper-cased, "?" for no name.
    static QString initialOf(const TillCustomer &customer);
    // The phone and e-mail that are there and not empty, joined by " · ".
    static QString subtitleOf(const TillCustomer &customer);
    // The discount label when the customer has a discount; empty otherwise.
    static QString chipOf(const TillCustomer &customer);

    // A new showing: the text is emptied and the empty search runs.
    Q_INVOKABLE void open();
    // A tap on a row: the sheet ends with that customer.
    Q_INVOKABLE void pick(int index);
    // "New": opens the new-customer dialog (a customer it adds ends the sheet).
    Q_INVOKABLE void addNew();
    // A drag down, a tap outside, Back: the sheet ends with nothing.
    Q_INVOKABLE void dismiss();

    // The same as open() and setSearchText(), as tasks that end when their search has (for
    // tests and C++ callers).
    QCoro::Task<> openTask();
    QCoro::Task<> searchTask(QString text);

Q_SIGNALS:
    void appContextChanged();
    void searchTextChanged();
    void stateChanged();
    void shownChanged();
    // The chosen or newly added customer (a TillCustomer in a QVariant), just before finished.
    void picked(const QVariant &customer);
    void finished(const QVariant &customer);

private:
    std::shared_ptr<CustomerRepository> repository() const;
    void begin();
    void finish(const std::optional<TillCustomer> &customer);
    void onNewCustomerFinished(const QVariant &customer);
    void onSearchFailed(const QString &text);
    QCoro::Task<> search(QString text);

    QPointer<AppContext> m_context;
    std::shared_ptr<CustomerRepository> m_repository;
    NewCustomerController *m_newCustomer = nullptr;
    // Every search abandons the one before, so only the answer to the newest is shown: an older,
    // slower answer would otherwise overwrite the results of the text now in the field.
    ScreenTask *m_search;
    QString m_searchText;
    // No search of this showing has answered yet (loading before the first, too).
    bool m_awaitingAnswer = true;
    QString m_errorText;
    QList<TillCustomer> m_results;
    bool m_shown = false;
};
