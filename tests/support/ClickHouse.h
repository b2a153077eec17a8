// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "spots/SpotTypes.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace lumi::test {

// Debian's ClickHouse server as this user, on a free loopback port, with a
// private configuration and data folder, holding the WSPR database's table
// wspr.rx with the public server's columns. Ended with the fixture.
class ClickHouse
{
public:
    ClickHouse();
    ~ClickHouse();

    static QString program(); // empty when the package is missing

    // Starts it and waits until it answers; why not otherwise.
    bool start(QString *why);
    void stop();
    bool running() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    QUrl url() const;

    // One statement over HTTP POST; the body of the answer, its status in *status.
    QByteArray run(const QByteArray &sql, int *status = nullptr);
    // wspr.rx, made anew (empty).
    bool makeTable();
    bool insert(const QList<Spot> &spots);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// A spot for the table: a receiver in JO22 of a transmitter in FN20.
Spot spotOf(const QString &rx, int band, const QDateTime &time, int km, int snr, qint64 hz,
            const QString &tx = QStringLiteral("N0CALL"));

} // namespace lumi::test
