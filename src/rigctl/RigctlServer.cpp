// SPDX-License-Identifier: GPL-3.0-or-later
#include "RigctlServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace lumi::rigctl {

RigctlServer::RigctlServer(RigState &state, ClientLimits limits, Clock clock)
    : m_state(state)
    , m_places(limits)
    , m_clock(std::move(clock))
{
    m_thread.setObjectName(QStringLiteral("rigctld"));
    m_started.start();
    if (!m_clock)
        m_clock = [this] { return m_started.elapsed(); };
}

RigctlServer::~RigctlServer()
{
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(this, [this] { stopHere(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

bool RigctlServer::start(const QHostAddress &address, quint16 port, QString *error,
                         QAbstractSocket::SocketError *code)
{
    moveToThread(&m_thread);
    m_thread.start();
    bool ok = false;
    QMetaObject::invokeMethod(
        this, [&] { ok = listenHere(address, port, error, code); }, Qt::BlockingQueuedConnection);
    return ok;
}

int RigctlServer::clientCount() const
{
    return m_clientCount.load();
}

bool RigctlServer::listenHere(const QHostAddress &address, quint16 port, QString *error,
                              QAbstractSocket::SocketError *code)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, port)) {
        if (error)
            *error = m_server->errorString();
        if (code)
            *code = m_server->serverError();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &RigctlServer::onNewConnection);
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        dropStalled();
        watchUnfinishedLines();
    });
    return true;
}

void RigctlServer::stopHere()
{
    // The sockets are the listener's children and go with it.
    for (QTcpSocket *s : m_clients.keys())
        s->disconnect(this);
    m_clients.clear();
    m_clientCount = 0;
    delete m_stallTimer;
    m_stallTimer = nullptr;
    delete m_server;
    m_server = nullptr;
}

QTcpSocket *RigctlServer::socketOf(int id) const
{
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        if (it->id == id)
            return it.key();
    return nullptr;
}

void RigctlServer::forget(QTcpSocket *socket)
{
    const auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    m_places.remove(it->id);
    m_clients.erase(it);
    m_clientCount = int(m_clients.size());
}

void RigctlServer::drop(QTcpSocket *socket)
{
    forget(socket);
    socket->abort();
}

void RigctlServer::dropStalled()
{
    for (int id : m_places.stalled(m_clock()))
        if (QTcpSocket *s = socketOf(id))
            drop(s);
}

void RigctlServer::watchUnfinishedLines()
{
    const std::optional<qint64> due = m_places.nextDeadline();
    if (!due) {
        m_stallTimer->stop();
        return;
    }
    m_stallTimer->start(int(std::clamp<qint64>(*due - m_clock(), 0, m_places.limits().unfinishedLineMs)));
}

void RigctlServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        dropStalled();
        const int id = m_nextId++;
        const ClientPlaces::Admission admission = m_places.admit(id, m_clock());
        if (admission.evicted)
            if (QTcpSocket *quiet = socketOf(*admission.evicted))
                drop(quiet);
        if (!admission.admitted) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(4 * kLineCap);
        m_clients.insert(socket, Client{id, Session()});
        m_clientCount = int(m_clients.size());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            forget(socket);
            socket->deleteLater();
        });
    }
    watchUnfinishedLines();
}

void RigctlServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    const int id = it->id;
    bool lineEnded = false;
    while (socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->read(4 * kLineCap);
        const AirTime air = m_state.air();
        const Session::Step step = it->session.feed(bytes, m_state.answer(air), m_mode, air);
        lineEnded = lineEnded || step.lineEnded;
        for (qint64 hz : step.sets)
            if (m_state.accept(hz))
                emit setAccepted();
        if (step.mode)
            m_mode = *step.mode;
        // Each reply batch in one write: clients read a reply with one recv.
        if (!step.replies.isEmpty())
            socket->write(step.replies);
        if (socket->bytesToWrite() > kMaxUnsent) {
            drop(socket);
            watchUnfinishedLines();
            return;
        }
        if (step.close) {
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
    }
    m_places.heard(id, m_clock(), lineEnded, it->session.pending() > 0);
    watchUnfinishedLines();
    socket->flush();
}

} // namespace lumi::rigctl
