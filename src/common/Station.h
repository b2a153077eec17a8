// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumi {

// How far above the dial the board puts its tones: the middle of the WSPR
// window, unless the board is built otherwise.
inline constexpr int kDefaultAudioOffsetHz = 1500;
inline constexpr int kMaxAudioOffsetHz = 3000;

// The station the board sends as: its callsign and, optionally, its
// Maidenhead locator. The board encodes its own message; the owner types
// these so the panel can look its spots up.
struct Station
{
    QString callsign; // empty: none typed
    QString locator;  // empty: none typed
    int audioOffsetHz = kDefaultAudioOffsetHz; // 0 to kMaxAudioOffsetHz
    bool operator==(const Station &) const = default;
};

inline constexpr int kMaxCallsignLength = 10;

// What a WSPR message can carry: letters, digits and "/", at most ten.
// Blanks around are dropped and letters put in upper case, as the message
// and the database have them. False, with why, for anything else (also an
// empty text).
bool checkCallsign(const QString &text, QString *normal, QString *why);

// A 4- or 6-character Maidenhead locator ("JO22", "JO22ab"): field letters
// A to R, square digits, subsquare letters A to X. Written back as the
// custom is, field in upper case and subsquare in lower ("JO22ab").
bool checkLocator(const QString &text, QString *normal, QString *why);

} // namespace lumi
