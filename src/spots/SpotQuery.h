// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "spots/SpotTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

namespace lumi {

// The public WSPR database (ClickHouse's HTTP interface).
inline constexpr char kSpotsDefaultUrl[] = "https://db1.wspr.live/";

// At most this many spots a reply, the newest: well under the reply's cap.
inline constexpr int kMaxSpotsPerReply = 40000;

// ClickHouse's string literal: in single quotes, with \ and ' escaped.
QString sqlStringLiteral(const QString &text);

// The spots of the transmitter `callsign` (checked before), also those of
// its type 3 messages (stored as <CALL>), in the slots after `after`, newest
// first, as JSONCompact. Times go both ways as Unix
// seconds, so the server's time zone plays no part.
QString spotsQuery(const QString &callsign, const QDateTime &after);
// The database's address with the query as a GET request: read-only there.
QUrl spotsRequestUrl(const QUrl &base, const QString &sql);

// An http or https address with a host; why not otherwise.
bool checkSpotsUrl(const QString &text, QUrl *url, QString *why);

// Reads a JSONCompact reply to spotsQuery(). False, with why, for anything
// that is not such a reply: not JSON, other columns, a row of other types,
// and a reply the server ended with its exception (it failed partway: the
// rows are not all there). A row without a position (null) is a spot not
// placed; a type 3 message's <CALL> is read as CALL.
bool parseSpotReply(const QByteArray &body, QList<Spot> *spots, QString *why);

// The database's own words in an error reply, older ("Code: 60,
// e.displayText() = DB::Exception: Table wspr.rx doesn't exist., e.what() =
// ...") or newer (a JSON object's "exception": "Code: 60. DB::Exception: ...
// (UNKNOWN_TABLE) (version ...)"), with the X-ClickHouse-Exception-Code
// header where the words have none: the message and its code, on one line,
// short.
QString databaseError(const QByteArray &body, const QByteArray &exceptionCode = {});
// The same for the words alone.
QString shortException(const QString &words, const QByteArray &exceptionCode);
inline constexpr int kMaxWordsShown = 200;

} // namespace lumi
