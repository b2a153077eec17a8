// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

namespace lumi {

// One start of the beacon, as the log keeps it.
struct BeaconStart
{
    QDateTime utc;           // when the start line began, to the millisecond
    qint64 dialHz = 0;       // the frequency display
    qint64 sentHz = -1;      // the last "f" sent, with calibration; -1: none yet
    int calibration = 0;     // 0.1 ppm
    int band = 0;            // metres of the WSPR preset the dial is on; 0: none
    QString power;           // the power text as sent
    QString device;          // the device the port names
};

// Where the log of starts is kept: $XDG_STATE_HOME/lumivarde/beacon-log.csv,
// ~/.local/state/lumivarde/ without it; the program's local data folder on
// Windows.
QString beaconLogPath();

// The CSV columns, and one start's row (RFC 4180: CR LF, quoted where needed).
QByteArray beaconLogHeader();
QByteArray beaconLogRow(const BeaconStart &start);
QByteArray csvRow(const QStringList &fields);

// The starts the log's bytes hold, oldest first; rows that are not one of
// its rows (a line cut short, another program's) are passed over.
QList<BeaconStart> parseBeaconLog(const QByteArray &content);
// The starts at `since` or later from the log's last `tailBytes` (a day's
// rows are some 60 KB; the file grows for ever). None when it cannot be read.
QList<BeaconStart> readBeaconLog(const QString &path, const QDateTime &since, qint64 tailBytes = 1 << 20);

// Appends a row per start to the log, on a thread of its own so the disk's
// time never lengthens the start's pause on the window's thread. Rows are
// written in order, each in one write, and flushed to the disk. The writer's
// thread ("beacon log") shares the queue, m_busy and m_stop, under m_mutex.
class BeaconLog final : public QObject
{
    Q_OBJECT
public:
    explicit BeaconLog(QString path, QObject *parent = nullptr);
    ~BeaconLog() override; // writes what is queued first

    const QString &path() const { return m_path; }

    // Queues the row and returns at once.
    void append(const BeaconStart &start);
    // Until every queued row is written (or `ms` has passed); true when done.
    bool waitUntilWritten(int ms = 10000);

signals:
    // After each row, from the writer's thread: written, or why not.
    void rowDone(bool written, const QString &why);
    // The same with the row and its line in the file (from 1, the header's;
    // 0 when it was not written), for the journal.
    void rowFinished(const QByteArray &row, qint64 line, const QString &why);

private:
    void run();
    qint64 lineOfLastRow(qint64 rowBytes);

    const QString m_path;
    QThread *m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake, m_idle;
    QQueue<QByteArray> m_rows;
    bool m_busy = false;
    bool m_stop = false;
    // The file's lines and size after the last row (the writer's thread
    // only): counted again when another writer changed it meanwhile.
    qint64 m_lines = -1, m_size = -1;
};

} // namespace lumi
