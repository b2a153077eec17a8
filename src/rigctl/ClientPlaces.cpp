// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientPlaces.h"

#include <algorithm>

namespace lumi::rigctl {

ClientPlaces::Admission ClientPlaces::admit(int id, qint64 now)
{
    Admission a;
    if (int(m_clients.size()) >= m_limits.places) {
        const auto quietest = std::min_element(m_clients.begin(), m_clients.end(),
                                               [](const Client &x, const Client &y) { return x.heardAt < y.heardAt; });
        if (quietest == m_clients.end() || now - quietest->heardAt < m_limits.silentMs)
            return a;
        a.evicted = quietest->id;
        m_clients.erase(quietest);
    }
    m_clients.push_back({id, now, std::nullopt});
    a.admitted = true;
    return a;
}

void ClientPlaces::heard(int id, qint64 now, bool lineEnded, bool unfinished)
{
    for (Client &c : m_clients) {
        if (c.id != id)
            continue;
        c.heardAt = now;
        if (lineEnded || !unfinished)
            c.lineSince.reset();
        if (unfinished && !c.lineSince)
            c.lineSince = now;
        return;
    }
}

void ClientPlaces::remove(int id)
{
    std::erase_if(m_clients, [id](const Client &c) { return c.id == id; });
}

QList<int> ClientPlaces::stalled(qint64 now) const
{
    QList<int> out;
    for (const Client &c : m_clients)
        if (c.lineSince && now - *c.lineSince >= m_limits.unfinishedLineMs)
            out << c.id;
    return out;
}

std::optional<qint64> ClientPlaces::nextDeadline() const
{
    std::optional<qint64> first;
    for (const Client &c : m_clients)
        if (c.lineSince && (!first || *c.lineSince + m_limits.unfinishedLineMs < *first))
            first = *c.lineSince + m_limits.unfinishedLineMs;
    return first;
}

} // namespace lumi::rigctl
