// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MapProjection.h"

#include <QList>
#include <QPainterPath>
#include <QString>
#include <QWidget>

class QPainter;
class QPalette;

namespace lumi {

// A receiver on the map.
struct MapDot
{
    double lat = 0, lon = 0;
    int bandMetres = 0;
    bool selected = false; // one of the selected start's receivers
    // A receiver heard on several bands has a dot for each, side by side
    // around its place: this one's turn of how many.
    int bandIndex = 0, bandCount = 1;
};

// The map of who heard the station: the Earth in an azimuthal equidistant
// projection around it, the coasts, range rings at 5,000, 10,000 and
// 15,000 km, the receivers as dots in their band's colour and the station
// in the middle. The projection of coasts and dots is done when they change,
// not at every paint.
class MapPainter
{
public:
    MapPainter();

    // known false: the station's place is not known yet; the map is drawn
    // around 0, 0 with a note.
    void setCentre(double latDeg, double lonDeg, bool known, const QString &label);
    void setDots(const QList<MapDot> &dots);

    // Where a place is drawn when the map fills `area`.
    QPointF pixelAt(const QRectF &area, double latDeg, double lonDeg) const;
    void paint(QPainter &painter, const QRectF &area, const QPalette &palette) const;

    // The coasts as drawn, in km east and north of the station.
    const QPainterPath &coastKm() const { return m_coastKm; }
    // Bands of the dots, in the coordinated order, for the legend.
    const QList<int> &bands() const { return m_bands; }

private:
    struct Projected
    {
        QPointF km;
        int band;
        bool selected;
        int bandIndex, bandCount;
    };

    AzimuthalEquidistant m_projection;
    bool m_known = false;
    QString m_label;
    QPainterPath m_coastKm;
    QList<MapDot> m_source;
    QList<Projected> m_dots; // unselected first, by band
    bool m_anySelected = false;
    QList<int> m_bands;
};

class MapView final : public QWidget
{
    Q_OBJECT
public:
    explicit MapView(QWidget *parent = nullptr);

    MapPainter &painter() { return m_painter; }
    // After a change through painter().
    void changed() { update(); }

    QSize sizeHint() const override { return QSize(520, 520); }
    QSize minimumSizeHint() const override { return QSize(200, 200); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MapPainter m_painter;
};

} // namespace lumi
