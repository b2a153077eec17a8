// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeardStrip.h"

#include "BandColours.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace lumi {

namespace {
constexpr int kSlots = 24 * 30; // two-minute slots in a day
constexpr qint64 kSlotSecs = 120;
constexpr double kMarkHeight = 6;

qint64 slotOf(const QDateTime &utc)
{
    const qint64 s = utc.toSecsSinceEpoch();
    return s - ((s % kSlotSecs) + kSlotSecs) % kSlotSecs;
}
} // namespace

StripLayout::StripLayout(const QRectF &area, const QDateTime &end)
    : endUtc(end)
{
    const QFontMetricsF fm{QFont()};
    const double left = area.left() + 4, width = std::max(1.0, area.width() - 8);
    const double labels = fm.height() + 5; // room for the hour ticks above the labels
    const double top = area.top() + fm.height() + 2;
    const double marksTop = area.bottom() - labels - kMarkHeight - 1;
    bars = QRectF(left, top, width, std::max(1.0, marksTop - 1 - top));
    marks = QRectF(left, marksTop, width, kMarkHeight);
}

double StripLayout::columnWidth() const
{
    return bars.width() / kSlots;
}

double StripLayout::xOf(const QDateTime &utc) const
{
    // The strip ends with the slot endUtc lies in.
    const qint64 first = slotOf(endUtc) - (kSlots - 1) * kSlotSecs;
    return bars.left() + double(slotOf(utc) - first) / kSlotSecs * columnWidth();
}

QString stripTitle(const QList<HeardStart> &starts, const QDateTime &endUtc)
{
    int most = 0;
    for (const HeardStart &s : starts)
        most = std::max(most, s.heardBy());
    const QString to = endUtc.toUTC().toString(QStringLiteral("HH:mm"));
    if (most == 0)
        return QStringLiteral("Receivers per start, 24 hours to %1 UTC: no reports").arg(to);
    return QStringLiteral("Receivers per start, 24 hours to %1 UTC (most: %2)").arg(to).arg(most);
}

void paintStrip(QPainter &painter, const QRectF &area, const QList<HeardStart> &starts, const QDateTime &endUtc,
                int selected, const QPalette &palette)
{
    const StripLayout layout(area, endUtc);
    const QColor text = palette.color(QPalette::Text);
    painter.save();
    painter.fillRect(area, palette.color(QPalette::Base));
    painter.setFont(QFont());
    const QFontMetricsF fm(painter.font());

    int most = 1; // the bars' scale
    for (const HeardStart &s : starts)
        most = std::max(most, s.heardBy());
    // Narrow columns still show: at least two pixels wide.
    const double w = std::max(2.0, layout.columnWidth());
    const double right = layout.bars.right();
    for (int i = 0; i < starts.size(); ++i) {
        const HeardStart &s = starts[i];
        const double x = layout.xOf(s.utc);
        if (x < layout.bars.left() || x >= right)
            continue;
        if (i == selected)
            painter.fillRect(QRectF(x - 2, layout.bars.top(), w + 4, layout.marks.bottom() - layout.bars.top()),
                             palette.color(QPalette::Highlight));
        const QColor colour = bandColour(s.bandMetres);
        if (s.heardBy() > 0) {
            const double h = std::max(2.0, layout.bars.height() * s.heardBy() / most);
            painter.fillRect(QRectF(x, layout.bars.bottom() - h, w, h), colour);
        }
        painter.fillRect(QRectF(x, layout.marks.top(), w, layout.marks.height()), s.heardBy() > 0 ? colour : text);
    }

    // The axis, every three hours, and the scale.
    painter.setPen(text);
    painter.drawLine(QPointF(layout.bars.left(), layout.bars.bottom() + 0.5),
                     QPointF(right, layout.bars.bottom() + 0.5));
    const qint64 endSlot = slotOf(endUtc);
    const qint64 firstHour = (endSlot - 24 * 3600) / 3600 * 3600 + 3600;
    for (qint64 h = firstHour; h <= endSlot; h += 3600) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(h, Qt::UTC);
        if (at.time().hour() % 3)
            continue;
        const double x = layout.xOf(at);
        painter.drawLine(QPointF(x, layout.marks.bottom()), QPointF(x, layout.marks.bottom() + 3));
        const QString label = at.toString(QStringLiteral("HH"));
        painter.drawText(QPointF(x - fm.horizontalAdvance(label) / 2, area.bottom() - fm.descent() - 1), label);
    }
    painter.drawText(QPointF(layout.bars.left(), area.top() + fm.ascent() + 1), stripTitle(starts, endUtc));
    painter.restore();
}

StripView::StripView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WhoHeardStrip"));
    setAccessibleName(QStringLiteral("Receivers per start, 24 hours"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StripView::setStarts(const QList<HeardStart> &starts, const QDateTime &endUtc, int selected)
{
    m_starts = starts;
    m_end = endUtc;
    m_selected = selected;
    setAccessibleDescription(stripTitle(starts, endUtc));
    update();
}

void StripView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintStrip(p, rect(), m_starts, m_end, m_selected, palette());
}

} // namespace lumi
