// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClockHealth.h"

#ifdef Q_OS_LINUX
#include <sys/timex.h>
#endif

namespace lumi {

std::optional<ClockReading> KernelClockHealth::read() const
{
#ifdef Q_OS_LINUX
    timex tx{};
    tx.modes = 0; // read only
    const int state = ::ntp_adjtime(&tx);
    if (state == -1)
        return std::nullopt;
    return ClockReading{state != TIME_ERROR && !(tx.status & STA_UNSYNC), qint64(tx.maxerror)};
#else
    return std::nullopt;
#endif
}

StatusFact describeClock(const std::optional<ClockReading> &reading)
{
    if (!reading)
        return {};
    const QString error = reading->maxErrorUs >= 1000000
                              ? QStringLiteral("%1 s").arg(double(reading->maxErrorUs) / 1e6, 0, 'f', 1)
                              : QStringLiteral("%1 ms").arg(reading->maxErrorUs / 1000);
    const QString fix = QStringLiteral("Run a time service such as systemd-timesyncd or chrony "
                                       "(\"sudo apt install systemd-timesyncd\"). The beacon still starts its slots.");
    if (!reading->synchronised)
        return {PortState::Unknown, true,
                QStringLiteral("Clock not synchronised: WSPR slots may be off; run systemd-timesyncd or chrony"),
                QStringLiteral("The system clock is not synchronised (the kernel states a maximum error of %1); "
                               "WSPR starts by it may be off time and not decoded. %2")
                    .arg(error, fix)};
    if (reading->maxErrorUs > kClockErrorLimitUs)
        return {PortState::Unknown, true,
                QStringLiteral("Clock may be %1 off: WSPR slots too; check systemd-timesyncd or chrony").arg(error),
                QStringLiteral("The system clock may be up to %1 off (the kernel's maximum error); WSPR starts by "
                               "it may not be decoded. %2")
                    .arg(error, fix)};
    return {};
}

} // namespace lumi
