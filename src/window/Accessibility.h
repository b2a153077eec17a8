// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QScrollBar;

namespace lumi {

// What a bar's value means, so that a screen reader can say it in units.
enum class BarReading { Kilohertz, FineOffset, Calibration };

// The value of a bar as an operator says it: "10100 kHz", "+600 Hz", "-0.1 ppm".
QString barValueText(BarReading reading, int value);

// A screen reader reads the bar's value in its units, beside the number.
void readBarAs(QScrollBar *bar, BarReading reading);

// A display label is read as what it shows and its current text: "Frequency, Hz: 10100000".
// Its own accessible name stays empty, so each new text is announced.
void readAsDisplay(QLabel *label, const QString &meaning);

} // namespace lumi
