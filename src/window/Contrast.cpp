// SPDX-License-Identifier: GPL-3.0-or-later
#include "Contrast.h"

#include <cmath>

namespace lumi {

namespace {

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    auto ch = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(ch(from.red(), to.red()), ch(from.green(), to.green()), ch(from.blue(), to.blue()));
}

} // namespace

double relativeLuminance(const QColor &c)
{
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &fg, const QColor &bg, double minimum)
{
    if (contrastRatio(fg, bg) >= minimum)
        return fg;
    const QColor white(Qt::white), black(Qt::black);
    const QColor toward = contrastRatio(white, bg) >= contrastRatio(black, bg) ? white : black;
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mix(fg, toward, step / 20.0);
        if (contrastRatio(c, bg) >= minimum)
            return c;
    }
    return toward;
}

QColor textOn(const QColor &bg, const QColor &preferred)
{
    if (contrastRatio(preferred, bg) >= kReadableContrast)
        return preferred;
    const QColor white(Qt::white), black(Qt::black);
    return contrastRatio(white, bg) >= contrastRatio(black, bg) ? white : black;
}

} // namespace lumi
