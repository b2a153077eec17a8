// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RigState.h"
#include "RigctlProtocol.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QThread>

class QTcpServer;
class QTcpSocket;

namespace lumi::rigctl {

// The rigctld protocol on TCP. Lives on a thread of its own, so that gets are
// answered while the UI thread waits in a pause; sets are accepted into
// RigState and announced by setAccepted().
class RigctlServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxClients = 8;
    // A client that reads none of its replies is dropped past this much.
    static constexpr qint64 kMaxUnsent = 64 * 1024;

    explicit RigctlServer(RigState &state);
    ~RigctlServer() override;

    // Starts the thread and listens there; false with a reason when the address cannot be used.
    bool start(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_port; }
    int clientCount() const;

signals:
    void setAccepted();

private:
    bool listenHere(const QHostAddress &address, quint16 port, QString *error);
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void stopHere();

    RigState &m_state;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Session> m_sessions;
    std::atomic<int> m_clients{0};
    quint16 m_port = 0;
};

} // namespace lumi::rigctl
