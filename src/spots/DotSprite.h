// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

class QPainter;

namespace lumi {

// A dot of `radius` px, in a ring of `ringWidth`, centred on the image's
// middle, which is a corner between pixels. Drawn once and copied to each
// place, so thousands of dots take milliseconds.
QImage dotSprite(const QColor &fill, double radius, const QColor &ring, double ringWidth, qreal dpr);

// Copies the sprite centred on `at`, on whole pixels: copied, not resampled.
void drawSprite(QPainter &painter, QPointF at, const QImage &sprite, qreal dpr);

} // namespace lumi
