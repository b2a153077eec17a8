// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotQuery.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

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
        bool isNull = false; // a NaN Float32 comes as null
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
        out->isNull = false;
        if (peek('"')) {
            out->isString = true;
            return string(&out->text);
        }
        out->isString = false;
        if (peek('n')) {
            out->isNull = true;
            return word("null");
        }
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
    if (v.isNull)
        return false;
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
    if (v.isString || v.isNull || !std::isfinite(v.number) || std::abs(v.number) > limit)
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
    // No position (the database's NaN): the row still counts, without a dot.
    s->placed = !row[4].isNull && !row[5].isNull;
    if (!s->placed) {
        s->rxLat = s->rxLon = 0;
    } else if (!degrees(row[4], 90, &s->rxLat) || !degrees(row[5], 180, &s->rxLon)) {
        return false;
    }
    if (!wholeNumber(row[0], 0, 0xFFFFFFFFLL, &slot) || !wholeNumber(row[1], -32768, 32767, &band)
        || !text(row[2], &s->rxSign) || !text(row[3], &s->rxLoc) || !text(row[6], &s->txSign) || !text(row[7], &s->txLoc)
        || !wholeNumber(row[8], 0, 65535, &distance) || !wholeNumber(row[9], 0, 65535, &azimuth)
        || !wholeNumber(row[10], 0, 1000000000000LL, &frequency) || !wholeNumber(row[11], -128, 127, &power)
        || !wholeNumber(row[12], -128, 127, &snr) || !wholeNumber(row[13], -128, 127, &drift))
        return false;
    // A type 3 message (a compound call's locator, or a 6-character one) is stored as <CALL>.
    if (s->txSign.size() > 2 && s->txSign.startsWith(u'<') && s->txSign.endsWith(u'>'))
        s->txSign = s->txSign.mid(1, s->txSign.size() - 2);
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

// The "exception" of a JSON object a recent server sends for a failed query.
bool jsonException(const QByteArray &body, QString *words)
{
    Reader in(body);
    if (!in.take('{'))
        return false;
    if (in.take('}'))
        return false;
    do {
        QString key;
        if (!in.string(&key) || !in.take(':'))
            break;
        if (key == u"exception")
            return in.string(words);
        if (!in.skip())
            break;
    } while (in.take(','));
    // Cut or odd: the key itself, where there is one.
    const qsizetype at = body.indexOf("\"exception\"");
    if (at < 0)
        return false;
    const QByteArray after = body.mid(at + 11); // the reader points into it
    Reader rest(after);
    return rest.take(':') && rest.string(words);
}

// What a server that failed after sending rows appended to them: since 25.11 a
// block marked __exception__ with a tag; older ones their plain words.
QString midwayException(const QByteArray &body)
{
    static const QByteArray mark = "__exception__";
    const QByteArray tail = body.right(20000).trimmed();
    if (tail.endsWith(mark)) {
        const qsizetype open = tail.lastIndexOf(mark, tail.size() - mark.size() - 1);
        if (open >= 0) {
            // <tag>, the words, "<length> <tag>", a line each.
            QList<QByteArray> lines = tail.mid(open + mark.size(), tail.size() - mark.size() - open - mark.size())
                                          .trimmed()
                                          .split('\n');
            if (lines.size() >= 3)
                return shortException(QString::fromUtf8(lines.mid(1, lines.size() - 2).join('\n')), {});
        }
    }
    const qsizetype code = tail.lastIndexOf("Code: ");
    if (code >= 0 && tail.indexOf("DB::Exception", code) >= 0)
        return shortException(QString::fromUtf8(tail.mid(code)), {});
    return {};
}

} // namespace

QString shortException(const QString &words, const QByteArray &exceptionCode)
{
    QString text = words.left(4096).simplified();
    // No stack, no server version: the words and the code.
    const qsizetype stack = text.indexOf(QLatin1String("Stack trace"));
    if (stack > 0)
        text = text.left(stack).trimmed();
    QString code;
    static const QRegularExpression older(QStringLiteral("^Code: (\\d+), e\\.displayText\\(\\) = (?:DB::Exception: )?(.*?)(?:, e\\.what\\(\\) = .*)?$"));
    static const QRegularExpression newer(QStringLiteral("^Code: (\\d+)\\. (?:DB::Exception: )?(.*?)(?: \\(([A-Z0-9_]+)\\))?(?: \\(version .*\\))?$"));
    if (const QRegularExpressionMatch m = older.match(text); m.hasMatch()) {
        code = m.captured(1);
        text = m.captured(2) + QStringLiteral(" (code %1)").arg(code);
    } else if (const QRegularExpressionMatch n = newer.match(text); n.hasMatch()) {
        code = n.captured(1);
        text = n.captured(2)
               + (n.captured(3).isEmpty() ? QStringLiteral(" (code %1)").arg(code)
                                          : QStringLiteral(" (%1, code %2)").arg(n.captured(3), code));
    }
    const QByteArray header = exceptionCode.trimmed();
    if (code.isEmpty() && !header.isEmpty() && header != "0"
        && std::all_of(header.begin(), header.end(), [](char c) { return c >= '0' && c <= '9'; }))
        text += QStringLiteral(" (code %1)").arg(QString::fromLatin1(header));
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    if (text.size() > kMaxWordsShown)
        text = text.left(kMaxWordsShown - 1) + u'…';
    return text;
}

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
                          "WHERE tx_sign IN (%1, %2) AND time > toDateTime(%3) ORDER BY time DESC LIMIT %4 "
                          "FORMAT JSONCompact")
        // In one arg(): a % in the callsign stays in its literal.
        .arg(sqlStringLiteral(callsign), sqlStringLiteral(u'<' + callsign + u'>'),
             QString::number(after.toSecsSinceEpoch()), QString::number(kMaxSpotsPerReply));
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
        // A server that failed after its first rows writes its words into the cut reply.
        const QString words = midwayException(body);
        *why = words.isEmpty()
                   ? QStringLiteral("the reply is not the JSONCompact table asked for (at byte %1)").arg(in.at())
                   : QStringLiteral("the database failed partway through its reply: %1").arg(words);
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
            } else if (key == u"exception") {
                // A recent server's error after a 200: the rows before it are not the whole answer.
                QString words;
                if (!in.string(&words))
                    return broken();
                *why = QStringLiteral("the database failed partway through its reply: %1").arg(shortException(words, {}));
                return false;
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

QString databaseError(const QByteArray &body, const QByteArray &exceptionCode)
{
    QString words;
    if (!jsonException(body, &words))
        words = QString::fromUtf8(body.left(4096));
    return shortException(words, exceptionCode);
}

} // namespace lumi
