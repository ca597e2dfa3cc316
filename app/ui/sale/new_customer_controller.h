#pragma once

#include "data/commerce/till_customer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <memory>

class AppContext;
class CustomerRepository;
class ScreenTask;

// The rules of the new-customer dialog: its entries, the discount type and value, and the create
// call. Each showing ends exactly once with finished(customer): a TillCustomer in a QVariant once
// the server has added it, or an empty QVariant when the dialog is closed without one.
class NewCustomerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/context/app_context.h")
    // Where the repository comes from when none is given directly (the session scope's).
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY entriesChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY entriesChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY entriesChanged)
    Q_PROPERTY(QString valueText READ valueText WRITE setValueText NOTIFY entriesChanged)
    // "none", "percent" or "amount".
    Q_PROPERTY(QString discountType READ discountType WRITE setDiscountType NOTIFY entriesChanged)
    // The same choice as a position in discountNames (for the drop-down).
    Q_PROPERTY(int discountIndex READ discountIndex WRITE setDiscountIndex NOTIFY entriesChanged)
    Q_PROPERTY(QStringList discountNames READ discountNames CONSTANT)
    Q_PROPERTY(bool valueShown READ isValueShown NOTIFY entriesChanged)
    // "%" for percent, "£" for amount.
    Q_PROPERTY(QString valueLabel READ valueLabel NOTIFY entriesChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    static inline const QString typeNone = QStringLiteral("none");
    static inline const QString typePercent = QStringLiteral("percent");
    static inline const QString typeAmount = QStringLiteral("amount");

    explicit NewCustomerController(QObject *parent = nullptr);
    explicit NewCustomerController(std::shared_ptr<CustomerRepository> repository, QObject *parent = nullptr);

    AppContext *appContext() const;
    void setAppContext(AppContext *context);
    void setRepository(std::shared_ptr<CustomerRepository> repository);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString phone() const { return m_phone; }
    void setPhone(const QString &phone);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString valueText() const { return m_valueText; }
    void setValueText(const QString &valueText);
    QString discountType() const { return m_discountType; }
    // Anything but the three types (nothing chosen included) is "none".
    void setDiscountType(const QString &type);
    int discountIndex() const;
    void setDiscountIndex(int index);
    static QStringList discountNames();
    bool isValueShown() const { return m_discountType != typeNone; }
    QString valueLabel() const;
    bool isBusy() const;
    bool isShown() const { return m_shown; }

    // The typed value as a finite number, 0 when it is not one.
    static double readValue(const QString &text);
    // What is sent for the type: pence for "amount", whole percent otherwise, halves away from
    // zero (0 when the product cannot be held).
    static qint64 discountValueFor(const QString &type, const QString &valueText);

    // A new showing with empty entries and type "none".
    Q_INVOKABLE void open();
    // Adds the customer; ignored with a blank name, while busy or while not shown.
    Q_INVOKABLE void add();
    // Cancel, a tap outside, Back: ends with nothing, also while the create call is under way
    // (whatever the server then does is not handed back).
    Q_INVOKABLE void dismiss();

    // The same as add(), as a task that ends when the call has (for tests and C++ callers).
    QCoro::Task<> addTask();

Q_SIGNALS:
    void appContextChanged();
    void entriesChanged();
    void busyChanged();
    void shownChanged();
    void finished(const QVariant &customer);
    // The create call failed: the text for a snack bar. The dialog stays open as it was.
    void failed(const QString &message);

private:
    std::shared_ptr<CustomerRepository> repository() const;
    bool begin();
    void finish(const QVariant &customer);
    QCoro::Task<> run();

    QPointer<AppContext> m_context;
    std::shared_ptr<CustomerRepository> m_repository;
    QString m_name;
    QString m_phone;
    QString m_email;
    QString m_valueText;
    QString m_discountType = typeNone;
    // Every showing and dismissal abandons the call under way, so a late answer never closes a
    // later showing.
    ScreenTask *m_task;
    bool m_shown = false;
};
