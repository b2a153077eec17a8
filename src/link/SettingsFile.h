// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumi {

// Lumivarde.ini: one line holding the port text, ended by CR LF.
namespace SettingsFile {

inline constexpr char kFileName[] = "Lumivarde.ini";
inline constexpr char kDefaultPortText[] = "2";

// The first field of the first line: leading blanks skipped, up to the first
// comma or the line's end (CR LF, LF or CR); a quoted field without its
// quotes. A missing, unreadable or empty file, or an empty field, gives "2".
QString readPortText(const QString &path);

// The field rule applied to one line of text.
QString firstField(const QString &line);

// The file's bytes for a text: Latin-1 ("?" for what it lacks); on Windows
// UTF-8. A file that starts with a UTF-16 byte order mark is read as UTF-16,
// one with a UTF-8 mark as UTF-8; the writer uses the latter for a text that
// the plain bytes cannot hold.
QByteArray encodeText(const QString &text);

// Writes the one line atomically: a new file replaces the old one (and any
// link planted at that name), so a crash or a full disk never leaves a damaged
// file. On failure returns false and puts the reason into *error.
bool writePortText(const QString &path, const QString &portText, QString *error = nullptr);

} // namespace SettingsFile
} // namespace lumi
