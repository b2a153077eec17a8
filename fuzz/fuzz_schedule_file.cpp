// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon schedule file's parser on any bytes: sound settings or nothing
// chosen, and what it gave writes out to bytes that read back the same.

#include "beacon/BeaconSchedule.h"
#include "beacon/ScheduleFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what, const QByteArray &bytes)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: [%s]\n", what, bytes.toHex(' ').constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lumi;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ScheduleFile::Reading reading = ScheduleFile::parse(bytes);
    const BeaconPlan &plan = reading.plan;
    check(reading.sound() || ScheduleFile::Settings(reading) == ScheduleFile::Settings{}, "an odd file chose something",
          bytes);
    check(reading.line >= 0, "a problem on a line before the first", bytes);
    check(plan.percent >= 1 && plan.percent <= 100, "percentage out of range", bytes);
    // The bands are WSPR presets, each once, in the coordinated order.
    qsizetype next = 0;
    for (int metres : plan.bands) {
        while (next < qsizetype(std::size(kWsprBands)) && kWsprBands[next] != metres)
            ++next;
        check(next < qsizetype(std::size(kWsprBands)), "a band out of order or no preset", bytes);
        ++next;
    }
    if (reading.power)
        check(isWsprPowerLevel(*reading.power), "a power that is no WSPR level", bytes);
    if (reading.dialHz)
        check(*reading.dialHz % 20 == 0 && *reading.dialHz >= ScheduleFile::kMinDialHz
                  && *reading.dialHz <= ScheduleFile::kMaxDialHz,
              "a dial the bars cannot reach", bytes);
    const QByteArray written = ScheduleFile::format(reading);
    const ScheduleFile::Reading back = ScheduleFile::parse(written);
    check(back.sound() && ScheduleFile::Settings(back) == ScheduleFile::Settings(reading),
          "written settings read back otherwise", bytes);
    return 0;
}
