// SPDX-License-Identifier: GPL-3.0-or-later
#include "SnrPlot.h"

#include "BandColours.h"
#include "DotSprite.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumi {

namespace {

constexpr double kKmStep = 2500;
constexpr int kSnrStep = 5;

} // namespace

SnrPlot::SnrPlot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SnrPlot"));
    setAccessibleName(QStringLiteral("SNR against distance"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setPoints({});
}

void SnrPlot::setPoints(const QList<SnrPoint> &points)
{
    m_points = points;
    double far = 0;
    int low = -30, high = 0;
    m_bands.clear();
    for (const SnrPoint &p : points) {
        far = std::max(far, p.km);
        low = std::min(low, p.snr);
        high = std::max(high, p.snr);
        if (!m_bands.contains(p.bandMetres))
            m_bands << p.bandMetres;
    }
    std::sort(m_bands.begin(), m_bands.end(), std::greater<>());
    m_maxKm = std::max(kKmStep, std::ceil(far / kKmStep) * kKmStep);
    m_minSnr = int(std::floor(double(low) / kSnrStep)) * kSnrStep;
    m_maxSnr = int(std::ceil(double(high) / kSnrStep)) * kSnrStep;
    if (m_maxSnr == m_minSnr)
        m_maxSnr += kSnrStep;
    setAccessibleDescription(QStringLiteral("%1 reports, 0 to %2 km across, %3 to %4 dB up")
                                 .arg(points.size())
                                 .arg(QLocale(QLocale::English).toString(qint64(m_maxKm)))
                                 .arg(m_minSnr)
                                 .arg(m_maxSnr));
    update();
}

QRectF SnrPlot::plotArea(const QRectF &area) const
{
    const QFontMetricsF fm(font());
    const double left = fm.horizontalAdvance(QStringLiteral("-30 dB")) + 10, bottom = fm.height() * 2 + 6;
    return area.adjusted(left, fm.height() / 2 + 4, -fm.horizontalAdvance(QStringLiteral("20,000")) / 2 - 4, -bottom);
}

QPointF SnrPlot::pixelAt(const QRectF &area, double km, double snr) const
{
    return inPlot(plotArea(area), km, snr);
}

QPointF SnrPlot::inPlot(const QRectF &p, double km, double snr) const
{
    return {p.left() + km / m_maxKm * p.width(),
            p.bottom() - (snr - m_minSnr) / double(m_maxSnr - m_minSnr) * p.height()};
}

void SnrPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    const QColor base = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
    painter.fillRect(rect(), pal.color(QPalette::Window));
    const QRectF area = rect(), p = plotArea(area);
    painter.fillRect(p, base);
    const QFontMetricsF fm(painter.font());
    const QLocale grouped(QLocale::English);

    // The grid, its figures and the axes' names.
    QPen grid(blend(base, text, 0.2), 1);
    grid.setCosmetic(true);
    for (double km = 0; km <= m_maxKm + 1; km += kKmStep) {
        const double x = inPlot(p, km, m_minSnr).x();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, p.top()), QPointF(x, p.bottom()));
        painter.setPen(text);
        const QString label = grouped.toString(qint64(km));
        painter.drawText(QPointF(x - fm.horizontalAdvance(label) / 2, p.bottom() + fm.ascent() + 2), label);
    }
    const int snrStep = (m_maxSnr - m_minSnr) > 40 ? 2 * kSnrStep : kSnrStep;
    for (int snr = m_minSnr; snr <= m_maxSnr; snr += snrStep) {
        const double y = inPlot(p, 0, snr).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(p.left(), y), QPointF(p.right(), y));
        painter.setPen(text);
        const QString label = QStringLiteral("%1 dB").arg(snr);
        painter.drawText(QPointF(p.left() - fm.horizontalAdvance(label) - 5, y + fm.ascent() / 2 - 1), label);
    }
    painter.drawText(QRectF(p.left(), p.bottom() + fm.height() + 2, p.width(), fm.height()), Qt::AlignHCenter,
                     QStringLiteral("distance, km"));

    // The reports: a dot drawn once per band and copied to each place, so
    // a day's twenty thousand take milliseconds.
    painter.setRenderHint(QPainter::Antialiasing);
    const double dot = std::clamp(std::min(p.width(), p.height()) / 90, 3.0, 6.0);
    const qreal dpr = devicePixelRatioF();
    for (int band : std::as_const(m_bands)) {
        const QImage sprite = dotSprite(bandColour(band), dot / 2, QColor(), 0, dpr);
        for (const SnrPoint &s : m_points)
            if (s.bandMetres == band)
                drawSprite(painter, inPlot(p, s.km, s.snr), sprite, dpr);
    }

    // The legend, top right.
    QPointF legend(p.right() - fm.horizontalAdvance(QStringLiteral("160 m")) - 2 * dot - 8, p.top() + fm.ascent() + 4);
    for (int band : std::as_const(m_bands)) {
        painter.setPen(QPen(bandColour(band), 2 * dot / 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(legend + QPointF(dot, -fm.ascent() / 2 + 1));
        painter.setPen(text);
        painter.drawText(legend + QPointF(2 * dot + 4, 0), QStringLiteral("%1 m").arg(band));
        legend.ry() += fm.height();
    }
    if (m_points.isEmpty()) {
        painter.setPen(text);
        painter.drawText(p, Qt::AlignCenter, QStringLiteral("No reports in the chosen band and time."));
    }
}

} // namespace lumi
