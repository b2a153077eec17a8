// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QScrollBar;

namespace lumi {

// What a bar's value means, so that a screen reader can say it in units.
enum class BarReading { Kilohertz, FineOffset, Calibration };

// The value of a bar as an operator says it: "10100 kHz", "+600 Hz", "-0.1 ppm".
QString barValueText(BarReading reading, int value);

// A screen reader reads the bar's value in its unit: the number in kHz, Hz or
// ppm (all Orca speaks on a change, since Qt 6.4's AT-SPI bridge passes on no
// value text), and the value with its unit as value text and as description,
// which Orca reads on focus. A change also announces the new description.
void readBarAs(QScrollBar *bar, BarReading reading);

// The beacon's arming and stopping buttons tell whether it is armed: the
// arming one as checked while it is, both in their description; after each
// click of either, once its handler has run, the change is announced.
void readAsArming(QPushButton *arm, QPushButton *stop, std::function<bool()> armed);

// A display label is read as what it shows and its current text: "Frequency, Hz: 10100000".
// Its own accessible name stays empty, so each new text is announced.
void readAsDisplay(QLabel *label, const QString &meaning);

} // namespace lumi
