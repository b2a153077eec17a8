// SPDX-License-Identifier: GPL-3.0-or-later
// A race the sanitizer must report, made as the panel's threads are: the main
// thread writes a plain counter that a timer on a QThread of its own reads,
// while calls go between them through Qt's queues. tsan_race_probe passes
// only when it is reported, so the build's options and QtHandoffs.cpp are
// shown to hide no race of ours.
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QThread worker;
    worker.start();
    QTimer timer;
    timer.setInterval(1);
    timer.moveToThread(&worker);
    int counter = 0;
    std::atomic<int> reads{0};
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int seen = counter; // no lock: the race
        reads.fetch_add(seen >= 0 ? 1 : 0);
    });
    QMetaObject::invokeMethod(&timer, qOverload<>(&QTimer::start), Qt::BlockingQueuedConnection);
    while (reads.load() < 50) {
        ++counter;
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    QMetaObject::invokeMethod(&timer, &QTimer::stop, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    return 0;
}
