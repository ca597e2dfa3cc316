#pragma once

#include "data/venue/branding.h"
#include "data/orders/receipt_detail.h"
#include "printing/pdf_page_renderer.h"
#include "ui/context/app_context.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class PrintService;
class ScreenTask;

// The rules of the sheet offered once a sale is paid: the receipt preview, the paper chip and the
// print runs of the customer receipt, the kitchen ticket or both. It ends each showing exactly
// once with finished(choice); a dismissal ends it with None.
class PrintReceiptSheetController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the print service comes from when none is given directly.
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // A ReceiptDetail held in a QVariant (QML only passes it on).
    Q_PROPERTY(QVariant detail READ detailValue WRITE setDetailValue NOTIFY documentChanged)
    // The venue name printed when the branding names none.
    Q_PROPERTY(QString officeName READ officeName WRITE setOfficeName NOTIFY documentChanged)
    // A Branding held in a QVariant.
    Q_PROPERTY(QVariant branding READ brandingValue WRITE setBrandingValue NOTIFY documentChanged)
    Q_PROPERTY(bool hasTable READ hasTable WRITE setHasTable NOTIFY hasTableChanged)
    // A sale on a table with something for the kitchen: the kitchen ticket (and both) is offered.
    Q_PROPERTY(bool kitchenTicketOffered READ isKitchenTicketOffered NOTIFY hasTableChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    // "58mm" or "80mm".
    Q_PROPERTY(QString paperText READ paperText NOTIFY documentChanged)
    // The change to hand back for the sale, shown large until the sheet is gone.
    Q_PROPERTY(bool hasChange READ hasChange NOTIFY documentChanged)
    // That change in pence, as the payment screen worked it out (the closing tender's only);
    // null: what the receipt's payments came to beyond its total.
    Q_PROPERTY(QVariant changeDue READ changeDueValue WRITE setChangeDueValue NOTIFY documentChanged)
    Q_PROPERTY(QString changeText READ changeText NOTIFY documentChanged)
    Q_PROPERTY(bool previewLoading READ isPreviewLoading NOTIFY previewChanged)
    // One image per page of the receipt, as data URLs; empty while loading or after a failure.
    Q_PROPERTY(QStringList previewPages READ previewPages NOTIFY previewChanged)

public:
    enum class PrintChoice { CustomerReceipt, KitchenTicket, Both, None };
    Q_ENUM(PrintChoice)

    static inline const QString receiptJobName = QStringLiteral("Receipt");
    static inline const QString kitchenJobName = QStringLiteral("Kitchen ticket");
    static constexpr double previewScale = pdf_page_renderer::kPreviewScale;

    explicit PrintReceiptSheetController(QObject *parent = nullptr);
    // Without an application context.
    explicit PrintReceiptSheetController(std::shared_ptr<PrintService> printService, QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    void setPrintService(std::shared_ptr<PrintService> printService);

    const ReceiptDetail &receiptDetail() const { return m_detail; }
    void setReceiptDetail(const ReceiptDetail &detail);
    QVariant detailValue() const;
    void setDetailValue(const QVariant &detail);
    QString officeName() const { return m_officeName; }
    void setOfficeName(const QString &officeName);
    const Branding &receiptBranding() const { return m_branding; }
    void setReceiptBranding(const Branding &branding);
    QVariant brandingValue() const;
    void setBrandingValue(const QVariant &branding);
    bool hasTable() const { return m_hasTable; }
    void setHasTable(bool hasTable);
    bool isKitchenTicketOffered() const;

    bool isBusy() const;
    bool isShown() const { return m_shown; }
    QString paperText() const;
    // The change to hand back now; 0 when there is none.
    qint64 changeMinor() const;
    void setChangeDue(std::optional<qint64> changeMinor);
    QVariant changeDueValue() const;
    void setChangeDueValue(const QVariant &changeMinor);
    bool hasChange() const { return changeMinor() > 0; }
    QString changeText() const;
    bool isPreviewLoading() const;
    QStringList previewPages() const { return m_previewPages; }

    // The documents of the present detail and branding.
    QCoro::Task<QByteArray> receiptPdf() const;
    QCoro::Task<QByteArray> kitchenPdf() const;

    // The sheet is shown: a new showing starts and the preview is rendered again.
    Q_INVOKABLE void open();
    // A button of the sheet. Ignored while busy or while the sheet is not shown, and the kitchen
    // ticket and both while no kitchen ticket is offered.
    Q_INVOKABLE void choose(PrintReceiptSheetController::PrintChoice choice);
    // The user closed the sheet (drag, tap outside, back): it ends with None. A print run under
    // way still finishes but closes nothing more.
    Q_INVOKABLE void dismiss();

    // The same as tasks that end when they have (for tests and C++ callers).
    QCoro::Task<> chooseTask(PrintChoice choice);
    QCoro::Task<> previewTask();

Q_SIGNALS:
    void appContextChanged();
    void documentChanged();
    void hasTableChanged();
    void busyChanged();
    void shownChanged();
    void previewChanged();
    void finished(PrintReceiptSheetController::PrintChoice choice);

private:
    std::shared_ptr<PrintService> printService() const;
    bool begin(PrintChoice choice);
    void finish(PrintChoice choice);
    QCoro::Task<> run(PrintChoice choice);
    QCoro::Task<> renderPreview();

    QPointer<AppContext> m_context;
    std::shared_ptr<PrintService> m_printService;
    ReceiptDetail m_detail;
    QString m_officeName;
    Branding m_branding = Branding::defaults();
    bool m_hasTable = false;
    std::optional<qint64> m_changeDue;
    // The print runs. A run under way is not abandoned by a dismissal: it still finishes and
    // keeps the sheet busy until it has, but closes nothing more.
    ScreenTask *m_printing;
    // Each preview abandons the one before, so only the newest document is shown.
    ScreenTask *m_preview;
    bool m_shown = false;
    // Raised with every showing, so a run of an earlier showing never closes a later one.
    int m_showing = 0;
    QStringList m_previewPages;
};
