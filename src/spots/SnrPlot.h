// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QWidget>

namespace lumi {

// A report on the plot: how far it was heard and how strongly.
struct SnrPoint
{
    double km = 0;
    int snr = 0;
    int bandMetres = 0;
};

// SNR against distance: a dot per report in its band's colour, distance
// across (from 0, in steps of 2,500 km up to the farthest), SNR up (in steps
// of 5 dB over what was heard, -30 to 0 dB at least).
class SnrPlot final : public QWidget
{
    Q_OBJECT
public:
    explicit SnrPlot(QWidget *parent = nullptr);

    void setPoints(const QList<SnrPoint> &points);
    const QList<SnrPoint> &points() const { return m_points; }

    // Where a report lands when the plot fills `area`; and the axes' ranges.
    QPointF pixelAt(const QRectF &area, double km, double snr) const;
    double maxKm() const { return m_maxKm; }
    int minSnr() const { return m_minSnr; }
    int maxSnr() const { return m_maxSnr; }

    QSize sizeHint() const override { return QSize(520, 360); }
    QSize minimumSizeHint() const override { return QSize(220, 160); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF plotArea(const QRectF &area) const;
    QPointF inPlot(const QRectF &plot, double km, double snr) const;

    QList<SnrPoint> m_points;
    QList<int> m_bands;
    double m_maxKm = 2500;
    int m_minSnr = -30, m_maxSnr = 0;
};

} // namespace lumi
