// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace lumi {

// The frequency an "f" line carries for a dial and a calibration (0.1 ppm):
// floor(hz x (10^7 + c) / 10^7), toward minus infinity.
qint64 calibratedHz(qint64 hz, int calibration);

// What the board was last told, read off each command line as it goes out.
// The board answers nothing, so this is the panel's one account of where it
// is: the beacon, its log, the status line and rigctld ask here, never a
// display's text. On the window's thread, where every line is sent.
class BoardState
{
public:
    // The board's tuned frequency, from its last "f" or "F" line.
    struct Dial
    {
        qint64 dialHz = 0; // where it is tuned, before calibration ("F": kHz x 1000)
        qint64 sentHz = 0; // the figure the line carried, in Hz
        int calibration = 0; // applied to an "f" line's dial; 0 for "F"
        char letter = 'f';
        bool operator==(const Dial &) const = default;
    };
    struct Output
    {
        std::optional<double> hz; // "a" / "b", as sent
        std::optional<bool> on;   // "A 1" / "A 0"
    };

    // Every line SendCommand writes, without its CR LF.
    void lineSent(const QByteArray &line);
    // Each OpenPort: a board behind a new open (its DTR pulse may reset it)
    // has not been told its dial yet.
    void portOpened();
    // The next "f" line is `dialHz` with `calibration` applied; so its dial
    // is known exactly, not guessed back from the figure.
    void expectDial(qint64 dialHz, int calibration);

    const std::optional<Dial> &dial() const { return m_dial; }
    // Whether an "f" or "F" line went out since the last OpenPort.
    bool dialToldSinceOpen() const { return m_toldSinceOpen; }

    // A tune of more than one line under way (a preset's two lines, 200 ms
    // apart): where it goes. The step in between is no place to report.
    void tuneBegins(qint64 dialHz);
    void tuneEnds();
    std::optional<qint64> tuneTarget() const { return m_target; }

    // The dial to name: the one a tune under way goes to, the one last told,
    // or `panelDial` (the bars) while nothing was told yet.
    qint64 dialHz(qint64 panelDial) const;

    const Output &output(char which) const { return which == 'b' || which == 'B' ? m_b : m_a; }
    // The calibration "Save" stored on the board ("C").
    std::optional<double> storedCalibration() const { return m_stored; }
    // The power text of the last start ("w"); none before the first.
    const std::optional<QString> &lastStartPower() const { return m_power; }

    // After each change of the dial, the target or the told flag.
    std::function<void()> onDialChanged;

private:
    void changed();

    std::optional<Dial> m_dial;
    std::optional<Dial> m_expected;
    std::optional<qint64> m_target;
    bool m_toldSinceOpen = false;
    Output m_a, m_b;
    std::optional<double> m_stored;
    std::optional<QString> m_power;
};

} // namespace lumi
