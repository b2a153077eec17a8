// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClientPlaces.h"
#include "RigState.h"
#include "RigctlProtocol.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QThread>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace lumi::rigctl {

// The rigctld protocol on TCP. Lives on a thread of its own, so that gets are
// answered while the UI thread waits in a pause; sets are accepted into
// RigState and announced by setAccepted(). Its thread ("rigctld") shares
// RigState (its mutex) and the beacon's onAir() (its mutex) with the UI thread.
class RigctlServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxClients = ClientLimits{}.places;
    // A client that reads none of its replies is dropped past this much.
    static constexpr qint64 kMaxUnsent = 64 * 1024;

    // A monotonic clock in milliseconds; tests give their own with short limits.
    using Clock = std::function<qint64()>;
    explicit RigctlServer(RigState &state, ClientLimits limits = {}, Clock clock = {});
    ~RigctlServer() override;

    // Starts the thread and listens there; false with a reason when the address cannot be used.
    bool start(const QHostAddress &address, quint16 port, QString *error,
               QAbstractSocket::SocketError *code = nullptr);
    quint16 port() const { return m_port; }
    int clientCount() const;

signals:
    void setAccepted();

private:
    struct Client
    {
        int id;
        Session session;
    };
    bool listenHere(const QHostAddress &address, quint16 port, QString *error, QAbstractSocket::SocketError *code);
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void forget(QTcpSocket *socket);
    void drop(QTcpSocket *socket);
    void dropStalled();
    void watchUnfinishedLines();
    QTcpSocket *socketOf(int id) const;
    void stopHere();

    RigState &m_state;
    ClientPlaces m_places;
    Clock m_clock;
    QElapsedTimer m_started;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QTimer *m_stallTimer = nullptr;
    QHash<QTcpSocket *, Client> m_clients;
    int m_nextId = 0;
    Mode m_mode; // one rig: every client sees the mode any of them set
    std::atomic<int> m_clientCount{0};
    quint16 m_port = 0;
};

} // namespace lumi::rigctl
