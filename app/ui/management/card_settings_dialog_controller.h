#pragma once

#include "payments/dojo_config.h"
#include "payments/dojo_terminal.h"
#include "ui/common/row_model.h"
#include "ui/context/app_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ScreenTask;

// The rules of the card settings dialog: its fields, set from the card settings when it opens
// and released when it closes, the search for the account's card machines, and the settings
// that "Save" gives. The API key never becomes a property: it goes straight into the dialog's
// obscured field and comes back from it.
class CardSettingsDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the Settings screen")
    Q_PROPERTY(QString terminalText READ terminalText WRITE setTerminalText NOTIFY fieldsChanged)
    Q_PROPERTY(QString softwareHouseText READ softwareHouseText WRITE setSoftwareHouseText NOTIFY fieldsChanged)
    Q_PROPERTY(QString resellerText READ resellerText WRITE setResellerText NOTIFY fieldsChanged)
    Q_PROPERTY(bool sandbox READ sandbox WRITE setSandbox NOTIFY fieldsChanged)
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchChanged)
    // The last search's failure; empty when it did not fail.
    Q_PROPERTY(QString searchFailure READ searchFailure NOTIFY searchChanged)
    // A search has delivered a list (possibly empty).
    Q_PROPERTY(bool hasTerminals READ hasTerminals NOTIFY searchChanged)
    // Rows of Machine, in the order received.
    Q_PROPERTY(RowModelBase *terminals READ terminalModel CONSTANT)
    Q_PROPERTY(QString keyHint READ keyHint CONSTANT)

public:
    // A card machine of the account: its id, its tid (or id) as the title, its status and id
    // below, and whether the terminal field names it.
    struct Machine
    {
        QString terminalId;
        QString title;
        QString subtitle;
        bool chosen = false;

        static auto roles()
        {
            return std::tuple{rowRole("terminalId", &Machine::terminalId), rowRole("title", &Machine::title),
                              rowRole("subtitle", &Machine::subtitle), rowRole("chosen", &Machine::chosen)};
        }
        bool operator==(const Machine &) const = default;
    };

    static inline const QString sandboxKeyHint = QStringLiteral("sk_sandbox_\u2026");

    explicit CardSettingsDialogController(QObject *parent = nullptr);

    // The card provider's address comes from here.
    void setAppContext(AppContext *context) { m_context = context; }

    // The dialog opens on these settings: fields set, no search run yet.
    void open(const DojoConfig &config);
    // The dialog closed: the fields, the key included, are released; a search still under way
    // is dropped when it ends.
    Q_INVOKABLE void close();

    // Puts the key into the dialog's obscured field (its text property) and nowhere else.
    Q_INVOKABLE void fillKeyField(QObject *field) const;
    // The key field's text changed.
    Q_INVOKABLE void setKeyText(const QString &text);

    QString terminalText() const { return m_terminal; }
    void setTerminalText(const QString &text);
    QString softwareHouseText() const { return m_softwareHouse; }
    void setSoftwareHouseText(const QString &text);
    QString resellerText() const { return m_reseller; }
    void setResellerText(const QString &text);
    bool sandbox() const { return m_sandbox; }
    void setSandbox(bool sandbox);
    bool isSearching() const;
    QString searchFailure() const { return m_failure; }
    bool hasTerminals() const { return m_terminals.has_value(); }
    RowModel<Machine> *terminalModel() const { return m_machines; }
    QString keyHint() const { return sandboxKeyHint; }

    // "Save": every field trimmed.
    DojoConfig result() const;

    // "Find card machines"; a list found earlier stays until the new one arrives.
    Q_INVOKABLE void findTerminals();
    QCoro::Task<> findTerminalsTask();
    // A row of the list: its machine becomes the card machine.
    Q_INVOKABLE void chooseTerminal(const QString &id);

Q_SIGNALS:
    void fieldsChanged();
    void searchChanged();
    void terminalsChanged();

private:
    QList<Machine> shownMachines() const;

    QPointer<AppContext> m_context;
    QString m_key;
    QString m_terminal;
    QString m_softwareHouse;
    QString m_reseller;
    bool m_sandbox = true;
    ScreenTask *m_search;
    QString m_failure;
    std::optional<QList<DojoTerminal>> m_terminals;
    RowModel<Machine> *m_machines;
    // Raised with every opening and closing, so a search never lands in a later showing.
    int m_showing = 0;
};
