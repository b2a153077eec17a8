// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeaconLog.h"

#include "AppendFile.h"
#include "BeaconSchedule.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace lumi {

// Keeps the CSV log of beacon starts: it turns each start into a row, appends rows from a
// background thread and reads recent ones back. BeaconLog::append() formats the row on the
// caller's thread and queues it; run() takes rows off in order, hands each to appendRecord() with
// the header, and emits both signals from its own thread. m_mutex guards the queue, m_busy and
// m_stop, and is released while a row goes to disk. Reading is separate: readBeaconLog() takes the
// file's tail, and parseBeaconLog() passes over rows that do not fit the seven columns.
QString beaconLogPath()
{
#ifdef Q_OS_WIN
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#else
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    folder += QStringLiteral("/lumivarde");
#endif
    return folder + QStringLiteral("/beacon-log.csv");
}

QByteArray csvRow(const QStringList &fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QByteArray f = fields[i].toUtf8();
        // A field is quoted only when it holds a separator, a quote or a line break; inner quotes
        // are doubled, so a"b becomes "a""b", which nextRecord() undoes.
        if (f.contains(',') || f.contains('"') || f.contains('\r') || f.contains('\n')) {
            QByteArray quoted = f;
            quoted.replace('"', "\"\"");
            out += '"' + quoted + '"';
        } else {
            out += f;
        }
    }
    return out + "\r\n";
}

QByteArray beaconLogHeader()
{
    return csvRow({QStringLiteral("utc"), QStringLiteral("dial_hz"), QStringLiteral("sent_hz"),
                   QStringLiteral("calibration_ppm"), QStringLiteral("band"), QStringLiteral("power"),
                   QStringLiteral("device")});
}

QByteArray beaconLogRow(const BeaconStart &s)
{
    // Calibration counts in 0.1 ppm: one decimal, "-1.2".
    const int c = s.calibration;
    // The sign is written apart from the digits because -5 / 10 is 0 and would lose it: -5 gives
    // "-0.5", -12 gives "-1.2".
    const QString ppm = QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(qAbs(c) / 10).arg(qAbs(c) % 10);
    // A negative sentHz and band 0 become empty fields, which parseBeaconLog() reads back as -1
    // and 0.
    return csvRow({s.utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")), QString::number(s.dialHz),
                   s.sentHz < 0 ? QString() : QString::number(s.sentHz), ppm,
                   s.band ? bandName(s.band) : QString(), s.power, s.device});
}

namespace {

// One CSV record from `pos` (RFC 4180, quotes may hold commas and line
// breaks); false at the end.
bool nextRecord(const QByteArray &in, qsizetype &pos, QStringList *fields)
{
    fields->clear();
    // After the last line break nothing is left, so a file ending in one yields no extra empty
    // record.
    if (pos >= in.size())
        return false;
    QByteArray field;
    bool quoted = false;
    while (pos < in.size()) {
        const char c = in[pos++];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a doubled quote is one literal quote; a single one closes the
                // quoted part.
                if (pos < in.size() && in[pos] == '"') {
                    field += '"';
                    ++pos;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            *fields << QString::fromUtf8(field);
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += c;
        }
    }
    *fields << QString::fromUtf8(field);
    return true;
}

bool wholeField(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

} // namespace

QList<BeaconStart> parseBeaconLog(const QByteArray &content)
{
    QList<BeaconStart> out;
    qsizetype pos = 0;
    QStringList f;
    while (nextRecord(content, pos, &f)) {
        // A blank line comes back as one empty field and is dropped here.
        if (f.size() != 7)
            continue;
        BeaconStart s;
        s.utc = QDateTime::fromString(f[0], Qt::ISODateWithMs);
        qint64 dial = 0, sent = -1;
        // The header has seven fields too, but "utc" is no date, so it is skipped here without a
        // special case.
        if (!s.utc.isValid() || !wholeField(f[1], &dial) || (!f[2].isEmpty() && !wholeField(f[2], &sent)))
            continue;
        s.utc = s.utc.toUTC();
        s.dialHz = dial;
        s.sentHz = f[2].isEmpty() ? -1 : sent;
        // "-1.2" ppm in 0.1 ppm.
        bool ok = false;
        const double ppm = f[3].toDouble(&ok);
        if (!ok)
            continue;
        // int() cuts toward zero, so half a unit is added away from zero first: -1.2 becomes
        // -12.5, then -12.
        s.calibration = int(ppm < 0 ? ppm * 10 - 0.5 : ppm * 10 + 0.5);
        if (!f[4].isEmpty()) {
            if (!f[4].endsWith(QLatin1String(" m")))
                continue;
            s.band = f[4].chopped(2).toInt();
        }
        s.power = f[5];
        s.device = f[6];
        out << s;
    }
    return out;
}

QList<BeaconStart> readBeaconLog(const QString &path, const QDateTime &since, qint64 tailBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file no longer than tailBytes is read from 0 and keeps its first line; with the default 1
    // MiB, a 3 MiB file is read from 2 MiB on.
    const qint64 from = std::max<qint64>(0, file.size() - tailBytes);
    if (!file.seek(from))
        return {};
    QByteArray content = file.read(tailBytes);
    // A tail begins inside a row: from the next line on.
    if (from > 0)
        content.remove(0, content.indexOf('\n') + 1);
    QList<BeaconStart> starts = parseBeaconLog(content);
    starts.removeIf([&since](const BeaconStart &s) { return s.utc < since; });
    return starts;
}

BeaconLog::BeaconLog(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
{
}

BeaconLog::~BeaconLog()
{
    if (!m_thread)
        return;
    {
        // Set under the mutex, so run() cannot miss the wake between testing m_stop and going to
        // sleep.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // Waits without holding m_mutex, which run() needs to finish the queue; the members it uses
    // must outlive it.
    m_thread->wait();
    delete m_thread;
}

void BeaconLog::append(const BeaconStart &start)
{
    const QByteArray row = beaconLogRow(start);
    // The writer starts with the first row: a panel that never starts the
    // beacon has no thread more.
    if (!m_thread) {
        // m_thread is tested and set outside m_mutex, so append() must be called from one thread
        // only.
        m_thread = QThread::create([this] { run(); });
        m_thread->setObjectName(QStringLiteral("beacon log"));
        m_thread->start();
    }
    QMutexLocker lock(&m_mutex);
    m_rows.enqueue(row);
    m_wake.wakeOne();
}

bool BeaconLog::waitUntilWritten(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&m_mutex);
    // The queue is already empty while the last row is being written, so m_busy has to be tested
    // as well.
    while (!m_rows.isEmpty() || m_busy)
        if (!m_idle.wait(&m_mutex, deadline))
            return false;
    return true;
}

qint64 BeaconLog::lineOfLastRow(qint64 rowBytes)
{
    QFile file(m_path);
    const qint64 size = file.size();
    // If the file grew by exactly this row, its line is one further on; any other size, as on the
    // first row, means counting the line breaks. A new file with header and one row gives 2.
    if (m_lines >= 0 && size == m_size + rowBytes) {
        ++m_lines;
    } else if (file.open(QIODevice::ReadOnly)) {
        // Once, and after another writer: a year of starts is some 20 MB.
        m_lines = 0;
        while (!file.atEnd())
            m_lines += file.read(1 << 16).count('\n');
    } else {
        // Makes the next row count afresh instead of adding to a stale number.
        m_lines = -1;
        return 0;
    }
    m_size = size;
    return m_lines;
}

void BeaconLog::run()
{
    const QByteArray header = beaconLogHeader();
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (m_rows.isEmpty() && !m_stop)
            m_wake.wait(&m_mutex);
        // m_stop alone does not end the loop: it returns only once the queue is empty, so rows
        // queued before destruction are still handled.
        if (m_rows.isEmpty())
            return;
        const QByteArray row = m_rows.dequeue();
        m_busy = true;
        lock.unlock();
        QString why;
        const bool ok = appendRecord(m_path, header, row, &why);
        emit rowDone(ok, why);
        emit rowFinished(row, ok ? lineOfLastRow(row.size()) : 0, why);
        lock.relock();
        // Cleared after the signals, so waitUntilWritten() returns true only once directly
        // connected slots have run for the last row.
        m_busy = false;
        m_idle.wakeAll();
    }
}

} // namespace lumi
