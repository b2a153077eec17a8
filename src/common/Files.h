// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace lumi {

// The first maxBytes of a regular file (never a fifo or a terminal, which
// would hold the caller); *ok is false when it cannot be read.
QByteArray readFileHead(const QString &path, qint64 maxBytes, bool *ok);

// Writes content atomically: a new file in the same folder replaces the old
// one (and any link planted at that name), so a crash or a full disk never
// leaves a damaged file. On failure returns false and puts the reason into
// *error.
bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error = nullptr);

// Makes the folder and every missing part of it (each new one 0700 on
// Unix, as the XDG base directory rules ask). On failure returns false and
// says which part could not be made, and why.
bool makePrivateFolders(const QString &folder, QString *error);

// Line breaks and other control characters a paste may carry: they never
// reach the wire or the settings file.
QString withoutControlCharacters(const QString &text);

} // namespace lumi
