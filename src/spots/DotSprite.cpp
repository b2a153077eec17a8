// SPDX-License-Identifier: GPL-3.0-or-later
#include "DotSprite.h"

#include <QPainter>

#include <cmath>

namespace lumi {

QImage dotSprite(const QColor &fill, double radius, const QColor &ring, double ringWidth, qreal dpr)
{
    const double outer = radius + ringWidth;
    const int side = 2 * int(std::ceil((outer + 1) * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF middle(side / dpr / 2, side / dpr / 2);
    if (ringWidth > 0) {
        p.setBrush(ring);
        p.drawEllipse(middle, outer, outer);
    }
    p.setBrush(fill);
    p.drawEllipse(middle, radius, radius);
    return image;
}

void drawSprite(QPainter &painter, QPointF at, const QImage &sprite, qreal dpr)
{
    const double half = sprite.width() / dpr / 2;
    painter.drawImage(QPointF(std::round(at.x() * dpr) / dpr - half, std::round(at.y() * dpr) / dpr - half), sprite);
}

} // namespace lumi
