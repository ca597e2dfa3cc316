#include "ui/payment/print_receipt_sheet_controller.h"

#include "core/errors.h"
#include "platform/print_service.h"
#include "printing/kitchen_ticket_document.h"
#include "printing/pdf_page_renderer.h"
#include "printing/receipt_document.h"
#include "ui/context/app_context.h"

PrintReceiptSheetController::PrintReceiptSheetController(QObject *parent) : QObject(parent) {}

PrintReceiptSheetController::PrintReceiptSheetController(std::shared_ptr<PrintService> printService, QObject *parent)
    : QObject(parent), m_printService(std::move(printService))
{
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
    return m_context ? m_context->printService() : nullptr;
}

void PrintReceiptSheetController::setReceiptDetail(const ReceiptDetail &detail)
{
    m_detail = detail;
    Q_EMIT documentChanged();
}

QVariant PrintReceiptSheetController::detailValue() const
{
    return QVariant::fromValue(m_detail);
}

void PrintReceiptSheetController::setDetailValue(const QVariant &detail)
{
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
    setReceiptBranding(branding.canConvert<Branding>() ? branding.value<Branding>() : Branding::defaults());
}

void PrintReceiptSheetController::setHasTable(bool hasTable)
{
    if (m_hasTable == hasTable)
        return;
    m_hasTable = hasTable;
    Q_EMIT hasTableChanged();
}

QString PrintReceiptSheetController::paperText() const
{
    return m_branding.paperWidthMm == 58 ? QStringLiteral("58mm") : QStringLiteral("80mm");
}

QCoro::Task<QByteArray> PrintReceiptSheetController::receiptPdf() const
{
    return buildReceiptPdf(m_detail, m_officeName, m_branding);
}

QCoro::Task<QByteArray> PrintReceiptSheetController::kitchenPdf() const
{
    return buildKitchenTicketPdf(m_detail, m_branding);
}

void PrintReceiptSheetController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void PrintReceiptSheetController::open()
{
    ++m_showing;
    if (!m_shown) {
        m_shown = true;
        Q_EMIT shownChanged();
    }
    renderPreview();
}

void PrintReceiptSheetController::finish(PrintChoice choice)
{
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
    if (m_busy || !m_shown)
        return false;
    if (choice == PrintChoice::None) {
        finish(PrintChoice::None);
        return false;
    }
    setBusy(true);
    return true;
}

void PrintReceiptSheetController::choose(PrintChoice choice)
{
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
    const QPointer<PrintReceiptSheetController> self(this);
    const int showing = m_showing;
    // Intentionally copied: the sheet may be gone before the print dialogs close.
    const std::shared_ptr<PrintService> service = printService();
    const ReceiptDetail detail = m_detail;
    const QString officeName = m_officeName;
    const Branding branding = m_branding;
    bool done = false;
    try {
        if (!service)
            throw PlainError(QStringLiteral("Printing is not available."));
        // The layouts ignore the proposed page format: the documents keep the roll width.
        if (choice == PrintChoice::CustomerReceipt || choice == PrintChoice::Both) {
            auto job = service->print(receiptJobName, [detail, officeName, branding](QPageLayout) {
                return buildReceiptPdf(detail, officeName, branding);
            });
            co_await job;
        }
        if (choice == PrintChoice::KitchenTicket || choice == PrintChoice::Both) {
            auto job = service->print(kitchenJobName, [detail, branding](QPageLayout) {
                return buildKitchenTicketPdf(detail, branding);
            });
            co_await job;
        }
        done = true;
    } catch (...) {
        // The sheet stays open for another try or "No receipt"; nothing is shown.
    }
    if (!self)
        co_return;
    if (done && m_shown && m_showing == showing)
        finish(choice);
    // Cleared even when the sheet has gone, so a sheet shown again is not left disabled.
    setBusy(false);
}

QCoro::Task<> PrintReceiptSheetController::previewTask()
{
    auto rendering = renderPreview();
    co_await rendering;
}

QCoro::Task<> PrintReceiptSheetController::renderPreview()
{
    const QPointer<PrintReceiptSheetController> self(this);
    const int generation = ++m_previewGeneration;
    m_previewLoading = true;
    m_previewPages.clear();
    Q_EMIT previewChanged();
    auto rendering = pdf_page_renderer::previewOf(receiptPdf(), previewScale);
    const QStringList pages = co_await rendering;
    if (!self || generation != m_previewGeneration)
        co_return;
    m_previewPages = pages;
    m_previewLoading = false;
    Q_EMIT previewChanged();
}
