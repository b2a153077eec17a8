// SPDX-License-Identifier: GPL-3.0-or-later
// lumivarde-bench: the panel's speed on the real serial layer into a
// pseudo-terminal. Prints a table; --json FILE writes the figures as well.
// Not a test: nothing here passes or fails.

#include "Pty.h"
#include "app/Panel.h"
#include "beacon/BeaconLog.h"
#include "common/Clock.h"
#include "link/SerialModule1.h"
#include "rigctl/RigAdapter.h"
#include "rigctl/RigctlServer.h"
#include "spots/Geo.h"
#include "spots/MapView.h"
#include "spots/SnrPlot.h"
#include "spots/SpotJoin.h"
#include "spots/SpotQuery.h"
#include "spots/SpotService.h"
#include "spots/WhoHeardWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using lumi::test::Pty;

namespace {

constexpr double kByteAt9600Us = 10.0 / 9600.0 * 1e6; // start, 8 data, stop bit

qint64 nowNs(clockid_t id = CLOCK_MONOTONIC)
{
    timespec ts;
    ::clock_gettime(id, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Stats
{
    double min = 0, median = 0, p99 = 0, max = 0, mean = 0;
    int n = 0;
};

Stats statsOf(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(std::ceil(q * double(v.size())) - 1))]; };
    s.n = int(v.size());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.p99 = at(0.99);
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / double(v.size());
    return s;
}

QJsonObject toJson(const Stats &s)
{
    return {{"n", s.n}, {"min", s.min}, {"median", s.median}, {"p99", s.p99}, {"max", s.max}, {"mean", s.mean}};
}

struct Row
{
    QString what, figure;
};
std::vector<Row> table;
QJsonObject json;

void row(const QString &what, const QString &figure)
{
    table.push_back({what, figure});
    std::printf("  %-58s %s\n", qPrintable(what), qPrintable(figure));
    std::fflush(stdout);
}

QString us(double v)
{
    return QString::number(v, 'f', v < 100 ? 1 : 0) + " µs";
}
QString ms(double v)
{
    return QString::number(v, 'f', 2) + " ms";
}

bool writeSettings(const QString &dir, const QString &portText)
{
    QFile f(dir + QStringLiteral("/Lumivarde.ini"));
    return f.open(QIODevice::WriteOnly) && f.write(portText.toLatin1() + "\r\n") > 0;
}

// The system clock, moved by a fixed offset: a beacon slot comes when asked.
class ShiftedClock final : public lumi::Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(offsetMs); }
    qint64 offsetMs = 0;
};

// Everything that arrives on a pseudo-terminal's master, with its arrival time.
class MasterReader
{
public:
    explicit MasterReader(int fd)
        : m_thread([this, fd] {
            while (!m_stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                char buf[256];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    continue;
                const qint64 t = nowNs(CLOCK_REALTIME);
                std::lock_guard lock(m_mutex);
                m_bytes.append(buf, n);
                m_lastArrival = t;
                if (!m_firstLineArrival && m_bytes.contains('\n'))
                    m_firstLineArrival = t;
            }
        })
    {
    }
    ~MasterReader()
    {
        m_stop = true;
        m_thread.join();
    }
    // The arrival time (real-time clock, ns) of the chunk that completed `line`, or 0.
    qint64 takeLine(const QByteArray &line)
    {
        std::lock_guard lock(m_mutex);
        if (!m_bytes.contains(line))
            return 0;
        m_bytes.clear();
        return m_lastArrival;
    }

    // The arrival time of the first whole line since the last take, or 0.
    qint64 takeFirstLine()
    {
        std::lock_guard lock(m_mutex);
        const qint64 t = m_firstLineArrival;
        if (t) {
            m_bytes.clear();
            m_firstLineArrival = 0;
        }
        return t;
    }

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_bytes;
    qint64 m_lastArrival = 0;
    qint64 m_firstLineArrival = 0;
    std::thread m_thread;
};

// A real panel on the real serial layer, its port a pseudo-terminal.
struct BenchPanel
{
    explicit BenchPanel(const lumi::Clock &clock)
        : panel(serial, clock, dir.filePath(QStringLiteral("Lumivarde.ini")))
    {
        writeSettings(dir.path(), pty.slaveName());
        panel.load();
        panel.form.show();
        (void)QTest::qWaitForWindowExposed(&panel.form);
    }
    ~BenchPanel() { panel.form.close(); }
    Pty pty;
    QTemporaryDir dir;
    lumi::SerialModule1 serial;
    lumi::Panel panel;
};

void clickToBytes(int clicks)
{
    lumi::SystemClock clock;
    BenchPanel p(clock);
    QPushButton *aOn = p.panel.form.Command24;
    std::vector<double> total, handler;
    int incomplete = 0;
    for (int i = 0; i < clicks + 20; ++i) {
        const qint64 t0 = nowNs();
        QTest::mouseClick(aOn, Qt::LeftButton);
        const qint64 t1 = nowNs();
        const QByteArray got = p.pty.readAtLeast(5, 1000);
        const qint64 t2 = nowNs();
        if (got != "A 1\r\n")
            ++incomplete;
        if (i >= 20) { // the first ones warm the caches
            total.push_back(double(t2 - t0) / 1000.0);
            handler.push_back(double(t1 - t0) / 1000.0);
        }
        QCoreApplication::processEvents();
    }
    // The serial layer alone: SendCommand to the whole line readable.
    std::vector<double> link;
    for (int i = 0; i < clicks; ++i) {
        const qint64 t0 = nowNs();
        p.panel.link.SendCommand(QStringLiteral("A 1"));
        p.pty.readAtLeast(5, 1000);
        link.push_back(double(nowNs() - t0) / 1000.0);
    }
    const Stats s = statsOf(total), h = statsOf(handler), l = statsOf(link);
    row(QStringLiteral("click \"A on\" to whole line on the master, median"), us(s.median));
    row(QStringLiteral("click \"A on\" to whole line on the master, p99"), us(s.p99));
    row(QStringLiteral("  of which the click itself (handler, 5 bytes out), median"), us(h.median));
    row(QStringLiteral("SendCommand(\"A 1\") alone to whole line: median / p99"),
        QStringLiteral("%1 / %2").arg(us(l.median), us(l.p99)));
    row(QStringLiteral("one byte's wire time at 9600 baud 8N1"), us(kByteAt9600Us));
    row(QStringLiteral("panel's share of one byte's time (median / p99)"),
        QStringLiteral("%1 % / %2 %").arg(100 * s.median / kByteAt9600Us, 0, 'f', 1).arg(100 * s.p99 / kByteAt9600Us, 0, 'f', 1));
    if (incomplete)
        row(QStringLiteral("clicks whose line did not arrive whole"), QString::number(incomplete));
    json["click_to_bytes_us"] = toJson(s);
    json["click_handler_us"] = toJson(h);
    json["send_command_to_bytes_us"] = toJson(l);
    json["byte_time_9600_us"] = kByteAt9600Us;
    json["click_incomplete_lines"] = incomplete;
}

void pauseAccuracy()
{
    lumi::SerialModule1 module;
    QJsonObject out;
    for (auto [askMs, times] : {std::pair{50, 20}, {200, 10}, {1000, 3}, {2000, 3}}) {
        std::vector<double> late;
        int early = 0;
        for (int i = 0; i < times; ++i) {
            const qint64 t0 = nowNs();
            module.DELAY(askMs);
            const double lateUs = double(nowNs() - t0) / 1000.0 - askMs * 1000.0;
            early += lateUs < 0;
            late.push_back(lateUs);
        }
        const Stats s = statsOf(late);
        row(QStringLiteral("DELAY(%1) later than asked: median / max (%2 runs)").arg(askMs).arg(times),
            QStringLiteral("%1 / %2%3").arg(us(s.median), us(s.max), early ? QStringLiteral(", %1 EARLY").arg(early) : QString()));
        QJsonObject o = toJson(s);
        o["early"] = early;
        out[QString::number(askMs)] = o;
    }
    json["delay_late_us"] = out;
}

void beaconTicks(int ticks)
{
    lumi::SystemClock clock;
    BenchPanel p(clock);
    std::vector<double> phase; // ms after the whole or half second before the tick
    int afterWhole = 0;
    QEventLoop loop;
    QObject::connect(p.panel.form.Timer2, &QTimer::timeout, &loop, [&] {
        const qint64 t = nowNs(CLOCK_REALTIME);
        const qint64 intoSecondUs = (t / 1000) % 1000000;
        afterWhole += intoSecondUs < 500000;
        phase.push_back(double(intoSecondUs % 500000) / 1000.0);
        if (int(phase.size()) >= ticks)
            loop.quit();
    });
    QTimer::singleShot(ticks * 500 + 10000, &loop, &QEventLoop::quit);
    loop.exec();
    const Stats s = statsOf(phase);
    row(QStringLiteral("beacon tick after its whole/half second: median (%1 ticks)").arg(s.n), ms(s.median));
    row(QStringLiteral("beacon tick after its whole/half second: min / p99 / max"),
        QStringLiteral("%1 / %2 / %3").arg(ms(s.min), ms(s.p99), ms(s.max)));
    row(QStringLiteral("beacon ticks after a whole / after a half second"),
        QStringLiteral("%1 / %2").arg(afterWhole).arg(s.n - afterWhole));
    QJsonObject o = toJson(s);
    o["after_whole_second"] = afterWhole;
    o["after_half_second"] = s.n - afterWhole;
    json["beacon_tick_phase_ms"] = o;
}

// A JSONCompact reply of `n` spots of the 12:06 slot on 40 m, as the database gives it.
QByteArray spotReply(int n)
{
    QByteArray out = "{\"meta\":[";
    const char *names[] = {"slot", "band", "rx_sign", "rx_loc", "rx_lat", "rx_lon", "tx_sign", "tx_loc",
                           "distance", "azimuth", "frequency", "power", "snr", "drift"};
    for (const char *c : names)
        out += QByteArray(c == names[0] ? "" : ",") + "{\"name\":\"" + c + "\",\"type\":\"x\"}";
    out += "],\n\"data\":[\n";
    const qint64 slot = QDateTime(QDate(2026, 12, 22), QTime(12, 6), QTimeZone::utc()).toSecsSinceEpoch();
    for (int i = 0; i < n; ++i) {
        // A day of slots, several bands, a few hundred receivers.
        out += (i ? ",\n" : "") + QByteArrayLiteral("[") + QByteArray::number(slot - (i % 720) * 120) + ", "
               + QByteArray::number(i % 3 ? 7 : 14) + ", \"RX" + QByteArray::number(i % 400)
               + "\", \"JO22\", 52.5, 5, \"N0CALL\", \"FN20\", " + QByteArray::number(5000 + i % 9000) + ", 45, \""
               + QByteArray::number(7040000 + i % 200) + "\", 23, " + QByteArray::number(-20 + i % 30) + ", 0]";
    }
    return out + "],\n\"rows\": " + QByteArray::number(n) + "}";
}

// A day of starts: every slot, alternately 40 m and 20 m.
QList<lumi::BeaconStart> dayOfStarts()
{
    QList<lumi::BeaconStart> starts;
    const QDateTime last(QDate(2026, 12, 22), QTime(12, 6, 2), QTimeZone::utc());
    for (int k = 719; k >= 0; --k) {
        lumi::BeaconStart s;
        s.utc = last.addSecs(-k * 120);
        s.band = k % 2 ? 20 : 40;
        s.dialHz = lumi::wsprDialHz(s.band);
        s.power = QStringLiteral("23");
        starts << s;
    }
    return starts;
}

void spotsParseAndJoin(int runs)
{
    const QByteArray body = spotReply(20000);
    const QList<lumi::BeaconStart> starts = dayOfStarts();
    std::vector<double> parse, join;
    int heard = 0;
    for (int r = 0; r < runs; ++r) {
        QList<lumi::Spot> spots;
        QString why;
        qint64 t0 = nowNs();
        if (!lumi::parseSpotReply(body, &spots, &why))
            std::fprintf(stderr, "lumivarde-bench: %s\n", qPrintable(why));
        qint64 t1 = nowNs();
        const QList<lumi::HeardStart> joined = lumi::joinStarts(starts, spots);
        qint64 t2 = nowNs();
        parse.push_back(double(t1 - t0) / 1e6);
        join.push_back(double(t2 - t1) / 1e6);
        heard = 0;
        for (const lumi::HeardStart &h : joined)
            heard += h.heardBy() > 0;
    }
    const Stats p = statsOf(parse), j = statsOf(join);
    row(QStringLiteral("spots: reading a reply of 20,000 (%1 MB), median (max)").arg(body.size() / 1e6, 0, 'f', 1),
        QStringLiteral("%1 (%2)").arg(ms(p.median), ms(p.max)));
    row(QStringLiteral("spots: joining them with a day of starts (720, %1 heard), median (max)").arg(heard),
        QStringLiteral("%1 (%2)").arg(ms(j.median), ms(j.max)));
    json["spots_parse_ms"] = toJson(p);
    json["spots_join_ms"] = toJson(j);
}

// Serves one canned HTTP reply to every connection, on a thread of its own.
class CannedServer
{
public:
    explicit CannedServer(QByteArray body)
    {
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    return;
                char buf[4096];
                [[maybe_unused]] const auto n = ::read(c, buf, sizeof buf);
                for (qsizetype off = 0; off < m_reply.size();) {
                    const auto w = ::write(c, m_reply.constData() + off, size_t(m_reply.size() - off));
                    if (w <= 0)
                        break;
                    off += w;
                }
                ::close(c);
            }
        });
    }
    ~CannedServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    quint16 port = 0;

private:
    QByteArray m_reply;
    int m_fd = -1;
    std::thread m_thread;
};

void beaconStarts(int slotCount, bool withSpots = false)
{
    ShiftedClock clock;
    BenchPanel p(clock);
    // A 20,000-spot reply fetched so that it lands in the start's second.
    std::unique_ptr<CannedServer> server;
    std::unique_ptr<lumi::SpotService> service;
    std::vector<double> landed;
    if (withSpots) {
        server = std::make_unique<CannedServer>(spotReply(20000));
        lumi::FetchLimits limits;
        limits.minGapMs = 0;
        service = std::make_unique<lumi::SpotService>(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server->port)), lumi::Station{QStringLiteral("N0CALL"), {}},
            p.dir.filePath(QStringLiteral("none.csv")), clock, limits);
        QObject::connect(&service->fetcher(), &lumi::SpotFetcher::replied, [&] {
            landed.push_back(double(QDateTime::currentMSecsSinceEpoch() + clock.offsetMs) / 1000.0);
        });
    }
    MasterReader reader(p.pty.masterFd());
    QTest::mouseClick(p.panel.form.Command34, Qt::LeftButton); // "WSPR"
    std::vector<double> offsets;
    const QDateTime base(QDate(2031, 3, 14), QTime(9, 0, 0));
    for (int k = 1; k <= slotCount; ++k) {
        // Three seconds before second 2 of the next even minute, on the shifted clock.
        const QDateTime slotStart = base.addSecs(k * 120 + 2);
        clock.offsetMs = QDateTime::currentDateTime().msecsTo(slotStart.addSecs(-3));
        clock.offsetMs -= clock.offsetMs % 1000; // keep the real clock's phase
        // An event loop of its own: QTest::qWait sleeps in 10 ms steps and
        // would hold the beacon's tick back.
        qint64 arrival = 0;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if ((arrival = reader.takeLine("w23\r\n")))
                loop.quit();
        });
        poll.start(2);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (service) {
            // Asked so that the reply comes a few ms either side of second 2.
            const qint64 shiftedNow = QDateTime::currentMSecsSinceEpoch() + clock.offsetMs;
            const int delay = int(std::max<qint64>(0, slotStart.toMSecsSinceEpoch() - shiftedNow - 25));
            QTimer::singleShot(delay, Qt::PreciseTimer, service.get(), [&service] { service->refresh(); });
        }
        loop.exec();
        if (!arrival)
            continue;
        const qint64 shiftedArrivalMs = arrival / 1000000 + clock.offsetMs;
        const double offsetMs = double(shiftedArrivalMs - slotStart.toMSecsSinceEpoch())
            + double((arrival / 1000) % 1000) / 1000.0;
        offsets.push_back(offsetMs);
    }
    const Stats s = statsOf(offsets);
    if (withSpots) {
        QStringList when;
        for (double t : landed)
            when << QString::number(std::fmod(t, 60.0), 'f', 3);
        row(QStringLiteral("with a 20,000-spot reply landing at second %1: start whole after second 2, median "
                           "(min to max), %2 slots")
                .arg(when.join(u'/'))
                .arg(s.n),
            QStringLiteral("%1 (%2 to %3)").arg(ms(s.median), ms(s.min), ms(s.max)));
        json["beacon_start_offset_with_spots_ms"] = toJson(s);
        return;
    }
    row(QStringLiteral("start command \"w23\" whole after second 2: median (%1 of %2 slots)").arg(s.n).arg(slotCount),
        ms(s.median));
    row(QStringLiteral("start command whole after second 2: min / max"), QStringLiteral("%1 / %2").arg(ms(s.min), ms(s.max)));
    json["beacon_start_offset_ms"] = toJson(s);
}

// Hopping over every band: each slot's preset click at second 56 before it,
// then the start at second 2, with the log of starts on; and when each row
// is on the disk, from the start line's arrival.
void beaconHops(int slotCount)
{
    ShiftedClock clock;
    BenchPanel p(clock);
    p.panel.beacon.setPlan({{160, 80, 60, 40, 30, 20, 17, 15, 12, 10}, 100});
    const QString logPath = p.dir.filePath(QStringLiteral("state/beacon-log.csv"));
    p.panel.logStarts(logPath);
    MasterReader reader(p.pty.masterFd());
    // When the log grew, from a thread of its own: the window's thread is in its pause then.
    std::atomic<bool> watching{true};
    std::mutex grewMutex;
    std::vector<qint64> grewAt;
    std::thread watcher([&] {
        const QByteArray name = QFile::encodeName(logPath);
        off_t size = 0;
        while (watching) {
            struct stat st = {};
            if (::stat(name.constData(), &st) == 0 && st.st_size > size) {
                size = st.st_size;
                std::lock_guard lock(grewMutex);
                grewAt.push_back(nowNs(CLOCK_REALTIME));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // And when the writer's fsync returned, on the writer's thread.
    std::vector<qint64> syncedAt;
    QObject::connect(p.panel.beaconLog.get(), &lumi::BeaconLog::rowDone, p.panel.beaconLog.get(),
                     [&](bool written, const QString &) {
                         std::lock_guard lock(grewMutex);
                         if (written)
                             syncedAt.push_back(nowNs(CLOCK_REALTIME));
                     }, Qt::DirectConnection);
    QTest::mouseClick(p.panel.form.Command34, Qt::LeftButton); // "WSPR"
    std::vector<double> tunes, starts, rows, synced;
    const QDateTime base(QDate(2031, 3, 14), QTime(9, 0, 0));
    // Waits in an event loop of its own (see beaconStarts) until `line` was read whole.
    const auto arrivalOf = [&reader](const QByteArray &line) {
        qint64 arrival = 0;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if ((arrival = line.isEmpty() ? reader.takeFirstLine() : reader.takeLine(line)))
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        return arrival;
    };
    const auto lateMs = [&clock](qint64 arrivalNs, const QDateTime &due) {
        return double(arrivalNs / 1000000 + clock.offsetMs - due.toMSecsSinceEpoch())
            + double((arrivalNs / 1000) % 1000) / 1000.0;
    };
    for (int k = 1; k <= slotCount; ++k) {
        // Every slot is the next band's: three seconds before second 56 ahead of it.
        const QDateTime slotStart = base.addSecs(k * 120 + 2);
        const QDateTime tuneAt = slotStart.addSecs(-6);
        clock.offsetMs = QDateTime::currentDateTime().msecsTo(tuneAt.addSecs(-3));
        clock.offsetMs -= clock.offsetMs % 1000; // keep the real clock's phase
        reader.takeLine(QByteArray());
        reader.takeFirstLine();
        const qint64 tune = arrivalOf(QByteArray());
        const qint64 start = arrivalOf("w23\r\n");
        if (!tune || !start)
            continue;
        tunes.push_back(lateMs(tune, tuneAt));
        starts.push_back(lateMs(start, slotStart));
        // The row is there once the file grew after the start line arrived; the
        // writer returns from its fsync only after that.
        p.panel.beaconLog->waitUntilWritten();
        std::lock_guard lock(grewMutex);
        for (qint64 t : grewAt)
            if (t >= start - 1000000) {
                rows.push_back(double(t - start) / 1e6);
                break;
            }
        grewAt.clear();
        for (qint64 t : syncedAt)
            if (t >= start - 1000000) {
                synced.push_back(double(t - start) / 1e6);
                break;
            }
        syncedAt.clear();
    }
    watching = false;
    watcher.join();
    const Stats t = statsOf(tunes), s = statsOf(starts), r = statsOf(rows), f = statsOf(synced);
    row(QStringLiteral("hopping: first tuning line whole after second 56, median (min to max), %1 slots").arg(t.n),
        QStringLiteral("%1 (%2 to %3)").arg(ms(t.median), ms(t.min), ms(t.max)));
    row(QStringLiteral("hopping: start command whole after second 2, median (min to max), %1 slots").arg(s.n),
        QStringLiteral("%1 (%2 to %3)").arg(ms(s.median), ms(s.min), ms(s.max)));
    row(QStringLiteral("log row in the file after the start line arrived, median / max"),
        QStringLiteral("%1 / %2").arg(ms(r.median), ms(r.max)));
    json["hop_tune_offset_ms"] = toJson(t);
    json["hop_start_offset_ms"] = toJson(s);
    row(QStringLiteral("log row flushed to the disk (fsync returned) after the start line arrived, median / max"),
        QStringLiteral("%1 / %2").arg(ms(f.median), ms(f.max)));
    json["log_row_after_start_ms"] = toJson(r);
    json["log_row_synced_after_start_ms"] = toJson(f);
}

// Child: the program's own start, main.cpp's steps without options, with a
// stamp after each step; the last is the window shown.
int startupChild()
{
    const auto stamp = [](const char *what) { std::printf("%s %lld\n", what, (long long)nowNs()); };
    qputenv("XDG_STATE_HOME", QDir::currentPath().toLocal8Bit()); // the log of starts in the run's folder
    int argc = 1;
    char name[] = "lumivarde";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumivarde"));
    stamp("qt");
    lumi::SerialModule1 module;
    lumi::SystemClock clock;
    lumi::KernelClockHealth clockHealth;
    lumi::Panel panel(module, clock, QStringLiteral("Lumivarde.ini"));
    panel.menus.loadSchedule();
    panel.beacon.setPlan(panel.beacon.plan());
    panel.logStarts(lumi::beaconLogPath());
    panel.watchStatus(module, clockHealth);
    panel.fitScreen();
    stamp("built");
    panel.load();
    stamp("loaded");
    panel.form.show();
    (void)QTest::qWaitForWindowExposed(&panel.form);
    stamp("shown");
    std::fflush(stdout);
    panel.form.close();
    return 0;
}

// The floor for the idle cost: a bare Qt window whose one label a 500 ms
// precise timer rewrites with the time, as the panel's clock is. With
// `timeShown`, the floor for the start-up: it ends once shown, with the time.
int floorChild(bool timeShown)
{
    int argc = 1;
    char name[] = "lumivarde-floor";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    QLabel label(&window);
    label.setGeometry(0, 0, 120, 25);
    const auto showTime = [&label] { label.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); };
    showTime();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(500);
    QObject::connect(&timer, &QTimer::timeout, showTime);
    timer.start();
    window.show();
    if (timeShown) {
        (void)QTest::qWaitForWindowExposed(&window);
        std::printf("shown %lld\n", (long long)nowNs());
        std::fflush(stdout);
        return 0;
    }
    return app.exec();
}

struct Child
{
    pid_t pid = -1;
    int out = -1;
};

Child spawn(const QString &program, const QStringList &args, const QString &dir)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const QByteArray prog = QFile::encodeName(program);
    std::vector<QByteArray> argBytes{prog};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray cwd = QFile::encodeName(dir);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(cwd.constData()) != 0)
            ::_exit(127);
        ::execv(prog.constData(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// A child's stamps ("name ns" lines), as milliseconds from `t0`.
QHash<QByteArray, double> stampsOf(const Child &c, qint64 t0, int *status, rusage *ru)
{
    QByteArray out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(c.out, buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(c.out);
    ::wait4(c.pid, status, 0, ru);
    QHash<QByteArray, double> at;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2 && f[1].toLongLong() > t0)
            at.insert(f[0], double(f[1].toLongLong() - t0) / 1e6);
    }
    return at;
}

// The program's start beside a bare Qt window's, taken in turns so that both
// see the same load; and where the program's time goes.
void startup(const QString &self, int runs)
{
    std::vector<double> shownMs, bareMs, peakKb, qtMs, builtMs, beyondPulseMs, afterLoadMs;
    for (int i = 0; i < runs; ++i) {
        Pty pty;
        QTemporaryDir dir;
        writeSettings(dir.path(), pty.slaveName());
        int status = 0;
        rusage ru{};
        qint64 t0 = nowNs();
        const QHash<QByteArray, double> at = stampsOf(spawn(self, {QStringLiteral("--startup-child")}, dir.path()), t0, &status, &ru);
        if (at.contains("shown")) {
            shownMs.push_back(at["shown"]);
            qtMs.push_back(at["qt"]);
            builtMs.push_back(at["built"] - at["qt"]);
            beyondPulseMs.push_back(at["loaded"] - at["built"] - 1000);
            afterLoadMs.push_back(at["shown"] - at["loaded"]);
        }
        peakKb.push_back(double(ru.ru_maxrss));
        t0 = nowNs();
        const QHash<QByteArray, double> bare = stampsOf(spawn(self, {QStringLiteral("--floor-child"), QStringLiteral("--shown")}, dir.path()), t0, &status, &ru);
        if (bare.contains("shown"))
            bareMs.push_back(bare["shown"]);
    }
    const Stats s = statsOf(shownMs), b = statsOf(bareMs), m = statsOf(peakKb);
    std::vector<double> beyond;
    for (double v : shownMs)
        beyond.push_back(v - 1000);
    const Stats e = statsOf(beyond);
    row(QStringLiteral("start-up to window shown, median of %1").arg(s.n), ms(s.median));
    row(QStringLiteral("start-up less the 1000 ms DTR pulse: median (min to max)"),
        QStringLiteral("%1 (%2 to %3)").arg(ms(e.median), ms(e.min), ms(e.max)));
    row(QStringLiteral("bare Qt window (the floor) to shown, same runs: median (min to max)"),
        QStringLiteral("%1 (%2 to %3)").arg(ms(b.median), ms(b.min), ms(b.max)));
    row(QStringLiteral("start-up beyond pulse and bare window, median"), ms(e.median - b.median));
    row(QStringLiteral("  of it: Qt started / panel built / open beyond pulse / shown, medians"),
        QStringLiteral("%1 / %2 / %3 / %4")
            .arg(ms(statsOf(qtMs).median), ms(statsOf(builtMs).median), ms(statsOf(beyondPulseMs).median),
                 ms(statsOf(afterLoadMs).median)));
    row(QStringLiteral("peak memory at start-up (max RSS), median"), QStringLiteral("%1 MiB").arg(m.median / 1024.0, 0, 'f', 1));
    json["startup_to_shown_ms"] = toJson(s);
    json["startup_bare_window_ms"] = toJson(b);
    json["startup_peak_rss_kb"] = toJson(m);
}

// CPU time of every thread the process has now, in nanoseconds.
qint64 cpuNs(pid_t pid)
{
    qint64 sum = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            sum += f.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

int threadsOf(pid_t pid)
{
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

qint64 cpuTicks(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// The real program and the floor, side by side over the same seconds, so the
// ratio holds whatever the machine's speed.
void idleProgram(const QString &program, const QString &self, int seconds)
{
    if (!QFile::exists(program)) {
        row(QStringLiteral("idle CPU of the real program"), QStringLiteral("no program at ") + program);
        return;
    }
    Pty pty;
    QTemporaryDir dir;
    writeSettings(dir.path(), pty.slaveName());
    Child c = spawn(program, {}, dir.path());
    Child floor = spawn(self, {QStringLiteral("--floor-child")}, dir.path());
    ::sleep(3); // past the DTR pulse and the first paint
    const qint64 before = cpuTicks(c.pid), beforeNs = cpuNs(c.pid), floorBeforeNs = cpuNs(floor.pid);
    const qint64 t0 = nowNs();
    ::sleep(unsigned(seconds));
    const qint64 after = cpuTicks(c.pid), afterNs = cpuNs(c.pid), floorAfterNs = cpuNs(floor.pid);
    const double wallS = double(nowNs() - t0) / 1e9;
    const int threads = threadsOf(c.pid), floorThreads = threadsOf(floor.pid);
    for (const Child &child : {c, floor})
        ::kill(child.pid, SIGTERM);
    int status = 0, floorStatus = 0;
    rusage ru{};
    ::wait4(c.pid, &status, 0, &ru);
    ::waitpid(floor.pid, &floorStatus, 0);
    ::close(c.out);
    ::close(floor.out);
    const double tick = double(::sysconf(_SC_CLK_TCK));
    const double cpuMsPerMinute = double(after - before) / tick * 1000.0 * 60.0 / wallS;
    const double panelMsPerMinute = double(afterNs - beforeNs) / 1e6 * 60.0 / wallS;
    const double floorMsPerMinute = double(floorAfterNs - floorBeforeNs) / 1e6 * 60.0 / wallS;
    const double ratio = floorMsPerMinute > 0 ? panelMsPerMinute / floorMsPerMinute : 0;
    row(QStringLiteral("idle CPU of the real program, clock running (%1 s)").arg(seconds),
        QStringLiteral("%1 ms per minute (%2 %)").arg(panelMsPerMinute, 0, 'f', 1).arg(panelMsPerMinute / 600.0, 0, 'f', 3));
    row(QStringLiteral("idle CPU of the floor, a bare window whose label a 500 ms timer rewrites"),
        QStringLiteral("%1 ms per minute (%2 %)").arg(floorMsPerMinute, 0, 'f', 1).arg(floorMsPerMinute / 600.0, 0, 'f', 3));
    row(QStringLiteral("idle CPU, real program to floor"), QStringLiteral("%1 x").arg(ratio, 0, 'f', 2));
    row(QStringLiteral("threads at the end, real program / floor"), QStringLiteral("%1 / %2").arg(threads).arg(floorThreads));
    row(QStringLiteral("peak memory of the real program (max RSS)"),
        QStringLiteral("%1 MiB").arg(double(ru.ru_maxrss) / 1024.0, 0, 'f', 1));
    json["idle_cpu_ms_per_minute"] = panelMsPerMinute;
    json["idle_cpu_ms_per_minute_from_ticks"] = cpuMsPerMinute;
    json["idle_floor_cpu_ms_per_minute"] = floorMsPerMinute;
    json["idle_ratio_to_floor"] = ratio;
    json["idle_threads"] = threads;
    json["idle_floor_threads"] = floorThreads;
    json["idle_seconds"] = wallS;
    json["program_peak_rss_kb"] = double(ru.ru_maxrss);
    json["program_exit_status"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A plain blocking rigctld client, as station programs are.
class RigClient
{
public:
    explicit RigClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        const int one = 1;
        if (m_fd >= 0)
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RigClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // Sends a line and reads until `lines` reply lines came; empty on failure.
    QByteArray ask(const QByteArray &line, int lines = 1)
    {
        const QByteArray out = line + '\n';
        if (::send(m_fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL) != out.size())
            return {};
        QByteArray reply;
        char buf[512];
        while (reply.count('\n') < lines) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                return {};
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return {};
            reply.append(buf, n);
        }
        return reply;
    }

private:
    int m_fd = -1;
};

// The rigctld server in a real panel on the real serial layer: set frequency
// to the whole line on the port, get frequency's reply time idle and during a
// beacon start's 2 s pause, then the real program's CPU while a client polls.
void rigctlServer(int sets, int gets, int pollSeconds, const QString &program)
{
    using namespace lumi::rigctl;
    ShiftedClock clock;
    BenchPanel p(clock);
    RigState state(p.panel.form.dialHz());
    RigAdapter adapter(p.panel.form, state);
    p.panel.onDialMoved = [&] { adapter.barMoved(); };
    RigctlServer server(state);
    QObject::connect(&server, &RigctlServer::setAccepted, &adapter, &RigAdapter::setAccepted, Qt::QueuedConnection);
    QString why;
    if (!server.start(QHostAddress(QHostAddress::LocalHost), 0, &why)) {
        row(QStringLiteral("rigctld server"), QStringLiteral("does not listen: ") + why);
        return;
    }
    MasterReader reader(p.pty.masterFd());

    std::vector<double> setUs, idleUs, pauseUs;
    int setsIncomplete = 0, wrongReplies = 0;
    std::atomic<bool> armBeacon{false}, done{false};
    std::thread client([&] {
        RigClient c(server.port());
        if (!c.ok()) {
            done = true;
            return;
        }
        for (int i = 0; i < sets + 10; ++i) {
            const QByteArray hz = QByteArray::number(10100000 + 20 * (1 + i % 2)); // fine bar only
            const qint64 t0 = nowNs(CLOCK_REALTIME);
            wrongReplies += c.ask("F " + hz) != "RPRT 0\n";
            qint64 arrival = 0;
            const qint64 giveUp = nowNs() + 1000000000;
            while (!(arrival = reader.takeLine("f " + hz + "\r\n")) && nowNs() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (!arrival)
                ++setsIncomplete;
            else if (i >= 10)
                setUs.push_back(double(arrival - t0) / 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // past the 20 ms spacing of sets
        }
        for (int i = 0; i < gets; ++i) {
            const qint64 t0 = nowNs();
            wrongReplies += c.ask("f").isEmpty();
            idleUs.push_back(double(nowNs() - t0) / 1000.0);
        }
        // A beacon start: "w23", then the UI thread waits 2000 ms.
        armBeacon = true;
        qint64 startNs = 0;
        const qint64 giveUp = nowNs() + 10000000000LL;
        while (!(startNs = reader.takeLine("w23\r\n")) && nowNs() < giveUp) {
            c.ask("f");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (startNs && nowNs(CLOCK_REALTIME) < startNs + 1900000000LL) {
            const qint64 t0 = nowNs();
            wrongReplies += c.ask("f").isEmpty();
            pauseUs.push_back(double(nowNs() - t0) / 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
    });
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (armBeacon.exchange(false)) {
            QTest::mouseClick(p.panel.form.Command34, Qt::LeftButton); // "WSPR"
            // Second 2 of an even minute comes a little over a second from now.
            const QDateTime slotStart(QDate(2031, 3, 14), QTime(9, 2, 2), Qt::UTC);
            clock.offsetMs = QDateTime::currentDateTimeUtc().msecsTo(slotStart.addMSecs(-1500));
            clock.offsetMs -= clock.offsetMs % 1000;
        }
        if (done)
            loop.quit();
    });
    tick.start(2);
    loop.exec();
    client.join();

    // A flood of sets, as fast as the replies come, while the beacon ticks.
    std::vector<double> floodPhase;
    std::atomic<int> floodSets{0};
    {
        std::atomic<bool> stop{false};
        std::thread flooder([&] {
            RigClient c(server.port());
            for (int i = 0; c.ok() && !stop; ++i)
                floodSets += c.ask("F " + QByteArray::number(10100000 + 20 * (i % 500))) == "RPRT 0\n";
        });
        QEventLoop ticks;
        const auto onTick = QObject::connect(p.panel.form.Timer2, &QTimer::timeout, &ticks, [&] {
            floodPhase.push_back(double((nowNs(CLOCK_REALTIME) / 1000) % 500000) / 1000.0);
            if (floodPhase.size() >= 20)
                ticks.quit();
        });
        QTimer::singleShot(20000, &ticks, &QEventLoop::quit);
        ticks.exec();
        QObject::disconnect(onTick);
        stop = true;
        flooder.join();
    }

    const Stats s = statsOf(setUs), g = statsOf(idleUs), d = statsOf(pauseUs), f = statsOf(floodPhase);
    row(QStringLiteral("rigctld set (fine bar) to whole \"f\" line on the master: median / p99 (%1)").arg(s.n),
        QStringLiteral("%1 / %2").arg(us(s.median), us(s.p99)));
    row(QStringLiteral("rigctld get frequency reply, idle: median / p99 (%1)").arg(g.n),
        QStringLiteral("%1 / %2").arg(us(g.median), us(g.p99)));
    row(QStringLiteral("rigctld get frequency reply in a beacon's 2 s pause: median / p99 / max (%1)").arg(d.n),
        QStringLiteral("%1 / %2 / %3").arg(us(d.median), us(d.p99), us(d.max)));
    row(QStringLiteral("beacon tick after its whole/half second under a flood of sets: median / max (%1 ticks, %2 sets)")
            .arg(f.n).arg(floodSets.load()),
        QStringLiteral("%1 / %2").arg(ms(f.median), ms(f.max)));
    if (setsIncomplete || wrongReplies)
        row(QStringLiteral("rigctld sets without their line / wrong replies"),
            QStringLiteral("%1 / %2").arg(setsIncomplete).arg(wrongReplies));
    json["rigctld_set_to_line_us"] = toJson(s);
    json["rigctld_get_idle_us"] = toJson(g);
    json["rigctld_get_in_beacon_pause_us"] = toJson(d);
    json["rigctld_flood_beacon_tick_phase_ms"] = toJson(f);
    json["rigctld_flood_sets"] = floodSets.load();

    // The real program, idle with the server, then polled as fldigi polls.
    if (!QFile::exists(program) || pollSeconds <= 0)
        return;
    quint16 port = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            port = probe.serverPort();
    }
    Pty pty;
    QTemporaryDir dir;
    writeSettings(dir.path(), pty.slaveName());
    Child child = spawn(program, {QStringLiteral("--rigctld=%1").arg(port)}, dir.path());
    ::sleep(3);
    const double clockTick = double(::sysconf(_SC_CLK_TCK));
    const auto cpuMsPerMinute = [&](auto &&during) {
        const qint64 before = cpuTicks(child.pid);
        const qint64 t0 = nowNs();
        during();
        return double(cpuTicks(child.pid) - before) / clockTick * 1000.0 * 60.0 / (double(nowNs() - t0) / 1e9);
    };
    const double idle = cpuMsPerMinute([&] { ::sleep(unsigned(pollSeconds)); });
    int polls = 0;
    const double polled = cpuMsPerMinute([&] {
        RigClient c(port);
        const qint64 end = nowNs() + qint64(pollSeconds) * 1000000000;
        while (c.ok() && nowNs() < end) {
            polls += !c.ask("f").isEmpty() && !c.ask("m", 2).isEmpty();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    ::kill(child.pid, SIGTERM);
    ::waitpid(child.pid, nullptr, 0);
    ::close(child.out);
    row(QStringLiteral("real program with --rigctld, no client (%1 s)").arg(pollSeconds),
        QStringLiteral("%1 ms per minute (%2 %)").arg(idle, 0, 'f', 0).arg(idle / 600.0, 0, 'f', 3));
    row(QStringLiteral("real program polled f and m every 250 ms (%1 polls)").arg(polls),
        QStringLiteral("%1 ms per minute (%2 % of a core)").arg(polled, 0, 'f', 0).arg(polled / 600.0, 0, 'f', 3));
    json["rigctld_program_idle_cpu_ms_per_minute"] = idle;
    json["rigctld_program_polled_cpu_ms_per_minute"] = polled;
    json["rigctld_polls"] = polls;
}

// The "Who heard me" map with a busy day's receivers: projecting them when
// they change, and one paint of coasts, rings and dots at the picture's size.
void mapDrawing(int dots, int runs)
{
    QList<lumi::MapDot> list;
    QRandomGenerator random(20);
    for (int i = 0; i < dots; ++i)
        // A third of them side by side with another band's dot at a receiver heard on several.
        list.append({std::asin(random.generateDouble() * 2 - 1) * 180 / M_PI, random.generateDouble() * 360 - 180,
                     lumi::kWsprBands[i % 10], i % 50 == 0, i % 3 == 0 ? 0 : i % 3 - 1, i % 3 == 0 ? 1 : 2});
    lumi::MapPainter map;
    map.setCentre(52.5, 13.4, true, QStringLiteral("DL1ABC JO62"));
    QImage image(1000, 1000, QImage::Format_RGB32);
    const QPalette palette;
    std::vector<double> project, paint;
    for (int r = 0; r < runs; ++r) {
        qint64 t0 = nowNs();
        map.setDots(list);
        project.push_back(double(nowNs() - t0) / 1e6);
        image.fill(palette.color(QPalette::Window));
        QPainter painter(&image);
        t0 = nowNs();
        map.paint(painter, image.rect(), palette);
        painter.end();
        paint.push_back(double(nowNs() - t0) / 1e6);
    }
    const Stats p = statsOf(project), d = statsOf(paint);
    row(QStringLiteral("map: %1 dots projected: median / max (%2 runs)").arg(dots).arg(runs),
        QStringLiteral("%1 / %2").arg(ms(p.median), ms(p.max)));
    row(QStringLiteral("map: drawn with %1 dots, 1000x1000 px: median / max").arg(dots),
        QStringLiteral("%1 / %2").arg(ms(d.median), ms(d.max)));
    json["map_project_ms"] = toJson(p);
    json["map_draw_ms"] = toJson(d);
}

// The "Who heard me" window given a busy day: 720 starts alternately on 40
// and 20 m, each heard by 28 of 400 receivers spread over the Earth (20,160
// reports): every view filled (filters, tables, map, strip, receivers, bands,
// SNR plot, calibration), as after each reply; and the SNR plot painted.
void whoHeardViews(int runs)
{
    QRandomGenerator random(27);
    QList<lumi::Spot> receivers;
    for (int i = 0; i < 400; ++i) {
        lumi::Spot rx;
        rx.rxSign = QStringLiteral("RX%1").arg(i);
        rx.rxLoc = QStringLiteral("JO22");
        rx.rxLat = std::asin(random.generateDouble() * 2 - 1) * 180 / M_PI;
        rx.rxLon = random.generateDouble() * 360 - 180;
        rx.distanceKm = int(lumi::distanceKm({52.5, 13.4}, {rx.rxLat, rx.rxLon}));
        rx.azimuth = int(lumi::bearingDeg({52.5, 13.4}, {rx.rxLat, rx.rxLon}));
        receivers << rx;
    }
    QList<lumi::HeardStart> starts;
    int reports = 0;
    for (const lumi::BeaconStart &b : dayOfStarts()) {
        lumi::HeardStart h;
        h.utc = b.utc;
        h.bandMetres = b.band;
        h.dialHz = h.sentHz = b.dialHz;
        const int first = int(random.bounded(400));
        for (int k = 0; k < 28; ++k) {
            lumi::Spot rx = receivers[(first + k * 13) % 400];
            rx.time = b.utc;
            rx.snr = int(random.bounded(40)) - 30;
            rx.frequencyHz = b.dialHz + 1530 + int(random.bounded(5)) - 2;
            h.receivers << rx;
        }
        h.farthestSign = h.receivers.front().rxSign;
        h.farthestKm = h.receivers.front().distanceKm;
        reports += h.heardBy();
        starts << h;
    }
    lumi::WhoHeardWindow window;
    window.resize(1180, 720);
    window.setCentre({true, 52.5, 13.4, QStringLiteral("DL1ABC JO62")});
    const QDateTime now = starts.back().utc.addSecs(60);
    std::vector<double> fill, plot;
    QImage image(1000, 700, QImage::Format_RGB32);
    window.snrPlot->resize(image.size());
    for (int r = 0; r < runs; ++r) {
        qint64 t0 = nowNs();
        window.setStarts(starts, now);
        fill.push_back(double(nowNs() - t0) / 1e6);
        t0 = nowNs();
        window.snrPlot->render(&image);
        plot.push_back(double(nowNs() - t0) / 1e6);
    }
    const Stats f = statsOf(fill), p = statsOf(plot);
    row(QStringLiteral("who heard me: every view given %1 reports of 720 starts: median / max").arg(reports),
        QStringLiteral("%1 / %2").arg(ms(f.median), ms(f.max)));
    row(QStringLiteral("who heard me: SNR against distance drawn, %1 reports, 1000x700 px: median / max").arg(reports),
        QStringLiteral("%1 / %2").arg(ms(p.median), ms(p.max)));
    json["who_heard_views_ms"] = toJson(f);
    json["snr_plot_draw_ms"] = toJson(p);
}

int intArg(const QStringList &args, const QString &name, int fallback)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && QByteArray(argv[1]) == "--startup-child")
        return startupChild();
    if (argc > 1 && QByteArray(argv[1]) == "--floor-child")
        return floorChild(argc > 2 && QByteArray(argv[2]) == "--shown");

    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help")) {
        std::printf("lumivarde-bench [--json FILE] [--clicks N] [--ticks N] [--slots N] [--idle-seconds S]\n"
                    "                [--startups N] [--program PATH] [--sets N] [--gets N] [--poll-seconds S]\n"
                    "                [--dots N] [--runs N]\n"
                    "                [--only click|delay|ticks|starts|hops|startup|idle|rigctl|map|spots]\n");
        return 0;
    }
    const QString jsonPath = args.indexOf("--json") >= 0 ? args.value(args.indexOf("--json") + 1) : QString();
    const QString only = args.indexOf("--only") >= 0 ? args.value(args.indexOf("--only") + 1) : QString();
    const QString program = args.indexOf("--program") >= 0 ? args.value(args.indexOf("--program") + 1)
                                                          : QStringLiteral(LUMIVARDE_BIN);
    auto wanted = [&](const char *part) { return only.isEmpty() || only == QLatin1String(part); };

    std::printf("lumivarde-bench: real serial layer into a pseudo-terminal\n");
    if (wanted("click"))
        clickToBytes(intArg(args, "--clicks", 2000));
    if (wanted("delay"))
        pauseAccuracy();
    if (wanted("ticks"))
        beaconTicks(intArg(args, "--ticks", 200));
    if (wanted("starts"))
        beaconStarts(intArg(args, "--slots", 3));
    if (wanted("spots")) {
        spotsParseAndJoin(intArg(args, "--runs", 20));
        beaconStarts(intArg(args, "--slots", 3), true);
    }
    if (wanted("hops"))
        beaconHops(intArg(args, "--slots", 3));
    if (wanted("startup"))
        startup(QCoreApplication::applicationFilePath(), intArg(args, "--startups", 5));
    if (wanted("idle"))
        idleProgram(program, QCoreApplication::applicationFilePath(), intArg(args, "--idle-seconds", 30));
    if (wanted("rigctl"))
        rigctlServer(intArg(args, "--sets", 500), intArg(args, "--gets", 2000), intArg(args, "--poll-seconds", 30),
                     program);
    if (wanted("map")) {
        mapDrawing(intArg(args, "--dots", 20000), 20);
        whoHeardViews(10);
    }

    if (!jsonPath.isEmpty()) {
        QJsonArray rows;
        for (const Row &r : table)
            rows.append(QJsonObject{{"what", r.what}, {"figure", r.figure}});
        json["table"] = rows;
        QFile f(jsonPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(json).toJson()) < 0) {
            std::fprintf(stderr, "lumivarde-bench: cannot write %s\n", qPrintable(jsonPath));
            return 1;
        }
    }
    return 0;
}
