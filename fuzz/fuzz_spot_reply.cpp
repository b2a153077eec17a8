// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR database reply's reader on any bytes: spots or a reason, never
// both; every spot it gives is a place on the Earth (or none) with values in
// range.

#include "spots/SpotQuery.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what, const QByteArray &bytes)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: [%s]\n", what, bytes.left(400).toHex(' ').constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lumi;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<Spot> spots;
    QString why;
    const bool ok = parseSpotReply(bytes, &spots, &why);
    check(ok == why.isEmpty(), "a reason with spots, or none without", bytes);
    check(ok || spots.isEmpty(), "spots from a refused reply", bytes);
    for (const Spot &s : spots) {
        check(s.time.isValid(), "a spot without a time", bytes);
        check(std::isfinite(s.rxLat) && std::abs(s.rxLat) <= 90 && std::isfinite(s.rxLon) && std::abs(s.rxLon) <= 180,
              "a receiver off the Earth", bytes);
        check(s.distanceKm >= 0 && s.frequencyHz >= 0, "a negative distance or frequency", bytes);
        check(s.placed || (s.rxLat == 0 && s.rxLon == 0), "a position for a receiver without one", bytes);
        check(!(s.txSign.startsWith(u'<') && s.txSign.endsWith(u'>') && s.txSign.size() > 2),
              "a type 3 call left in its brackets", bytes);
    }
    const QString words = databaseError(bytes);
    check(words.size() <= 300, "the database's words not cut short", bytes);
    check(databaseError(bytes, bytes.left(8)).size() <= 300, "the words with a header's code not cut short", bytes);
    return 0;
}
