#pragma once

#include "data/till/till_report.h"
#include "ui/common/row_model.h"
#include "ui/context/app_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ScreenTask;

// The rules of the Reports screen ("End of Day"): the X report the till holds for the open
// period, read again on "X Report", and the Z report that closes the period. One Z report runs at
// a time: a second would close the new, empty period under the next number.
class ReportsPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // "loading" (first read), "error" or "report"; a fresh read keeps the figures on screen.
    Q_PROPERTY(QString reportState READ reportState NOTIFY reportChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY reportChanged)
    // Rows of Line, in screen order; none while there are no figures.
    Q_PROPERTY(RowModelBase *lines READ lineModel CONSTANT)
    Q_PROPERTY(bool zRunning READ isZRunning NOTIFY zRunningChanged)
    // When the figures on screen were read; empty while there are none.
    Q_PROPERTY(QString readText READ readText NOTIFY reportChanged)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)

public:
    struct Line
    {
        enum class Kind { Stat, Heading };
        Kind kind = Kind::Stat;
        QString label;
        QString value;
        bool bold = false;

        // A tender and a department may share a name: the key tells their sections apart.
        static auto roles()
        {
            return std::tuple{rowRole("key",
                                      [](const Line &line) {
                                          return (line.kind == Kind::Heading ? QStringLiteral("heading:")
                                                                             : QStringLiteral("stat:"))
                                                 + line.label;
                                      }),
                              rowRole("isHeading", [](const Line &line) { return line.kind == Kind::Heading; }),
                              rowRole("label", &Line::label), rowRole("value", &Line::value),
                              rowRole("bold", &Line::bold)};
        }
        bool operator==(const Line &) const = default;
    };

    static inline const QString title = QStringLiteral("End of Day");
    static inline const QString zConfirmTitle = QStringLiteral("Run Z Report?");
    static inline const QString zConfirmText =
        QStringLiteral("This closes the current trading period and resets the totals. It cannot be undone.");

    // The report body, top to bottom.
    static QList<Line> linesOf(const TillReport &report);
    // "Z #3 — £1,234.56 taken."
    static QString zMessage(const TillReport &report);
    // "Figures read at 14:05 on Thu 17 Dec 2026"; empty without a reading time.
    static QString readTextOf(const TillReport &report);

    explicit ReportsPageController(QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    QString reportState() const;
    QString errorText() const;
    RowModel<Line> *lineModel() const { return m_lines; }
    bool isZRunning() const;
    QString readText() const;
    QString titleText() const { return title; }
    QString confirmTitle() const { return zConfirmTitle; }
    QString confirmText() const { return zConfirmText; }

    // Reads the open period's figures again.
    Q_INVOKABLE void refreshX();
    // After "Run Z" was confirmed: closes the period and shows the new one's figures.
    Q_INVOKABLE void runZ();
    QCoro::Task<> runZTask();

Q_SIGNALS:
    void appContextChanged();
    void reportChanged();
    void zRunningChanged();
    // For the shell's message bar.
    void message(const QString &text, int durationMs);

private:
    AsyncValue<TillReport> *report() const;
    QList<Line> shownLines() const;

    QPointer<AppContext> m_context;
    RowModel<Line> *m_lines;
    ScreenTask *m_z;
};
