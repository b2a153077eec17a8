// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumi::board {

enum class Kind {
    Tune,            // "f" + Hz
    TuneKilohertz,   // "F" + kHz
    Calibration,     // "C" + 0.1 ppm
    OutputFrequency, // "a"/"b" + Hz
    OutputSwitch,    // "A 1", "A 0", "B 1", "B 0"
    BeaconStart,     // "w" + power in dBm
    Unreadable,      // anything else; meaning says why
};

// One received line, decoded.
struct Decoded
{
    Kind kind = Kind::Unreadable;
    QByteArray bytes; // as received, line end included
    QString text;     // the command text without CR LF
    char output = 0;  // 'A' or 'B' for the output commands
    double value = 0; // Hz, kHz, calibration or dBm
    bool on = false;  // output switches
    QString meaning;  // "tune 7038.600 kHz", or why the line is unreadable
};

// Decodes one line as the panel frames it: command text, then CR LF. Pure:
// the same bytes always give the same result.
Decoded decodeLine(const QByteArray &line);

// "66 20 37 0D 0A"
QString hexBytes(const QByteArray &bytes);

const char *kindName(Kind kind);

// Cuts a byte stream into lines at each LF; bytes after the last LF wait for more.
class LineSplitter
{
public:
    QList<QByteArray> feed(const QByteArray &chunk);
    bool hasPending() const { return !m_pending.isEmpty(); }
    // Hands out what came without a line end (it decodes as unreadable).
    QByteArray takePending();

private:
    QByteArray m_pending;
};

// What the board was told so far.
struct BoardState
{
    struct Output
    {
        std::optional<double> hz;
        std::optional<bool> on;
    };

    std::optional<double> tunedHz;
    Output a, b;
    std::optional<double> calibration;
    int beaconStarts = 0;
    QString lastPower;
    int commands = 0;
    int unreadable = 0;

    void apply(const Decoded &line);
    QStringList describe() const;
    QJsonObject toJson() const;
};

} // namespace lumi::board
