#pragma once

#include "platform/print_service.h"

#include <QPointer>
#include <QWidget>

class QPrinter;

// Prints through QPrintDialog: the document's pages are rendered with QtPdf onto the chosen
// printer, each at the document's own page size. Needs a QApplication.
class DialogPrintService : public PrintService
{
public:
    explicit DialogPrintService(QWidget *dialogParent = nullptr);
    QCoro::Task<> print(QString jobName, LayoutFunction layout) override;

private:
    QPointer<QWidget> m_parent;
};

// Renders every page of the PDF onto the printer at the page's own size, margins zero, at most
// 300 dots per inch. Throws PlainError when the bytes are not a readable PDF or the printer
// cannot be painted on.
void printPdfPages(const QByteArray &pdf, QPrinter &printer);
