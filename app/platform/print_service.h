#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPageLayout>
#include <QString>
#include <functional>

// The operating system's print dialog. A job has a name and a layout function that is handed the
// page format the dialog proposes (A4 unless the user picks another) and returns the PDF bytes to
// print. The job ends when the dialog closes; printed and cancelled are alike to the caller. A
// failing layout function fails the job's task.
class PrintService
{
public:
    using LayoutFunction = std::function<QCoro::Task<QByteArray>(QPageLayout format)>;

    // The name of a job that has no name of its own (reprints from the receipt history).
    static inline const QString defaultJobName = QStringLiteral("Document");

    virtual ~PrintService() = default;
    virtual QCoro::Task<> print(QString jobName, LayoutFunction layout) = 0;
};
