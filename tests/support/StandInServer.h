// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace lumi::test {

// A stand-in for a server on a free loopback port: the n-th request gets the
// n-th whole HTTP answer (the last one again after the list ends), and the
// query of every request is kept, decoded.
class StandInServer : public QTcpServer
{
public:
    explicit StandInServer(QByteArrayList answers)
        : m_answers(std::move(answers))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_pending[s] += s->readAll();
                    const QByteArray &in = m_pending[s];
                    if (!in.contains("\r\n\r\n"))
                        return;
                    const QByteArray target = in.left(in.indexOf("\r\n")).split(' ').value(1);
                    queries << QUrlQuery(QUrl::fromEncoded(target).query())
                                   .queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
                    m_pending.remove(s);
                    s->write(m_answers.value(std::min<qsizetype>(queries.size(), m_answers.size()) - 1));
                    s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }

    // A whole answer: the status line, the headers given, the body.
    static QByteArray answer(const QByteArray &status, const QByteArray &body, const QByteArray &headers = {})
    {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Type: application/json; charset=UTF-8\r\n"
               + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    QStringList queries;

private:
    QByteArrayList m_answers;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace lumi::test
