// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotQuery.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <cstring>

namespace lumi {

namespace {

// The reply's columns, in the order the query names them.
const char *const kColumns[] = {"slot", "band", "rx_sign", "rx_loc", "rx_lat", "rx_lon", "tx_sign",
                                "tx_loc", "distance", "azimuth", "frequency", "power", "snr", "drift"};
constexpr int kColumnCount = int(std::size(kColumns));

// A reader for exactly the JSON a JSONCompact reply is, straight into spots:
// a general document model costs twice the time on a day of spots. Anything
// else, or broken, is refused with the byte where it went wrong.
class Reader
{
public:
    explicit Reader(const QByteArray &body)
        : m_p(body.constData())
        , m_begin(body.constData())
        , m_end(body.constData() + body.size())
    {
    }

    // One scalar of a row: a number, or a string (ClickHouse quotes 64-bit integers).
    struct Scalar
    {
        bool isString = false;
        double number = 0;
        QString text;
    };

    qsizetype at() const { return m_p - m_begin; }
    bool atEnd()
    {
        ws();
        return m_p == m_end;
    }
    bool take(char c)
    {
        ws();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        ws();
        return m_p < m_end && *m_p == c;
    }

    bool string(QString *out)
    {
        ws();
        if (m_p >= m_end || *m_p != '"')
            return false;
        const char *start = ++m_p;
        // The common case: no escapes.
        while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
            ++m_p;
        if (m_p < m_end && *m_p == '"') {
            *out = QString::fromUtf8(start, m_p - start);
            ++m_p;
            return true;
        }
        QByteArray bytes(start, m_p - start);
        while (m_p < m_end && *m_p != '"') {
            const char c = *m_p++;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                bytes += c;
                continue;
            }
            if (m_p >= m_end)
                return false;
            const char e = *m_p++;
            switch (e) {
            case '"': case '\\': case '/': bytes += e; break;
            case 'b': bytes += '\b'; break;
            case 'f': bytes += '\f'; break;
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case 'u': {
                char32_t u = 0;
                if (!hex4(&u))
                    return false;
                if (u >= 0xD800 && u < 0xDC00) {
                    char32_t low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    if (!hex4(&low) || low < 0xDC00 || low >= 0xE000)
                        return false;
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                } else if (u >= 0xDC00 && u < 0xE000) {
                    return false;
                }
                bytes += QString::fromUcs4(&u, 1).toUtf8();
                break;
            }
            default:
                return false;
            }
        }
        if (m_p >= m_end)
            return false;
        ++m_p;
        *out = QString::fromUtf8(bytes);
        return true;
    }

    bool number(double *out)
    {
        ws();
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end || *m_p < '0' || *m_p > '9')
            return false;
        while (m_p < m_end && ((*m_p >= '0' && *m_p <= '9') || *m_p == '.' || *m_p == 'e' || *m_p == 'E'
                               || *m_p == '+' || *m_p == '-'))
            ++m_p;
        const auto [end, ec] = std::from_chars(start, m_p, *out);
        return ec == std::errc() && end == m_p;
    }

    bool scalar(Scalar *out)
    {
        if (peek('"')) {
            out->isString = true;
            return string(&out->text);
        }
        out->isString = false;
        return number(&out->number);
    }

    // Any value, passed over; nested at most a little.
    bool skip(int depth = 0)
    {
        if (depth > 32)
            return false;
        ws();
        if (m_p >= m_end)
            return false;
        QString ignored;
        double n = 0;
        switch (*m_p) {
        case '"':
            return string(&ignored);
        case '{':
            ++m_p;
            if (take('}'))
                return true;
            do {
                if (!string(&ignored) || !take(':') || !skip(depth + 1))
                    return false;
            } while (take(','));
            return take('}');
        case '[':
            ++m_p;
            if (take(']'))
                return true;
            do {
                if (!skip(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number(&n);
        }
    }

private:
    void ws()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool word(const char *w)
    {
        const qsizetype n = qsizetype(std::strlen(w));
        if (m_end - m_p < n || std::memcmp(m_p, w, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }
    bool hex4(char32_t *out)
    {
        if (m_end - m_p < 4)
            return false;
        *out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return false;
            *out = *out * 16 + char32_t(d);
        }
        return true;
    }

    const char *m_p, *m_begin, *m_end;
};

using Scalar = Reader::Scalar;

bool wholeNumber(const Scalar &v, qint64 min, qint64 max, qint64 *out)
{
    qint64 n = 0;
    if (!v.isString) {
        const double d = v.number;
        if (!std::isfinite(d) || d != std::floor(d) || d < double(min) || d > double(max))
            return false;
        n = qint64(d);
    } else {
        bool ok = false;
        n = v.text.toLongLong(&ok);
        if (!ok)
            return false;
    }
    if (n < min || n > max)
        return false;
    *out = n;
    return true;
}

bool degrees(const Scalar &v, double limit, double *out)
{
    if (v.isString || !std::isfinite(v.number) || std::abs(v.number) > limit)
        return false;
    *out = v.number;
    return true;
}

bool text(const Scalar &v, QString *out)
{
    if (!v.isString || v.text.size() > 64)
        return false;
    *out = v.text;
    return true;
}

bool readRow(const Scalar *row, Spot *s)
{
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
    Reader in(body);
    const auto broken = [&] {
        *why = QStringLiteral("the reply is not the JSONCompact table asked for (at byte %1)").arg(in.at());
        return false;
    };
    if (!in.take('{'))
        return broken();
    bool sawMeta = false, sawData = false;
    QList<Spot> out;
    if (!in.take('}')) {
        do {
            QString key;
            if (!in.string(&key) || !in.take(':'))
                return broken();
            if (key == u"meta" && !sawMeta) {
                sawMeta = true;
                // [{"name": ..., "type": ...}, ...]: the names, in the query's order.
                int column = 0;
                if (!in.take('['))
                    return broken();
                if (!in.take(']')) {
                    do {
                        QString name;
                        if (!in.take('{'))
                            return broken();
                        do {
                            QString field;
                            if (!in.string(&field) || !in.take(':'))
                                return broken();
                            if (field == u"name" ? !in.string(&name) : !in.skip())
                                return broken();
                        } while (in.take(','));
                        if (!in.take('}'))
                            return broken();
                        if (column >= kColumnCount || name != QLatin1String(kColumns[column])) {
                            *why = QStringLiteral("the reply has other columns than were asked for");
                            return false;
                        }
                        ++column;
                    } while (in.take(','));
                    if (!in.take(']'))
                        return broken();
                }
                if (column != kColumnCount) {
                    *why = QStringLiteral("the reply has other columns than were asked for");
                    return false;
                }
            } else if (key == u"data" && sawMeta && !sawData) {
                sawData = true;
                if (!in.take('['))
                    return broken();
                if (!in.take(']')) {
                    Scalar row[kColumnCount];
                    do {
                        if (!in.take('['))
                            return broken();
                        int n = 0;
                        do {
                            if (n == kColumnCount || !in.scalar(&row[n]))
                                return broken();
                            ++n;
                        } while (in.take(','));
                        if (!in.take(']'))
                            return broken();
                        Spot s;
                        if (n != kColumnCount || !readRow(row, &s)) {
                            *why = QStringLiteral("row %1 of the reply is not a spot").arg(out.size() + 1);
                            return false;
                        }
                        out.append(std::move(s));
                    } while (in.take(','));
                    if (!in.take(']'))
                        return broken();
                }
            } else if (key == u"meta" || key == u"data") {
                return broken();
            } else if (!in.skip()) {
                return broken();
            }
        } while (in.take(','));
        if (!in.take('}'))
            return broken();
    }
    if (!in.atEnd())
        return broken();
    if (!sawData) {
        *why = QStringLiteral("the reply has no meta and data");
        return false;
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
