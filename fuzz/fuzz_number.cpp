// SPDX-License-Identifier: GPL-3.0-or-later
// NumberValue of any text, and NumberText of what it gives.

#include "common/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what, const QString &text, double v)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: [%s] -> %.17g\n", what, text.toUtf8().constData(), v);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        bool fits = true;
        const double v = lumi::NumberValue(text, &fits);
        check(std::isfinite(v), "value not finite", text, v);
        check(fits || v == 0, "a number too large must give 0", text, v);

        const QString shown = lumi::NumberText(v);
        check(!shown.isEmpty(), "no text for a finite value", text, v);
        check(shown[0] == u' ' || shown[0] == u'-', "no sign place", text, v);
        for (QChar c : shown.mid(1))
            check(QStringLiteral("0123456789.E+-").contains(c), "stray character in the text", text, v);
        check(!shown.contains(QStringLiteral("inf"), Qt::CaseInsensitive)
                  && !shown.contains(QStringLiteral("nan"), Qt::CaseInsensitive),
              "inf or nan in the text", text, v);

        // The text reads back as the same number, to its 15 digits, and shows
        // the same. The largest doubles are the known exception: rounded to
        // 15 digits (" 1.79769313486232E+308") they lie beyond any double.
        bool backFits = false;
        const double back = lumi::NumberValue(shown, &backFits);
        if (!backFits && std::fabs(v) >= 1.797693134862315e308)
            continue;
        check(backFits, "its own text does not fit", shown, v);
        check(back == v || std::fabs(back - v) <= 1e-14 * std::fabs(v), "text reads back as another number", shown, back);
        check(lumi::NumberText(back) == shown, "text of the read-back differs", shown, back);
    }
    return 0;
}
