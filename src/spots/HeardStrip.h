// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SpotTypes.h"

#include <QRectF>
#include <QWidget>

class QPainter;
class QPalette;

namespace lumi {

// The places of the 24-hour strip's parts in its area: a column per
// two-minute slot, the bars (receivers) growing up from bars.bottom(), a
// mark per logged start under them, and the hours below.
struct StripLayout
{
    QRectF bars, marks;
    QDateTime endUtc;

    StripLayout(const QRectF &area, const QDateTime &endUtc);
    // The left edge of the column of the slot `utc` falls in; its width.
    double xOf(const QDateTime &utc) const;
    double columnWidth() const;
};

// Every start of the 24 hours before endUtc: a bar in its band's colour as
// high as its receivers, and a mark under it, in the text colour where no
// one heard it. The selected start (an index into starts, -1: none) is
// underlaid in the highlight colour.
void paintStrip(QPainter &painter, const QRectF &area, const QList<HeardStart> &starts, const QDateTime &endUtc,
                int selected, const QPalette &palette);

// The strip's title: its end and the most receivers a start had, or that
// there were no reports.
QString stripTitle(const QList<HeardStart> &starts, const QDateTime &endUtc);

class StripView final : public QWidget
{
    Q_OBJECT
public:
    explicit StripView(QWidget *parent = nullptr);

    void setStarts(const QList<HeardStart> &starts, const QDateTime &endUtc, int selected);

    QSize sizeHint() const override { return QSize(520, 110); }
    QSize minimumSizeHint() const override { return QSize(200, 80); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<HeardStart> m_starts;
    QDateTime m_end;
    int m_selected = -1;
};

} // namespace lumi
