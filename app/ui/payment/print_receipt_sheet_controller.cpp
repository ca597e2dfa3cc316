/*
 * Drives the sheet shown after a paid sale: it holds the receipt detail, branding, office name and
 * change due, renders a preview and runs print jobs. Two ScreenTasks split the work, one for print
 * runs and one for preview rendering. open starts a showing, counted in m_showing, and re-renders
 * the preview. choose and chooseTask pass through begin, then run, which prints a snapshot of the
 * document through printJobs. Only a successful run of the same, still-shown showing calls finish,
 * which emits finished. dismiss finishes with None.
 */
#include "ui/payment/print_receipt_sheet_controller.h"

#include "core/errors.h"
#include "core/money.h"
#include "platform/print_service.h"
#include "printing/kitchen_ticket_document.h"
#include "printing/pdf_page_renderer.h"
#include "printing/receipt_document.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"

#include <algorithm>

namespace {

// The print runs of a choice, one job after the other; a failed job ends the run.
QCoro::Task<> printJobs(std::shared_ptr<PrintService> service, PrintReceiptSheetController::PrintChoice choice,
                        ReceiptDetail detail, QString officeName, Branding branding)
{
    using Choice = PrintReceiptSheetController::PrintChoice;
    // Without a service the coroutine throws before any job, so the failure surfaces where this
    // task is awaited.
    if (!service)
        throw PlainError(QStringLiteral("Printing is not available."));
    // The layouts ignore the proposed page format: the documents keep the roll width.
    if (choice == Choice::CustomerReceipt || choice == Choice::Both) {
        // The receipt is printed first. With Both, the kitchen job starts only after this await
        // returns, and a throw here skips it.
        auto job = service->print(PrintReceiptSheetController::receiptJobName,
                                  [detail, officeName, branding](const QPageLayout &) {
                                      // The lambda holds its own copies of detail, office name and
                                      // branding, so the document does not depend on the
                                      // controller.
                                      return buildReceiptPdf(detail, officeName, branding);
                                  });
        co_await job;
    }
    if (choice == Choice::KitchenTicket || choice == Choice::Both) {
        auto job = service->print(PrintReceiptSheetController::kitchenJobName, [detail, branding](const QPageLayout &) {
            return buildKitchenTicketPdf(detail, branding);
        });
        co_await job;
    }
}

} // namespace

// With no direct service, printService() falls back to the app context's.
PrintReceiptSheetController::PrintReceiptSheetController(QObject *parent)
    : PrintReceiptSheetController(nullptr, parent)
{
}

PrintReceiptSheetController::PrintReceiptSheetController(std::shared_ptr<PrintService> printService, QObject *parent)
    : QObject(parent),
      m_printService(std::move(printService)),
      m_printing(new ScreenTask(this)),
      m_preview(new ScreenTask(this))
{
    // Only the print task's busy state is forwarded. Preview loading is reported through
    // previewChanged, which renderPreview emits itself.
    connect(m_printing, &ScreenTask::busyChanged, this, &PrintReceiptSheetController::busyChanged);
    // A failed preview shows no pages.
    connect(m_preview, &ScreenTask::failed, this, &PrintReceiptSheetController::previewChanged);
}

bool PrintReceiptSheetController::isBusy() const
{
    return m_printing->busy();
}

bool PrintReceiptSheetController::isPreviewLoading() const
{
    return m_preview->busy();
}

void PrintReceiptSheetController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

void PrintReceiptSheetController::setPrintService(std::shared_ptr<PrintService> printService)
{
    m_printService = std::move(printService);
}

std::shared_ptr<PrintService> PrintReceiptSheetController::printService() const
{
    if (m_printService)
        return m_printService;
    // A directly given service wins over the context's; with neither, printing fails with the "not
    // available" error.
    return m_context ? m_context->printService() : nullptr;
}

void PrintReceiptSheetController::setReceiptDetail(const ReceiptDetail &detail)
{
    // The offer depends on the detail's kitchen lines, so it is compared before and after.
    // hasTableChanged fires only when it flips, e.g. a table sale's new detail has nothing for the
    // kitchen.
    const bool offered = isKitchenTicketOffered();
    m_detail = detail;
    Q_EMIT documentChanged();
    if (isKitchenTicketOffered() != offered)
        Q_EMIT hasTableChanged();
}

QVariant PrintReceiptSheetController::detailValue() const
{
    return QVariant::fromValue(m_detail);
}

void PrintReceiptSheetController::setDetailValue(const QVariant &detail)
{
    // A variant that does not hold a ReceiptDetail resets the sheet to an empty detail.
    setReceiptDetail(detail.canConvert<ReceiptDetail>() ? detail.value<ReceiptDetail>() : ReceiptDetail());
}

void PrintReceiptSheetController::setOfficeName(const QString &officeName)
{
    if (m_officeName == officeName)
        return;
    m_officeName = officeName;
    Q_EMIT documentChanged();
}

void PrintReceiptSheetController::setReceiptBranding(const Branding &branding)
{
    m_branding = branding;
    Q_EMIT documentChanged();
}

QVariant PrintReceiptSheetController::brandingValue() const
{
    return QVariant::fromValue(m_branding);
}

void PrintReceiptSheetController::setBrandingValue(const QVariant &branding)
{
    // Falls back to the defaults, the same value the member starts with.
    setReceiptBranding(branding.canConvert<Branding>() ? branding.value<Branding>() : Branding::defaults());
}

void PrintReceiptSheetController::setHasTable(bool hasTable)
{
    if (m_hasTable == hasTable)
        return;
    m_hasTable = hasTable;
    Q_EMIT hasTableChanged();
}

bool PrintReceiptSheetController::isKitchenTicketOffered() const
{
    // Needs both a table and at least one kitchen line.
    return m_hasTable && !kitchen_ticket_document::kitchenLines(m_detail).isEmpty();
}

QString PrintReceiptSheetController::paperText() const
{
    // Any width other than 58 reads as 80mm.
    return m_branding.paperWidthMm == 58 ? QStringLiteral("58mm") : QStringLiteral("80mm");
}

qint64 PrintReceiptSheetController::changeMinor() const
{
    // A change due set by the payment screen wins over the detail's own, and negatives clamp to 0.
    // Set to -150 gives 0; unset with the detail's 250 gives 250.
    return std::max<qint64>(0, m_changeDue ? *m_changeDue : m_detail.changeMinor().value_or(0));
}

void PrintReceiptSheetController::setChangeDue(std::optional<qint64> changeMinor)
{
    if (m_changeDue == changeMinor)
        return;
    m_changeDue = changeMinor;
    Q_EMIT documentChanged();
}

QVariant PrintReceiptSheetController::changeDueValue() const
{
    return m_changeDue ? QVariant(*m_changeDue) : QVariant();
}

void PrintReceiptSheetController::setChangeDueValue(const QVariant &changeMinor)
{
    bool ok = false;
    // A null, invalid or non-numeric variant leaves ok false and clears the override, so the
    // detail's change is used again.
    const qint64 value = changeMinor.isValid() && !changeMinor.isNull() ? changeMinor.toLongLong(&ok) : 0;
    setChangeDue(ok ? std::optional<qint64>(value) : std::nullopt);
}

QString PrintReceiptSheetController::changeText() const
{
    return money(changeMinor());
}

QCoro::Task<QByteArray> PrintReceiptSheetController::receiptPdf() const
{
    return buildReceiptPdf(m_detail, m_officeName, m_branding);
}

QCoro::Task<QByteArray> PrintReceiptSheetController::kitchenPdf() const
{
    return buildKitchenTicketPdf(m_detail, m_branding);
}

void PrintReceiptSheetController::open()
{
    // Raised on every open, even when already shown, so a run started before a reopen cannot
    // finish the new showing.
    ++m_showing;
    if (!m_shown) {
        m_shown = true;
        Q_EMIT shownChanged();
    }
    // The preview task is not awaited here; previewTask is the awaitable form.
    renderPreview();
}

void PrintReceiptSheetController::finish(PrintChoice choice)
{
    // Emits unconditionally; callers check m_shown first (dismiss, begin).
    m_shown = false;
    Q_EMIT shownChanged();
    Q_EMIT finished(choice);
}

void PrintReceiptSheetController::dismiss()
{
    if (m_shown)
        finish(PrintChoice::None);
}

bool PrintReceiptSheetController::begin(PrintChoice choice)
{
    // A run in progress or a hidden sheet ignores the button.
    if (m_printing->busy() || !m_shown)
        return false;
    if (choice == PrintChoice::None) {
        // None ends the showing without printing, and false keeps choose from running anything.
        finish(PrintChoice::None);
        return false;
    }
    const bool kitchen = choice == PrintChoice::KitchenTicket || choice == PrintChoice::Both;
    // The customer receipt is always allowed; the kitchen ticket and Both need the offer.
    return !kitchen || isKitchenTicketOffered();
}

void PrintReceiptSheetController::choose(PrintChoice choice)
{
    // The run's task is dropped here; chooseTask awaits the same run.
    if (begin(choice))
        run(choice);
}

QCoro::Task<> PrintReceiptSheetController::chooseTask(PrintChoice choice)
{
    if (!begin(choice))
        co_return;
    auto printing = run(choice);
    co_await printing;
}

QCoro::Task<> PrintReceiptSheetController::run(PrintChoice choice)
{
    // The showing this run belongs to. For example, if a dismissal and reopen move m_showing from
    // 3 to 4, this run closes nothing.
    const int showing = m_showing;
    // Intentionally copied: the sheet may be gone before the print dialogs close.
    auto printing = m_printing->run(
        [service = printService(), choice, detail = m_detail, officeName = m_officeName, branding = m_branding] {
            return printJobs(service, choice, detail, officeName, branding);
        });
    // Finishing needs success, a still-shown sheet and the same showing number as when the run
    // began.
    const bool printed = co_await printing;
    // A failure leaves the sheet open for another try or "No receipt"; nothing is shown.
    if (printed && m_shown && m_showing == showing)
        finish(choice);
}

QCoro::Task<> PrintReceiptSheetController::previewTask()
{
    auto rendering = renderPreview();
    co_await rendering;
}

QCoro::Task<> PrintReceiptSheetController::renderPreview()
{
    // The earlier render is abandoned, so its pages never land over the newer document's.
    m_preview->abandon();
    m_previewPages.clear();
    // receiptPdf() is called now, so the preview is of the document as it is at this moment; the
    // mutable lambda moves that task into previewOf.
    auto rendering = m_preview->run([document = receiptPdf()]() mutable {
        return pdf_page_renderer::previewOf(std::move(document), previewScale);
    });
    // Emitted after clearing, so the view shows no pages and the loading state straight away.
    Q_EMIT previewChanged();
    const std::optional<QStringList> pages = co_await rendering;
    // No value means no pages. A failure is announced through the failed connection instead.
    if (!pages)
        co_return;
    m_previewPages = *pages;
    Q_EMIT previewChanged();
}
