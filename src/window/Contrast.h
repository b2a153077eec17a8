// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace lumi {

// The usual guideline for normal text.
constexpr double kReadableContrast = 4.5;

// Relative luminance and contrast ratio (1 to 21) as the web's accessibility
// guidelines define them.
double relativeLuminance(const QColor &c);
double contrastRatio(const QColor &a, const QColor &b);

// fg itself where it reads on bg; otherwise fg moved toward white (on a dark
// background) or black (on a light one) just far enough, so a colour keeps
// its hue and a dark text becomes a light one.
QColor readableOn(const QColor &fg, const QColor &bg, double minimum = kReadableContrast);

// Of the candidate and black or white, the first that reads on bg.
QColor textOn(const QColor &bg, const QColor &preferred);

} // namespace lumi
