// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

#include <optional>
#include <vector>

namespace lumi::rigctl {

struct ClientLimits
{
    int places = 8;
    // A line begun and not ended for this long drops its client (a real
    // client writes a line at once).
    qint64 unfinishedLineMs = 5000;
    // When every place is taken, a newcomer takes the place of the client
    // silent longest, once that one has been silent this long; pollers ask
    // every second or so and keep theirs.
    qint64 silentMs = 30000;
};

// Which network clients keep their place, so that stalled ones cannot lock
// the station's programs out. Pure: every time is a monotonic clock's
// milliseconds, given by the caller.
class ClientPlaces
{
public:
    using Limits = ClientLimits;

    explicit ClientPlaces(Limits limits = {}) : m_limits(limits) {}

    struct Admission
    {
        bool admitted = false;
        std::optional<int> evicted; // the client whose place it took, to be dropped
    };
    Admission admit(int id, qint64 now);

    // Bytes came from a client: whether they ended a line, and whether a line
    // is left unfinished after them.
    void heard(int id, qint64 now, bool lineEnded, bool unfinished);
    void remove(int id);

    // Clients whose unfinished line has waited its bound at `now`.
    QList<int> stalled(qint64 now) const;
    // When the oldest unfinished line reaches its bound.
    std::optional<qint64> nextDeadline() const;
    int size() const { return int(m_clients.size()); }
    const Limits &limits() const { return m_limits; }

private:
    struct Client
    {
        int id;
        qint64 heardAt;
        std::optional<qint64> lineSince;
    };
    Limits m_limits;
    std::vector<Client> m_clients;
};

} // namespace lumi::rigctl
