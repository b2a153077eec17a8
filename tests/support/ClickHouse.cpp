// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClickHouse.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <sys/prctl.h>
#include <csignal>

namespace lumi::test {

namespace {

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

ClickHouse::ClickHouse() = default;

ClickHouse::~ClickHouse()
{
    stop();
}

QString ClickHouse::program()
{
    for (const char *p : {"/usr/sbin/clickhouse-server", "/usr/bin/clickhouse-server"})
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return {};
}

QUrl ClickHouse::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

bool ClickHouse::start(QString *why)
{
    if (program().isEmpty()) {
        *why = QStringLiteral("clickhouse-server is missing (Debian package clickhouse-server)");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // A port another program takes between the probe and the start: try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        const QString root = m_dir.path();
        const QByteArray config = "<?xml version=\"1.0\"?>\n<yandex>\n"
                                  "  <logger><level>warning</level><log>" + (root + "/server.log").toUtf8()
                                  + "</log><errorlog>" + (root + "/server.err").toUtf8() + "</errorlog></logger>\n"
                                  "  <http_port>" + QByteArray::number(m_port) + "</http_port>\n"
                                  "  <listen_host>127.0.0.1</listen_host>\n"
                                  "  <path>" + (root + "/data/").toUtf8() + "</path>\n"
                                  "  <tmp_path>" + (root + "/tmp/").toUtf8() + "</tmp_path>\n"
                                  "  <timezone>UTC</timezone>\n"
                                  "  <mark_cache_size>5368709</mark_cache_size>\n"
                                  "  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>"
                                  "<profile>default</profile><quota>default</quota></default></users>\n"
                                  "  <profiles><default><allow_experimental_low_cardinality_type>1"
                                  "</allow_experimental_low_cardinality_type></default></profiles>\n"
                                  "  <quotas><default></default></quotas>\n"
                                  "</yandex>\n";
        QFile file(root + QStringLiteral("/config.xml"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) != config.size()) {
            *why = QStringLiteral("cannot write %1").arg(file.fileName());
            return false;
        }
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(root + QStringLiteral("/server.out"));
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(program(), {QStringLiteral("--config-file=") + file.fileName()});
        if (!m_process.waitForStarted(10000)) {
            *why = m_process.errorString();
            return false;
        }
        // About 4 s on a busy machine; far more is no start.
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            int status = 0;
            if (run("SELECT 1", &status).trimmed() == "1" && status == 200)
                return true;
            QThread::msleep(100);
        }
        stop();
    }
    QFile err(m_dir.filePath(QStringLiteral("server.err")));
    *why = QStringLiteral("ClickHouse did not answer on port %1: %2")
               .arg(m_port)
               .arg(err.open(QIODevice::ReadOnly) ? QString::fromUtf8(err.readAll().right(400)) : QString());
    return false;
}

void ClickHouse::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QByteArray ClickHouse::run(const QByteArray &sql, int *status)
{
    QNetworkAccessManager net;
    QNetworkRequest request(url());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    request.setTransferTimeout(30000);
    QNetworkReply *reply = net.post(request, sql);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

bool ClickHouse::makeTable()
{
    // The public server's columns and types.
    int status = 0;
    run("CREATE DATABASE IF NOT EXISTS wspr", &status);
    run("DROP TABLE IF EXISTS wspr.rx", &status);
    run("CREATE TABLE wspr.rx (id UInt64, time DateTime, band Int16, rx_sign LowCardinality(String), "
        "rx_lat Float32, rx_lon Float32, rx_loc LowCardinality(String), tx_sign LowCardinality(String), "
        "tx_lat Float32, tx_lon Float32, tx_loc LowCardinality(String), distance UInt16, azimuth UInt16, "
        "rx_azimuth UInt16, frequency UInt64, power Int8, snr Int8, drift Int8, version LowCardinality(String), "
        "code Int8) ENGINE = MergeTree PARTITION BY toYYYYMM(time) ORDER BY (band, time)",
        &status);
    return status == 200;
}

bool ClickHouse::insert(const QList<Spot> &spots)
{
    QByteArray rows = "INSERT INTO wspr.rx FORMAT TabSeparated\n";
    qint64 id = 1;
    for (const Spot &s : spots) {
        const QList<QByteArray> f = {QByteArray::number(id++),
                                     s.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1(),
                                     QByteArray::number(s.bandMhz), s.rxSign.toUtf8(), QByteArray::number(s.rxLat),
                                     QByteArray::number(s.rxLon), s.rxLoc.toUtf8(), s.txSign.toUtf8(), "40.5", "-75",
                                     s.txLoc.toUtf8(), QByteArray::number(s.distanceKm), QByteArray::number(s.azimuth),
                                     "0", QByteArray::number(s.frequencyHz), QByteArray::number(s.power),
                                     QByteArray::number(s.snr), QByteArray::number(s.drift), "2.6.1", "0"};
        rows += f.join('\t') + '\n';
    }
    int status = 0;
    run(rows, &status);
    return status == 200;
}

Spot spotOf(const QString &rx, int band, const QDateTime &time, int km, int snr, qint64 hz, const QString &tx)
{
    Spot s;
    s.time = time;
    s.bandMhz = band;
    s.rxSign = rx;
    s.rxLoc = QStringLiteral("JO22");
    s.rxLat = 52.5;
    s.rxLon = 5;
    s.txSign = tx;
    s.txLoc = QStringLiteral("FN20");
    s.distanceKm = km;
    s.azimuth = 45;
    s.frequencyHz = hz;
    s.power = 23;
    s.snr = snr;
    return s;
}

} // namespace lumi::test
