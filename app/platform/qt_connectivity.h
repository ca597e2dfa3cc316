#pragma once

#include "platform/connectivity.h"

// Connectivity from QNetworkInformation. Loads whichever backend the machine has; without one it
// never reports a change, and the till still runs.
class QtConnectivity : public Connectivity
{
    Q_OBJECT

public:
    explicit QtConnectivity(QObject *parent = nullptr);

    QStringList current() const override;
    // Whether a backend could be loaded.
    bool hasBackend() const { return m_hasBackend; }

private:
    void report();

    bool m_hasBackend = false;
};
