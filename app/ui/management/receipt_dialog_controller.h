#pragma once

#include "data/orders/receipt_detail.h"
#include "data/venue/branding.h"
#include "ui/context/app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ScreenTask;

// The rules of the receipt dialog of the history: the receipt of one id as the history holds it
// (loading, failed or loaded), its roll preview, and printing it through the print dialog.
class ReceiptDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(QString receiptId READ receiptId NOTIFY receiptChanged)
    // "loading", "error" or "loaded".
    Q_PROPERTY(QString state READ state NOTIFY receiptChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY receiptChanged)
    Q_PROPERTY(bool previewLoading READ isPreviewLoading NOTIFY previewChanged)
    // One image per page, as data URLs.
    Q_PROPERTY(QStringList previewPages READ previewPages NOTIFY previewChanged)
    Q_PROPERTY(bool printing READ isPrinting NOTIFY printingChanged)

public:
    static inline const QString fallbackVenue = QStringLiteral("Tiloma");

    explicit ReceiptDialogController(QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    QString receiptId() const { return m_id; }
    QString state() const;
    QString errorText() const;
    bool isPreviewLoading() const { return m_previewLoading; }
    QStringList previewPages() const { return m_previewPages; }
    bool isPrinting() const;
    // The venue printed when the branding names none: the signed-in office, or "Tiloma".
    QString venueName() const;
    // The branding a reprint carries: the venue's loaded one, or the built-in one while none has
    // loaded. A reprint without the venue's name, address and VAT number is no copy of the
    // receipt.
    static Branding reprintBranding(const AppContext *context);

    // Shows the receipt of this id: the one held, or fetched.
    Q_INVOKABLE void open(const QString &id);
    Q_INVOKABLE void close();
    // Hands the receipt to the print dialog; failures show nothing.
    Q_INVOKABLE void print();

    QCoro::Task<> printTask();
    QCoro::Task<> previewTask();

Q_SIGNALS:
    void appContextChanged();
    void receiptChanged();
    void previewChanged();
    void printingChanged();

private:
    AsyncValue<ReceiptDetail> *load() const { return m_load; }
    void follow(AsyncValue<ReceiptDetail> *load);
    void onLoadChanged();
    QCoro::Task<> renderPreview();

    QPointer<AppContext> m_context;
    QString m_id;
    QPointer<AsyncValue<ReceiptDetail>> m_load;
    ScreenTask *m_printing;
    int m_previewGeneration = 0;
    bool m_previewLoading = false;
    QStringList m_previewPages;
};
