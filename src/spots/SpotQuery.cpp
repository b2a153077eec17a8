// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace lumi {

namespace {

// The reply's columns, in the order the query names them.
const char *const kColumns[] = {"slot", "band", "rx_sign", "rx_loc", "rx_lat", "rx_lon", "tx_sign",
                                "tx_loc", "distance", "azimuth", "frequency", "power", "snr", "drift"};
constexpr int kColumnCount = int(std::size(kColumns));

// ClickHouse quotes 64-bit integers in JSON; smaller ones are bare numbers.
bool wholeNumber(const QJsonValue &v, qint64 min, qint64 max, qint64 *out)
{
    qint64 n = 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < double(min) || d > double(max))
            return false;
        n = qint64(d);
    } else if (v.isString()) {
        bool ok = false;
        n = v.toString().toLongLong(&ok);
        if (!ok)
            return false;
    } else {
        return false;
    }
    if (n < min || n > max)
        return false;
    *out = n;
    return true;
}

bool degrees(const QJsonValue &v, double limit, double *out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::abs(d) > limit)
        return false;
    *out = d;
    return true;
}

bool text(const QJsonValue &v, QString *out)
{
    if (!v.isString())
        return false;
    *out = v.toString();
    return out->size() <= 64;
}

bool readRow(const QJsonArray &row, Spot *s)
{
    if (row.size() != kColumnCount)
        return false;
    qint64 slot = 0, band = 0, distance = 0, azimuth = 0, frequency = 0, power = 0, snr = 0, drift = 0;
    if (!wholeNumber(row[0], 0, 0xFFFFFFFFLL, &slot) || !wholeNumber(row[1], -32768, 32767, &band)
        || !text(row[2], &s->rxSign) || !text(row[3], &s->rxLoc) || !degrees(row[4], 90, &s->rxLat)
        || !degrees(row[5], 180, &s->rxLon) || !text(row[6], &s->txSign) || !text(row[7], &s->txLoc)
        || !wholeNumber(row[8], 0, 65535, &distance) || !wholeNumber(row[9], 0, 65535, &azimuth)
        || !wholeNumber(row[10], 0, 1000000000000LL, &frequency) || !wholeNumber(row[11], -128, 127, &power)
        || !wholeNumber(row[12], -128, 127, &snr) || !wholeNumber(row[13], -128, 127, &drift))
        return false;
    s->time = QDateTime::fromSecsSinceEpoch(slot, QTimeZone::utc());
    s->bandMhz = int(band);
    s->distanceKm = int(distance);
    s->azimuth = int(azimuth);
    s->frequencyHz = frequency;
    s->power = int(power);
    s->snr = int(snr);
    s->drift = int(drift);
    return true;
}

} // namespace

QString sqlStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        if (c == u'\\' || c == u'\'')
            out += u'\\';
        out += c;
    }
    out += u'\'';
    return out;
}

QString spotsQuery(const QString &callsign, const QDateTime &after)
{
    return QStringLiteral("SELECT toUnixTimestamp(time) AS slot, band, rx_sign, rx_loc, rx_lat, rx_lon, tx_sign, "
                          "tx_loc, distance, azimuth, frequency, power, snr, drift FROM wspr.rx "
                          "WHERE tx_sign = %1 AND time > toDateTime(%2) ORDER BY time DESC LIMIT %3 "
                          "FORMAT JSONCompact")
        .arg(sqlStringLiteral(callsign))
        .arg(after.toSecsSinceEpoch())
        .arg(kMaxSpotsPerReply);
}

QUrl spotsRequestUrl(const QUrl &base, const QString &sql)
{
    QUrl url = base;
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    url.setQuery(QStringLiteral("query=") + QString::fromLatin1(QUrl::toPercentEncoding(sql)), QUrl::StrictMode);
    return url;
}

bool checkSpotsUrl(const QString &text, QUrl *url, QString *why)
{
    const QUrl u(text, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != u"http" && scheme != u"https") || u.host().isEmpty()) {
        *why = QStringLiteral("'%1' is no http:// or https:// address").arg(text);
        return false;
    }
    if (u.hasQuery() || u.hasFragment()) {
        *why = QStringLiteral("'%1' has a query or fragment; give the database's address only").arg(text);
        return false;
    }
    *url = u;
    return true;
}

bool parseSpotReply(const QByteArray &body, QList<Spot> *spots, QString *why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("the reply is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        return false;
    }
    if (!doc.isObject()) {
        *why = QStringLiteral("the reply is no JSONCompact table");
        return false;
    }
    const QJsonObject top = doc.object();
    const QJsonValue meta = top.value(QLatin1String("meta"));
    const QJsonValue data = top.value(QLatin1String("data"));
    if (!meta.isArray() || !data.isArray()) {
        *why = QStringLiteral("the reply has no meta and data");
        return false;
    }
    const QJsonArray columns = meta.toArray();
    bool sameColumns = columns.size() == kColumnCount;
    for (int i = 0; sameColumns && i < kColumnCount; ++i)
        sameColumns = columns[i].toObject().value(QLatin1String("name")).toString() == QLatin1String(kColumns[i]);
    if (!sameColumns) {
        *why = QStringLiteral("the reply has other columns than were asked for");
        return false;
    }
    const QJsonArray rows = data.toArray();
    QList<Spot> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Spot s;
        if (!rows[i].isArray() || !readRow(rows[i].toArray(), &s)) {
            *why = QStringLiteral("row %1 of the reply is not a spot").arg(i + 1);
            return false;
        }
        out.append(std::move(s));
    }
    *spots = std::move(out);
    return true;
}

QString databaseError(const QByteArray &body)
{
    QString text = QString::fromUtf8(body.left(4096)).simplified();
    // ClickHouse: "Code: N, e.displayText() = DB::Exception: WORDS, e.what() = DB::Exception".
    const qsizetype shown = text.indexOf(QLatin1String("e.displayText() = "));
    if (shown >= 0) {
        const QString code = text.startsWith(QLatin1String("Code: ")) ? text.mid(6, text.indexOf(u',') - 6) : QString();
        text = text.mid(shown + 18);
        const qsizetype what = text.lastIndexOf(QLatin1String(", e.what() = "));
        if (what >= 0)
            text.truncate(what);
        if (text.startsWith(QLatin1String("DB::Exception: ")))
            text.remove(0, 15);
        if (!code.isEmpty())
            text += QStringLiteral(" (code %1)").arg(code);
    }
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    if (text.size() > 300)
        text = text.left(299) + u'…';
    return text;
}

} // namespace lumi
