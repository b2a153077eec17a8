// SPDX-License-Identifier: GPL-3.0-or-later
#include "AsNobody.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace lumi::test {

#ifdef Q_OS_UNIX

std::optional<QByteArray> runAsNobody(const std::function<QByteArray()> &work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const QByteArray out = work();
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(pipeFds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                ::_exit(2);
            done += n;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return got;
}
#else
std::optional<QByteArray> runAsNobody(const std::function<QByteArray()> &)
{
    return std::nullopt;
}
#endif

} // namespace lumi::test
