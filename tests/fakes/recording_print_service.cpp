#include "fakes/recording_print_service.h"

#include <QPageSize>

QCoro::Task<> RecordingPrintService::print(QString jobName, LayoutFunction layout)
{
    Job job;
    job.name = jobName;
    job.format = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    if (m_cancelling) {
        job.cancelled = true;
        m_jobs.append(job);
        co_return;
    }
    // Recorded before the layout runs, so a failing layout still shows as a job.
    m_jobs.append(job);
    const qsizetype index = m_jobs.size() - 1;
    const QByteArray pdf = co_await layout(job.format);
    if (index < m_jobs.size())
        m_jobs[index].pdf = pdf;
}
