// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace lumi::test {

// A pseudo-terminal pair: the panel opens the slave by its name, the test
// reads what arrived on the master.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slaveName() const { return m_slaveName; }
    int masterFd() const { return m_master; }

    // Reads what is there now, waiting up to timeoutMs for the first bytes and
    // then until quietMs pass with nothing new.
    QByteArray read(int timeoutMs = 2000, int quietMs = 50);
    // Reads until at least n bytes arrived or timeoutMs passed.
    QByteArray readAtLeast(qsizetype n, int timeoutMs = 3000);
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1; // held open so the pair survives the panel's close
    QString m_slaveName;
};

} // namespace lumi::test
