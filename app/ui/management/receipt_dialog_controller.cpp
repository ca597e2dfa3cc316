/*
 * Follows one receipt's load in the receipt history and turns it into the dialog's state, error
 * text and a page preview, and prints it on request. open and close point the controller at a
 * load, or at none, through follow, which rewires the change signal and runs onLoadChanged at
 * once. Each change announces the receipt again and starts a fresh preview render. Renders are
 * numbered by a generation counter, so only the newest one's pages are kept. Printing runs in a
 * ScreenTask whose busy state drives the printing property, and it uses copies of the receipt,
 * venue and branding taken when print is pressed.
 */
#include "ui/management/receipt_dialog_controller.h"

#include "core/errors.h"
#include "platform/print_service.h"
#include "printing/pdf_page_renderer.h"
#include "printing/receipt_document.h"
#include "ui/common/screen_task.h"
#include "data/venue/branding_repository.h"
#include "ui/context/receipt_history.h"
#include "ui/context/session_scope.h"

namespace {

// The layout ignores the proposed page format: the receipt keeps its roll width.
QCoro::Task<> printReceipt(std::shared_ptr<PrintService> printer, ReceiptDetail receipt, QString venue,
                          Branding branding)
{
    // A missing print service ends the task with a PlainError instead of being dereferenced.
    if (!printer)
        throw PlainError(QStringLiteral("Printing is not available."));
    // The lambda captures receipt, venue and branding by value, so the PDF can be built whenever
    // the print service calls it.
    auto job = printer->print(PrintService::defaultJobName, [receipt, venue, branding](const QPageLayout &) {
        return buildReceiptPdf(receipt, venue, branding);
    });
    co_await job;
}

} // namespace

ReceiptDialogController::ReceiptDialogController(QObject *parent)
    : QObject(parent), m_printing(new ScreenTask(this))
{
    connect(m_printing, &ScreenTask::busyChanged, this, &ReceiptDialogController::printingChanged);
}

void ReceiptDialogController::setAppContext(AppContext *context)
{
    // Setting the same context again returns early, so nothing is reconnected or emitted.
    if (m_context == context)
        return;
    // Only the old history's connections to this object are cut, so the previous session can no
    // longer reopen receipts here.
    if (m_context)
        disconnect(m_context->receiptHistory(), nullptr, this, nullptr);
    m_context = context;
    if (context) {
        // The session changed while the dialog was open: the receipt is asked of the new one.
        connect(context->receiptHistory(), &ReceiptHistory::detailsDropped, this, [this] {
            // With no id, as after close, a drop is ignored; otherwise the same id is asked of the
            // history again.
            if (!m_id.isEmpty())
                open(m_id);
        });
    }
    Q_EMIT appContextChanged();
}

QString ReceiptDialogController::state() const
{
    // With no load, as when closed or without a context, the dialog reads as loading rather than
    // as an error.
    if (!m_load || m_load->isLoading())
        return QStringLiteral("loading");
    if (m_load->status() == AsyncLoad::Status::Error)
        return QStringLiteral("error");
    return QStringLiteral("loaded");
}

QString ReceiptDialogController::errorText() const
{
    if (!m_load || m_load->status() != AsyncLoad::Status::Error)
        return {};
    return failureText(m_load->error());
}

bool ReceiptDialogController::isPrinting() const
{
    return m_printing->busy();
}

QString ReceiptDialogController::venueName() const
{
    const QString office = m_context ? m_context->office() : QString();
    // An empty office name, and no context at all, both fall back to fallbackVenue.
    return office.isEmpty() ? fallbackVenue : office;
}

Branding ReceiptDialogController::reprintBranding(const AppContext *context)
{
    const SessionScope *scope = context ? context->scope() : nullptr;
    // No context, no scope or nothing cached each end on Branding::defaults().
    const std::optional<Branding> loaded = scope ? scope->brandingRepository()->cached() : std::nullopt;
    return loaded.value_or(Branding::defaults());
}

void ReceiptDialogController::open(const QString &id)
{
    m_id = id;
    // Without a context, or with an empty id, nothing is followed, which state() reports as
    // loading.
    follow(m_context && !id.isEmpty() ? m_context->receiptHistory()->detail(id) : nullptr);
}

void ReceiptDialogController::close()
{
    m_id.clear();
    follow(nullptr);
}

void ReceiptDialogController::follow(AsyncValue<ReceiptDetail> *load)
{
    // Dropping the old load's connections first keeps a previous receipt's late changes from
    // redrawing this one.
    if (m_load)
        disconnect(m_load, nullptr, this, nullptr);
    m_load = load;
    if (load)
        connect(load, &AsyncLoad::changed, this, &ReceiptDialogController::onLoadChanged);
    // Called straight away, so the properties and the preview match the new load even if it
    // already holds data and never signals.
    onLoadChanged();
}

void ReceiptDialogController::onLoadChanged()
{
    Q_EMIT receiptChanged();
    renderPreview();
}

QCoro::Task<> ReceiptDialogController::previewTask()
{
    auto rendering = renderPreview();
    co_await rendering;
}

QCoro::Task<> ReceiptDialogController::renderPreview()
{
    const QPointer<ReceiptDialogController> self(this);
    // Each call takes a new generation: a render started as 3 that finishes after a change has
    // started 4 drops its pages.
    const int generation = ++m_previewGeneration;
    const bool loaded = m_load && m_load->status() == AsyncLoad::Status::Data && m_load->value();
    m_previewLoading = loaded;
    // Old pages go at once, so one receipt's preview never shows under another; previewLoading is
    // set only when there is data to render.
    m_previewPages.clear();
    Q_EMIT previewChanged();
    if (!loaded)
        co_return;
    auto rendering =
        pdf_page_renderer::previewOf(buildReceiptPdf(*m_load->value(), venueName(), reprintBranding(m_context)));
    const QStringList pages = co_await rendering;
    // self catches the controller being destroyed during the await.
    if (!self || generation != m_previewGeneration)
        co_return;
    m_previewPages = pages;
    m_previewLoading = false;
    Q_EMIT previewChanged();
}

void ReceiptDialogController::print()
{
    printTask();
}

QCoro::Task<> ReceiptDialogController::printTask()
{
    // Only a loaded receipt with a context is printed; otherwise the call does nothing.
    if (!m_context || !m_load || !m_load->value() || m_load->status() != AsyncLoad::Status::Data)
        co_return;
    // Copied before the await, so later changes to the load or the context leave the job in flight
    // as it was.
    const ReceiptDetail receipt = *m_load->value();
    const std::shared_ptr<PrintService> printer = m_context->printService();
    const QString venue = venueName();
    const Branding branding = reprintBranding(m_context);
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto printing = m_printing->run(
        [printer, receipt, venue, branding] { return printReceipt(printer, receipt, venue, branding); });
    co_await printing;
}
