#pragma once

#include "platform/print_service.h"

#include <QList>

// Records every print job. By default it lays the job out at A4, as the dialog proposes before
// the user picks; when cancelling it closes the "dialog" without calling the layout function.
class RecordingPrintService : public PrintService
{
public:
    struct Job
    {
        QString name;
        QPageLayout format;
        QByteArray pdf; // empty for a cancelled job
        bool cancelled = false;
    };

    QCoro::Task<> print(QString jobName, LayoutFunction layout) override;

    void setCancelling(bool cancelling) { m_cancelling = cancelling; }
    QList<Job> jobs() const { return m_jobs; }
    void clear() { m_jobs.clear(); }

private:
    QList<Job> m_jobs;
    bool m_cancelling = false;
};
