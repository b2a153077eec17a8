// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapView.h"

#include "BandColours.h"
#include "Coastlines.h"
#include "DotSprite.h"
#include "common/WsprBands.h"

#include <QLocale>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace lumi {

namespace {

constexpr int kRingsKm[] = {5000, 10000, 15000};
constexpr double kPi = 3.14159265358979323846;

struct Frame
{
    QPointF centre;
    double radius; // px of the rim
    double scale;  // px per km
    double dot;    // px, a dot's radius
};

Frame frameOf(const QRectF &area)
{
    const double side = std::min(area.width(), area.height());
    const double radius = std::max(1.0, side / 2 - std::max(4.0, side * 0.01));
    return {area.center(), radius, radius / AzimuthalEquidistant::edgeKm(), std::clamp(side / 170, 2.5, 6.0)};
}

} // namespace

MapPainter::MapPainter()
    : m_projection(0, 0)
{
    setCentre(0, 0, false, QString());
}

void MapPainter::setCentre(double latDeg, double lonDeg, bool known, const QString &label)
{
    m_projection = AzimuthalEquidistant(latDeg, lonDeg);
    m_known = known;
    m_label = label;
    m_coastKm = QPainterPath();
    for (const QPolygonF &line : coastlines()) {
        bool pen = false;
        QPointF last;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QPointF km = m_projection.project(line[i].y(), line[i].x());
            // Near the antipode neighbours can land on opposite sides of the
            // rim: a segment drawn much longer than it is on the Earth is
            // left out rather than drawn across the map.
            const bool torn = pen && std::hypot(km.x() - last.x(), km.y() - last.y())
                                         > 5 * distanceKm({line[i - 1].y(), line[i - 1].x()}, {line[i].y(), line[i].x()})
                                               + 1000;
            if (pen && !torn)
                m_coastKm.lineTo(km);
            else
                m_coastKm.moveTo(km);
            pen = true;
            last = km;
        }
    }
    // The dots keep their places on the Earth; project them again.
    setDots(QList<MapDot>(m_source));
}

void MapPainter::setDots(const QList<MapDot> &dots)
{
    m_source = dots;
    m_dots.clear();
    m_dots.reserve(dots.size());
    m_anySelected = false;
    QList<int> bands;
    for (const MapDot &d : dots) {
        m_dots.append({m_projection.project(d.lat, d.lon), d.bandMetres, d.selected, d.bandIndex, std::max(1, d.bandCount)});
        m_anySelected |= d.selected;
        if (!bands.contains(d.bandMetres))
            bands << d.bandMetres;
    }
    // The selected on top; each band in one run, so one pen draws it.
    std::stable_sort(m_dots.begin(), m_dots.end(), [](const Projected &a, const Projected &b) {
        return std::pair(a.selected, a.band) < std::pair(b.selected, b.band);
    });
    m_bands = inWsprOrder(bands);
}

QPointF MapPainter::pixelAt(const QRectF &area, double latDeg, double lonDeg) const
{
    const Frame f = frameOf(area);
    const QPointF km = m_projection.project(latDeg, lonDeg);
    return f.centre + QPointF(km.x() * f.scale, -km.y() * f.scale);
}

void MapPainter::paint(QPainter &painter, const QRectF &area, const QPalette &palette) const
{
    const Frame f = frameOf(area);
    const QColor base = palette.color(QPalette::Base), text = palette.color(QPalette::Text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The Earth's disc.
    QPen rim(blend(base, text, 0.45), 1.2);
    rim.setCosmetic(true);
    painter.setPen(rim);
    painter.setBrush(base);
    painter.drawEllipse(f.centre, f.radius, f.radius);

    // Coasts, in km, under one transform.
    painter.save();
    painter.translate(f.centre);
    painter.scale(f.scale, -f.scale);
    QPen coast(blend(base, text, 0.5), 1.0);
    coast.setCosmetic(true);
    painter.setPen(coast);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_coastKm);
    painter.restore();

    // Range rings, labelled on the way north.
    painter.setBrush(Qt::NoBrush);
    QFont small = painter.font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * std::clamp(f.radius / 260, 0.8, 1.4)));
    painter.setFont(small);
    QPen ring(blend(base, text, 0.35), 1.0, Qt::DashLine);
    ring.setCosmetic(true);
    const QLocale grouped(QLocale::English);
    for (int km : kRingsKm) {
        const double r = km * f.scale;
        painter.setPen(ring);
        painter.drawEllipse(f.centre, r, r);
        painter.setPen(blend(base, text, 0.7));
        painter.drawText(QPointF(f.centre.x() + 3, f.centre.y() - r - 3), grouped.toString(km) + QStringLiteral(" km"));
    }

    // Receivers: a selection fades the others. A dot is a small picture
    // drawn once per band and copied to each place: thousands of them in a
    // few milliseconds.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qsizetype firstSelected =
        std::find_if(m_dots.cbegin(), m_dots.cend(), [](const Projected &p) { return p.selected; }) - m_dots.cbegin();
    auto drawGroup = [&](qsizetype from, qsizetype to, double radius, double alpha, double ring) {
        QImage dot;
        for (qsizetype i = from; i < to; ++i) {
            if (i == from || m_dots[i].band != m_dots[i - 1].band) {
                QColor c = bandColour(m_dots[i].band);
                c.setAlphaF(float(alpha));
                dot = dotSprite(c, radius, text, ring, dpr);
            }
            QPointF at = f.centre + QPointF(m_dots[i].km.x() * f.scale, -m_dots[i].km.y() * f.scale);
            if (m_dots[i].bandCount > 1 && !m_dots[i].selected) {
                // Around the place, clockwise from north, touching; the
                // chosen start's receivers stay on their places, over them.
                const double turn = 2 * kPi * m_dots[i].bandIndex / m_dots[i].bandCount;
                const double away = radius / std::sin(kPi / std::max(2, m_dots[i].bandCount));
                at += QPointF(away * std::sin(turn), -away * std::cos(turn));
            }
            drawSprite(painter, at, dot, dpr);
        }
    };
    drawGroup(0, firstSelected, f.dot, m_anySelected ? 0.45 : 1.0, 0);
    drawGroup(firstSelected, m_dots.size(), f.dot * 1.5, 1.0, 1.5);

    // The station.
    const double arm = f.dot * 2;
    QPen station(text, 2);
    painter.setPen(station);
    painter.drawLine(f.centre - QPointF(arm, 0), f.centre + QPointF(arm, 0));
    painter.drawLine(f.centre - QPointF(0, arm), f.centre + QPointF(0, arm));
    if (m_known && !m_label.isEmpty())
        painter.drawText(f.centre + QPointF(arm + 2, arm + painter.fontMetrics().ascent()), m_label);

    // The legend, top left.
    const QFontMetricsF fm(painter.font());
    QPointF at = area.topLeft() + QPointF(6, 6 + fm.ascent());
    for (int band : m_bands) {
        painter.setPen(QPen(bandColour(band), 2 * f.dot, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(at + QPointF(f.dot, -fm.ascent() / 2 + 1));
        painter.setPen(text);
        painter.drawText(at + QPointF(2 * f.dot + 4, 0), QStringLiteral("%1 m").arg(band));
        at.ry() += fm.height();
    }
    if (!m_known) {
        painter.setPen(text);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                         QStringLiteral("The station's place is not known yet: type its locator, or wait for its "
                                        "first spot."));
    }
    painter.restore();
}

MapView::MapView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WhoHeardMap"));
    setAccessibleName(QStringLiteral("Map of the receivers"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    m_painter.paint(p, rect(), palette());
}

} // namespace lumi
