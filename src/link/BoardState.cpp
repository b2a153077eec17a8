// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardState.h"

#include "common/NumberText.h"

#include <cmath>

namespace lumi {

namespace {

// Keeps an account of the board from the lines sent to it, each line's first character choosing
// what changes. expectDial() leaves a prediction that the next lineSent() takes up if the figures
// agree. Changes to the dial, the target or the told flag set their fields first and then call the
// listener, which therefore reads the new state.
constexpr qint64 kPartsPerUnit = 10'000'000; // calibration counts in 0.1 ppm

// C++ division cuts toward zero, so an inexact negative quotient is one too high: -7 / 2 gives -3,
// and this gives -4.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A line's figure in whole hertz; a figure beyond any dial is kept at the edge.
qint64 wholeHz(double hz)
{
    constexpr double kEdge = 1e15;
    // Written as a negated test so that NaN also ends here and never reaches llround().
    if (!(hz > -kEdge))
        return qint64(-kEdge);
    if (!(hz < kEdge))
        return qint64(kEdge);
    return std::llround(hz);
}

double figure(const QByteArray &line)
{
    return NumberValue(QString::fromLatin1(line.mid(1)));
}

} // namespace

qint64 calibratedHz(qint64 hz, int calibration)
{
    // A dial within 10^15 Hz and |c| <= 2000: the product stays inside 64 bits.
    return floorDiv(hz * (kPartsPerUnit + calibration), kPartsPerUnit);
}

void BoardState::lineSent(const QByteArray &line)
{
    // Taken and cleared before anything else: a prediction lasts for one line, even an empty or
    // unrelated one.
    const std::optional<Dial> expected = std::exchange(m_expected, std::nullopt);
    if (line.isEmpty())
        return;
    switch (line[0]) {
    case 'f': {
        Dial d;
        d.sentHz = wholeHz(figure(line));
        d.dialHz = d.sentHz;
        // After expectDial(7038600, -3) the figure 7038597 matches, and the dial stays 7038600;
        // any other figure counts as an uncalibrated dial.
        if (expected && expected->sentHz == d.sentHz)
            d = *expected;
        m_dial = d;
        m_toldSinceOpen = true;
        changed();
        break;
    }
    case 'F': {
        Dial d;
        d.letter = 'F';
        d.sentHz = wholeHz(figure(line) * 1000);
        d.dialHz = d.sentHz;
        m_dial = d;
        m_toldSinceOpen = true;
        changed();
        break;
    }
    case 'a':
    case 'b':
        (line[0] == 'a' ? m_a : m_b).hz = figure(line);
        break;
    case 'A':
    case 'B':
        if (line.size() == 3 && line[1] == ' ' && (line[2] == '0' || line[2] == '1'))
            (line[0] == 'A' ? m_a : m_b).on = line[2] == '1';
        break;
    case 'C':
        m_stored = figure(line);
        break;
    case 'w':
        m_power = QString::fromLatin1(line.mid(1));
        break;
    default:
        break;
    }
}

void BoardState::portOpened()
{
    m_expected.reset();
    if (!m_toldSinceOpen)
        return;
    m_toldSinceOpen = false;
    changed();
}

void BoardState::expectDial(qint64 dialHz, int calibration)
{
    m_expected = Dial{dialHz, calibratedHz(dialHz, calibration), calibration, 'f'};
}

void BoardState::tuneBegins(qint64 dialHz)
{
    m_target = dialHz;
    changed();
}

void BoardState::tuneEnds()
{
    if (!m_target)
        return;
    m_target.reset();
    changed();
}

qint64 BoardState::dialHz(qint64 panelDial) const
{
    // A tune under way hides the intermediate dial that lineSent() records.
    if (m_target)
        return *m_target;
    return m_dial ? m_dial->dialHz : panelDial;
}

void BoardState::changed()
{
    if (onDialChanged)
        onDialChanged();
}

} // namespace lumi
