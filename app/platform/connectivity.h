#pragma once

#include <QObject>
#include <QStringList>

// The network monitor as the sync service sees it: each change is a list of connection kinds
// ("wifi", "ethernet", "mobile", "bluetooth", "other", or "none" when there is no network).
class Connectivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Connectivity() override = default;

    // The kinds as last known; empty when the monitor cannot tell.
    virtual QStringList current() const = 0;

Q_SIGNALS:
    void changed(const QStringList &kinds);
};
