// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pty.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace lumi::test {

Pty::Pty()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // Raw, so the line discipline passes CR and LF through untouched.
    termios tio;
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Not inherited by the programs a test starts: a child holding the
    // master would look like the pair's provider.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slaveName = QString::fromLocal8Bit(name);
}

Pty::~Pty()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

void Pty::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

QByteArray Pty::read(int timeoutMs, int quietMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    int wait = timeoutMs;
    while (m_master >= 0) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
        wait = quietMs;
    }
    return out;
}

QByteArray Pty::readAtLeast(qsizetype n, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (m_master >= 0 && out.size() < n && t.elapsed() < timeoutMs) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, int(timeoutMs - t.elapsed())) <= 0)
            break;
        char buf[4096];
        const ssize_t got = ::read(m_master, buf, sizeof buf);
        if (got <= 0)
            break;
        out.append(buf, got);
    }
    return out;
}

} // namespace lumi::test
