#pragma once

#include "data/sync/catalogue_pull.h"
#include "payments/dojo_config.h"
#include "printing/printer_settings.h"
#include "ui/common/row_model.h"
#include "ui/context/app_context.h"
#include "ui/management/card_settings_dialog_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

class ScreenTask;

// The rules of the Settings screen: the theme choices, this terminal's office and server, the
// catalogue refresh, the card payment summary and its dialog, and the printing summary. Every
// value shown belongs to the application's holders, so a change shows at once.
class SettingsPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // Rows of ThemeChoice.
    Q_PROPERTY(RowModelBase *themeChoices READ themeChoiceModel CONSTANT)
    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeModeChanged)
    Q_PROPERTY(QString officeText READ officeText NOTIFY appContextChanged)
    Q_PROPERTY(QString serverText READ serverText NOTIFY appContextChanged)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool cardConfigured READ cardConfigured NOTIFY cardChanged)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY cardChanged)
    Q_PROPERTY(QString cardSubtitle READ cardSubtitle NOTIFY cardChanged)
    Q_PROPERTY(QString cardButton READ cardButton NOTIFY cardChanged)
    Q_PROPERTY(QString printingSubtitle READ printingSubtitle NOTIFY printersChanged)
    Q_PROPERTY(CardSettingsDialogController *cardDialog READ cardDialog CONSTANT)
    Q_PROPERTY(bool savingCard READ isSavingCard NOTIFY savingCardChanged)

public:
    struct ThemeChoice
    {
        ThemeController::Mode mode;
        QString label;
        QString icon;
        QString description;

        // The mode as ThemeController.Mode.
        static auto roles()
        {
            return std::tuple{rowRole("label", &ThemeChoice::label),
                              rowRole("mode", [](const ThemeChoice &choice) { return static_cast<int>(choice.mode); }),
                              rowRole("iconName", &ThemeChoice::icon), rowRole("description", &ThemeChoice::description)};
        }
        bool operator==(const ThemeChoice &) const = default;
    };

    static inline const QString refreshedMessage = QStringLiteral("Catalogue refreshed.");
    static inline const QString slowRefreshMessage =
        QStringLiteral("The back office is taking too long to send the catalogue. Check the connection and try again.");
    // Long enough to read the reasons a refresh left products as they were.
    static constexpr int refusedMessageMs = 10000;
    static constexpr qsizetype kReasonsShown = 3;
    static inline const QString configuredMessage = QStringLiteral("Card payments configured.");
    static inline const QString turnedOffMessage = QStringLiteral("Card payments turned off.");
    static constexpr std::chrono::milliseconds defaultRefreshDeadline{std::chrono::seconds(30)};

    static const QList<ThemeChoice> &themeTable();
    // Fewer than seven characters (trimmed): four bullets; else the first four, "…", the last two.
    static QString maskedKey(const QString &key);
    // How a card is taken with these settings.
    static QString cardTakingText(const DojoConfig &config);
    static QString cardSubtitle(const DojoConfig &config);
    static QString printingSubtitle(const std::optional<PrinterSettings> &printers);
    // A refresh that wrote both lists: "Catalogue refreshed.", or which products it left as they
    // were and why (the first few reasons, then how many more).
    static QString refreshedText(const QStringList &refused);
    // The failure text of a pull that did not write ("" when it did).
    static QString pullFailure(const PullOutcome &outcome, const QString &what);

    explicit SettingsPageController(QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    // How long the screen waits for a refresh before it says so (the pulls go on).
    void setRefreshDeadline(std::chrono::milliseconds deadline) { m_refreshDeadline = deadline; }

    RowModel<ThemeChoice> *themeChoiceModel() const { return m_themeChoices; }
    int themeMode() const;
    QString officeText() const;
    QString serverText() const;
    bool isRefreshing() const;
    // The stored card settings, or the defaults while they load.
    DojoConfig cardConfig() const;
    bool cardConfigured() const { return cardConfig().configured(); }
    QString cardTitle() const;
    QString cardSubtitle() const { return cardSubtitle(cardConfig()); }
    QString cardButton() const;
    QString printingSubtitle() const;
    CardSettingsDialogController *cardDialog() const { return m_cardDialog; }
    bool isSavingCard() const;

    Q_INVOKABLE void setTheme(int mode);
    // "Refresh": the catalogue, then the deals; "Catalogue refreshed." only when both were
    // written, with the products refused if there were any. A tap while one runs does nothing.
    Q_INVOKABLE void refreshCatalogue();
    QCoro::Task<> refreshCatalogueTask();
    // "Edit" or "Set up": the dialog opens on the settings shown.
    Q_INVOKABLE void openCardDialog();
    // The dialog's "Save": its settings are stored, then the message says what changed.
    Q_INVOKABLE void saveCard();
    QCoro::Task<> saveCardTask();

Q_SIGNALS:
    void appContextChanged();
    void themeModeChanged();
    void refreshingChanged();
    void cardChanged();
    void printersChanged();
    void savingCardChanged();
    // For the shell's message bar.
    void message(const QString &text, int durationMs);

private:
    QPointer<AppContext> m_context;
    RowModel<ThemeChoice> *m_themeChoices;
    ScreenTask *m_refresh;
    ScreenTask *m_savingCard;
    CardSettingsDialogController *m_cardDialog;
    std::chrono::milliseconds m_refreshDeadline = defaultRefreshDeadline;
};
