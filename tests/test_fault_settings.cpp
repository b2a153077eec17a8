// SPDX-License-Identifier: GPL-3.0-or-later
// Strange settings files, each through the whole road: the real panel loads
// it, starts, and writes it back when its window closes.

#include "Pty.h"
#include "SerialPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumi;
using namespace lumi::test;

namespace {

const QString kCaption = QStringLiteral("Lumivarde  WSPR  COM");

QByteArray randomBytes(qsizetype n, quint32 seed, bool printable)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (char &c : out)
        c = printable ? char(0x20 + gen.bounded(0x5f)) : char(gen.bounded(256));
    return out;
}

QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool hasControlCharacters(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Frees a start that hangs on reading (a fifo, a terminal) after a while, so
// the fault shows as a failed check instead of a hung test.
class Unblocker
{
public:
    explicit Unblocker(std::function<void()> release)
        : m_thread([this, release = std::move(release)] {
            std::unique_lock lock(m_mutex);
            if (!m_cv.wait_for(lock, std::chrono::seconds(6), [this] { return m_done; }))
                release();
        })
    {
    }
    ~Unblocker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

// The file after the exit is the one line the panel wrote: the port field's
// text and CR LF, a regular file, with nothing left beside it.
void verifySavedAsOneLine(const SerialPanel &p, const QStringList &alsoInFolder = {})
{
    const QFileInfo saved(p.settingsPath);
    QVERIFY(saved.isFile());
    QVERIFY(!saved.isSymLink());
    QCOMPARE(readRaw(p.settingsPath), p.form.Text1->text().toLatin1() + "\r\n");
    QStringList expected = alsoInFolder;
    expected << QStringLiteral("Lumivarde.ini");
    expected.sort();
    QCOMPARE(QDir(p.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name),
             expected);
}

bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

class TestFaultSettings : public QObject
{
    Q_OBJECT
private slots:
    void strangeContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("portText"); // what the start must read; empty: any sound text

        QByteArray million = "5\r\n" + randomBytes(1000000 - 3, 1, false);
        QTest::newRow("one million bytes behind a short line") << million << "5";
        QTest::newRow("one million bytes, no line end") << QByteArray(1000000, '7') << "";
        QTest::newRow("one million line ends") << QByteArray(1000000, '\n') << "2";
        QTest::newRow("binary bytes") << randomBytes(4096, 2, false) << "";
        QTest::newRow("binary bytes, NUL first") << QByteArray(1, '\0') + randomBytes(4096, 3, false) << "";
        QTest::newRow("first line of 100,000 characters")
            << randomBytes(100000, 4, true).replace(',', 'c').replace('"', 'q') + "\r\n3\r\n" << "";
        QTest::newRow("first line of 100,000 digits") << QByteArray(100000, '1') + "\r\n3\r\n" << "";
        QTest::newRow("CR-only line ends") << QByteArray("ttyUSB1\r4\r5\r") << "ttyUSB1";
        QTest::newRow("CR-only, empty first line") << QByteArray("\r4\r") << "2";
        QTest::newRow("only a quote") << QByteArray("\"") << "2";
        QTest::newRow("8-bit text") << QByteArray("k\xe9y\xff\r\n") << QString::fromLatin1("k\xe9y\xff");
    }
    void strangeContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, portText);
        SerialPanel p(content);
        QVERIFY(p.start());
        const QString text = p.form.Text1->text();
        if (!portText.isEmpty())
            QCOMPARE(text, portText);
        QVERIFY(!text.isEmpty());
        QVERIFY(!hasControlCharacters(text));
        QVERIFY(p.form.windowTitle().startsWith(kCaption + text));
        QVERIFY(!hasControlCharacters(p.form.windowTitle()));

        QVERIFY(p.form.close());
        verifySavedAsOneLine(p);
        QVERIFY(!p.serial.isOpen());
    }

    void linkAtItsName_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("portText");
        QTest::newRow("to a file") << "file" << "5";
        QTest::newRow("dangling") << "missing" << "2";
        QTest::newRow("to itself") << "self" << "2";
        QTest::newRow("to a folder") << "folder" << "2";
        QTest::newRow("to /dev/zero") << "/dev/zero" << "2";
        QTest::newRow("to /dev/urandom") << "/dev/urandom" << "2";
        QTest::newRow("to a fifo") << "fifo" << "2";
        QTest::newRow("to a pseudo-terminal") << "pty" << "2";
    }
    void linkAtItsName()
    {
        QFETCH(QString, target);
        QFETCH(QString, portText);
        SerialPanel p;
        Pty pty;
        QVERIFY(pty.isValid());
        QStringList beside;
        QString to = target;
        if (target == "file" || target == "missing" || target == "folder" || target == "fifo") {
            to = p.dir.filePath(target);
            if (target != "missing")
                beside << target;
        }
        if (target == "file") {
            QFile f(to);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("5\r\n");
        } else if (target == "folder") {
            QVERIFY(QDir(p.dir.path()).mkdir(target));
        } else if (target == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(to).constData(), 0600) == 0);
        } else if (target == "self") {
            to = p.settingsPath;
        } else if (target == "pty") {
            to = pty.slaveName();
        }
        QVERIFY(QFile::link(to, p.settingsPath));

        QElapsedTimer started;
        started.start();
        {
            const QByteArray fifo = QFile::encodeName(p.dir.filePath("fifo"));
            const int master = pty.masterFd();
            Unblocker unblock([fifo, master] {
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                // Hang up the terminal: the master gives way to /dev/null.
                const int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, master);
                ::close(null);
            });
            QVERIFY(p.start());
        }
        QVERIFY2(started.elapsed() < 4000, "the start hung on reading the settings");
        QCOMPARE(p.form.Text1->text(), portText);

        QVERIFY(p.form.close());
        verifySavedAsOneLine(p, beside);
        if (target == "file")
            QCOMPARE(readRaw(to), QByteArray("5\r\n"));
        QCOMPARE(pty.read(100, 10), QByteArray());
    }

    void unwritableFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("/proc, that not even root writes") << "proc";
        QTest::newRow("immutable folder with an old file") << "immutable";
        QTest::newRow("a folder at its name") << "folder";
    }
    void unwritableFolder()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath("Lumivarde.ini");
        QByteArray before = "<missing>";
        if (kind == "proc") {
            path = QStringLiteral("/proc/Lumivarde.ini");
        } else if (kind == "immutable") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("7\r\n");
            f.close();
            before = "7\r\n";
            if (!setImmutable(dir.path(), true))
                QSKIP("this file system keeps no immutable flag");
        } else {
            QVERIFY(QDir(dir.path()).mkdir("Lumivarde.ini"));
            before = readRaw(path);
        }
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        {
            SerialPanel p(path);
            QVERIFY(p.start());
            QCOMPARE(p.form.Text1->text(), kind == "immutable" ? QString("7") : QString("2"));
            p.form.Text1->setText("ttyUSB3");
            QVERIFY(p.form.close());
            QVERIFY(!p.serial.isOpen());
        }
        if (kind == "immutable")
            setImmutable(dir.path(), false);
        QCOMPARE(readRaw(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    }
};

QTEST_MAIN(TestFaultSettings)
#include "test_fault_settings.moc"
