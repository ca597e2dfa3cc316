#pragma once

#include "platform/connectivity.h"

#include <QStringList>
#include <utility>

// A network monitor a test unplugs and plugs back in: set() reports the new kinds.
class SwitchedConnectivity : public Connectivity
{
public:
    explicit SwitchedConnectivity(QStringList kinds = {}) : m_kinds(std::move(kinds)) {}

    QStringList current() const override { return m_kinds; }
    void set(const QStringList &kinds)
    {
        m_kinds = kinds;
        Q_EMIT changed(kinds);
    }

private:
    QStringList m_kinds;
};
