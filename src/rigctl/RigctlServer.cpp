// SPDX-License-Identifier: GPL-3.0-or-later
#include "RigctlServer.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace lumi::rigctl {

RigctlServer::RigctlServer(RigState &state)
    : m_state(state)
{
    m_thread.setObjectName(QStringLiteral("rigctld"));
}

RigctlServer::~RigctlServer()
{
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(this, [this] { stopHere(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

bool RigctlServer::start(const QHostAddress &address, quint16 port, QString *error)
{
    moveToThread(&m_thread);
    m_thread.start();
    bool ok = false;
    QMetaObject::invokeMethod(
        this, [&] { ok = listenHere(address, port, error); }, Qt::BlockingQueuedConnection);
    return ok;
}

int RigctlServer::clientCount() const
{
    return m_clients.load();
}

bool RigctlServer::listenHere(const QHostAddress &address, quint16 port, QString *error)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, port)) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &RigctlServer::onNewConnection);
    return true;
}

void RigctlServer::stopHere()
{
    // The sockets are the listener's children and go with it.
    for (QTcpSocket *s : m_sessions.keys())
        s->disconnect(this);
    m_sessions.clear();
    m_clients = 0;
    delete m_server;
    m_server = nullptr;
}

void RigctlServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_sessions.size() >= kMaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(4 * kLineCap);
        m_sessions.insert(socket, Session());
        m_clients = int(m_sessions.size());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sessions.remove(socket);
            m_clients = int(m_sessions.size());
            socket->deleteLater();
        });
    }
}

void RigctlServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    while (socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->read(4 * kLineCap);
        const Session::Step step = it->feed(bytes, m_state.answer());
        for (qint64 hz : step.sets)
            if (m_state.accept(hz))
                emit setAccepted();
        // Each reply batch in one write: clients read a reply with one recv.
        if (!step.replies.isEmpty())
            socket->write(step.replies);
        if (socket->bytesToWrite() > kMaxUnsent) {
            socket->abort();
            return;
        }
        if (step.close) {
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
    }
    socket->flush();
}

} // namespace lumi::rigctl
