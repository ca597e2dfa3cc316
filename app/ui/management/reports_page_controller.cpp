#include "ui/management/reports_page_controller.h"

#include "core/english_date.h"
#include "core/errors.h"
#include "core/money.h"
#include "data/till/session_repository.h"
#include "ui/common/screen_task.h"

#include <QCoroFuture>
#include <QLocale>

namespace {

// The held X report is read afresh after a Z even when the screen has gone meanwhile.
QCoro::Task<TillReport> closePeriod(QPointer<AppContext> context)
{
    QFuture<TillReport> closing = context->sessionRepository().zReport();
    TillReport report = co_await closing;
    if (context)
        context->xReport()->invalidate();
    co_return report;
}

ReportsPageController::Line stat(QString label, QString value, bool bold = false)
{
    return {ReportsPageController::Line::Kind::Stat, std::move(label), std::move(value), bold};
}

ReportsPageController::Line heading(QString label)
{
    return {ReportsPageController::Line::Kind::Heading, std::move(label), {}, false};
}

} // namespace

QList<ReportsPageController::Line> ReportsPageController::linesOf(const TillReport &report)
{
    QList<Line> lines{
        stat(QStringLiteral("Orders"), QString::number(report.orderCount)),
        stat(QStringLiteral("Gross takings"), money(report.totalMinor)),
        // The minus is written even for nothing taken off.
        stat(QStringLiteral("Discounts"), QStringLiteral("-") + money(report.discountMinor)),
        stat(QStringLiteral("VAT"), money(report.taxMinor)),
    };
    // Paid on top of the takings, so the tenders add up to takings, gratuity and change.
    if (report.gratuityMinor != 0)
        lines.append(stat(QStringLiteral("Gratuity"), money(report.gratuityMinor)));
    if (!report.byMethod.isEmpty()) {
        lines.append(heading(QStringLiteral("By tender")));
        for (const OrderedTotals::Entry &entry : report.byMethod.entries())
            lines.append(stat(entry.first, money(entry.second)));
    }
    if (!report.byDepartment.isEmpty()) {
        lines.append(heading(QStringLiteral("By department")));
        for (const OrderedTotals::Entry &entry : report.byDepartment.entries())
            lines.append(stat(entry.first, money(entry.second)));
    }
    lines.append(heading(QStringLiteral("Cash drawer")));
    lines.append(stat(QStringLiteral("Opening float"), money(report.openingFloatMinor)));
    // From the cash of "By tender" to the drawer: the change handed back goes out again.
    if (report.cashTakenMinor() != 0 || report.changeGivenMinor != 0) {
        lines.append(stat(QStringLiteral("Cash taken"), money(report.cashTakenMinor())));
        lines.append(stat(QStringLiteral("Change given"), QStringLiteral("-") + money(report.changeGivenMinor)));
    }
    lines.append(stat(QStringLiteral("Expected in drawer"), money(report.expectedCashMinor()), true));
    return lines;
}

QString ReportsPageController::zMessage(const TillReport &report)
{
    return QStringLiteral("Z #") + QString::number(report.zNumber.value_or(0)) + QStringLiteral(" \u2014 ")
           + money(report.totalMinor) + QStringLiteral(" taken.");
}

QString ReportsPageController::readTextOf(const TillReport &report)
{
    if (!report.readAt.isValid())
        return {};
    const QDateTime at = report.readAt.toLocalTime();
    return QStringLiteral("Figures read at ") + QLocale::c().toString(at, QStringLiteral("HH:mm"))
           + QStringLiteral(" on ") + english_date::weekdayDayMonthYear(at.date());
}

ReportsPageController::ReportsPageController(QObject *parent)
    : QObject(parent), m_lines(new RowModel<Line>(this)), m_z(new ScreenTask(this))
{
    // Connected first, so the rows are new by the time anything else hears of the change.
    connect(this, &ReportsPageController::reportChanged, this, [this] { m_lines->setRows(shownLines()); });
    connect(m_z, &ScreenTask::busyChanged, this, &ReportsPageController::zRunningChanged);
}

void ReportsPageController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    if (m_context)
        disconnect(m_context->xReport(), nullptr, this, nullptr);
    m_context = context;
    if (context) {
        connect(context->xReport(), &AsyncLoad::changed, this, &ReportsPageController::reportChanged);
        // Read the first time the screen is shown, then kept until asked again.
        context->xReport()->watch();
    }
    Q_EMIT appContextChanged();
    Q_EMIT reportChanged();
}

AsyncValue<TillReport> *ReportsPageController::report() const
{
    return m_context ? m_context->xReport() : nullptr;
}

QString ReportsPageController::reportState() const
{
    const AsyncValue<TillReport> *load = report();
    if (!load)
        return QStringLiteral("loading");
    if (load->status() == AsyncLoad::Status::Error)
        return QStringLiteral("error");
    return load->value() ? QStringLiteral("report") : QStringLiteral("loading");
}

QString ReportsPageController::errorText() const
{
    const AsyncValue<TillReport> *load = report();
    if (!load || load->status() != AsyncLoad::Status::Error)
        return {};
    return failureText(load->error());
}

QList<ReportsPageController::Line> ReportsPageController::shownLines() const
{
    const AsyncValue<TillReport> *load = report();
    if (!load || !load->value() || load->status() == AsyncLoad::Status::Error)
        return {};
    return linesOf(*load->value());
}

QString ReportsPageController::readText() const
{
    const AsyncValue<TillReport> *load = report();
    if (!load || !load->value() || load->status() == AsyncLoad::Status::Error)
        return {};
    return readTextOf(*load->value());
}

bool ReportsPageController::isZRunning() const
{
    return m_z->busy();
}

void ReportsPageController::refreshX()
{
    if (report())
        report()->invalidate();
}

void ReportsPageController::runZ()
{
    runZTask();
}

QCoro::Task<> ReportsPageController::runZTask()
{
    const QPointer<ReportsPageController> self(this);
    const QPointer<AppContext> context = m_context;
    if (!context)
        co_return;
    // A second Z while one runs is refused here, not queued.
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto closing = m_z->run([context] { return closePeriod(context); });
    const std::optional<TillReport> closed = co_await closing;
    if (!self)
        co_return;
    if (!closed) {
        // The period closes in one transaction: after a failure it is still open, as staff are told.
        if (!m_z->failure().isEmpty())
            Q_EMIT message(m_z->failure(), 0);
        co_return;
    }
    Q_EMIT message(zMessage(*closed), 0);
}
