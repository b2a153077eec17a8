// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumi {

// The text of a number as the panel shows and sends it: one leading blank for
// zero or more, "-" for negatives, no "0" before the point of a fraction
// between -1 and 1, at most 15 significant digits, no thousands separators.
// Magnitudes of 1E15 and more, and fractions below 1E-4, take the exponent
// form " 1E+15" / " 1.5E-05". A value that is not finite has no text: the
// result is empty, so it can never put "inf" or "nan" into a command.
QString NumberText(double x);

// The number a typed text stands for. Blanks, tabs and line feeds anywhere are
// ignored; the longest leading decimal number is taken (sign, digits, "."
// digits, exponent with E); no leading number gives 0. A number too large for
// a double gives 0 and sets *fits to false: callers treat it as no number.
double NumberValue(const QString &text, bool *fits = nullptr);

} // namespace lumi
