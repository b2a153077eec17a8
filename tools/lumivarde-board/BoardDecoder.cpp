// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardDecoder.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace lumi::board {

namespace {

Decoded unreadable(Decoded d, const QString &why)
{
    d.kind = Kind::Unreadable;
    d.meaning = why;
    return d;
}

// The panel writes numbers with one blank before a value of zero or more and
// "-" before a negative one, "." for fractions, "E" for exponents.
std::optional<double> panelNumber(const QByteArray &text)
{
    static const QRegularExpression form(QStringLiteral("^[ -](\\d+(\\.\\d+)?|\\.\\d+)(E[+-]\\d+)?$"));
    const QString s = QString::fromLatin1(text);
    if (!form.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Beacon power is the operator's text as typed, e.g. 23 or -10.
std::optional<double> powerNumber(const QByteArray &text)
{
    static const QRegularExpression form(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    if (!form.match(QString::fromLatin1(text)).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

QString kilohertz(double hz)
{
    if (hz == std::floor(hz) && std::fabs(hz) < 1e15)
        return QString::number(hz / 1000.0, 'f', 3);
    return QString::number(hz / 1000.0, 'g', 15);
}

QString plain(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Tune: return "tune";
    case Kind::TuneKilohertz: return "tune_khz";
    case Kind::Calibration: return "calibration";
    case Kind::OutputFrequency: return "output_frequency";
    case Kind::OutputSwitch: return "output_switch";
    case Kind::BeaconStart: return "beacon_start";
    case Kind::Unreadable: return "unreadable";
    }
    return "unreadable";
}

Decoded decodeLine(const QByteArray &line)
{
    Decoded d;
    d.bytes = line;
    QByteArray shown = line;
    while (shown.endsWith('\n') || shown.endsWith('\r'))
        shown.chop(1);
    d.text = QString::fromLatin1(shown);

    if (!line.endsWith('\n'))
        return unreadable(d, QStringLiteral("no line end"));
    if (line == "\n")
        return unreadable(d, QStringLiteral("bare LF"));
    if (!line.endsWith("\r\n"))
        return unreadable(d, QStringLiteral("no CR before LF"));

    const QByteArray body = line.chopped(2);
    if (body.isEmpty())
        return unreadable(d, QStringLiteral("empty line"));
    for (char c : body) {
        const auto u = quint8(c);
        if (u > 127)
            return unreadable(d, QStringLiteral("byte above 127"));
        if (u < 32 || u == 127)
            return unreadable(d, QStringLiteral("control byte inside the line"));
    }

    const char letter = body.at(0);
    const QByteArray rest = body.mid(1);
    switch (letter) {
    case 'f':
    case 'F':
    case 'C':
    case 'a':
    case 'b': {
        const auto v = panelNumber(rest);
        if (!v)
            return unreadable(d, QStringLiteral("unreadable number after \"%1\"").arg(QLatin1Char(letter)));
        d.value = *v;
        if (letter == 'f') {
            d.kind = Kind::Tune;
            d.meaning = QStringLiteral("tune %1 kHz").arg(kilohertz(*v));
        } else if (letter == 'F') {
            d.kind = Kind::TuneKilohertz;
            d.meaning = QStringLiteral("tune %1 kHz").arg(plain(*v));
        } else if (letter == 'C') {
            d.kind = Kind::Calibration;
            d.meaning = QStringLiteral("store calibration %1 (%2 ppm)").arg(plain(*v), QString::number(*v / 10.0, 'f', 1));
        } else {
            d.kind = Kind::OutputFrequency;
            d.output = letter == 'a' ? 'A' : 'B';
            d.meaning = QStringLiteral("output %1 frequency %2 Hz").arg(QLatin1Char(d.output)).arg(plain(*v));
        }
        return d;
    }
    case 'A':
    case 'B':
        if (rest != " 1" && rest != " 0")
            return unreadable(d, QStringLiteral("\"%1\" wants \" 1\" or \" 0\"").arg(QLatin1Char(letter)));
        d.kind = Kind::OutputSwitch;
        d.output = letter;
        d.on = rest == " 1";
        d.meaning = QStringLiteral("output %1 %2").arg(QLatin1Char(letter)).arg(d.on ? "on" : "off");
        return d;
    case 'w': {
        const auto p = powerNumber(rest);
        if (!p)
            return unreadable(d, QStringLiteral("unreadable power after \"w\""));
        d.kind = Kind::BeaconStart;
        d.value = *p;
        d.meaning = QStringLiteral("beacon start, %1 dBm").arg(QString::fromLatin1(rest));
        return d;
    }
    default:
        return unreadable(d, QStringLiteral("unknown letter \"%1\"").arg(QLatin1Char(letter)));
    }
}

QList<QByteArray> LineSplitter::feed(const QByteArray &chunk)
{
    QList<QByteArray> lines;
    m_pending += chunk;
    qsizetype start = 0;
    for (qsizetype lf = m_pending.indexOf('\n'); lf >= 0; lf = m_pending.indexOf('\n', start)) {
        lines << m_pending.mid(start, lf + 1 - start);
        start = lf + 1;
    }
    m_pending.remove(0, start);
    return lines;
}

QByteArray LineSplitter::takePending()
{
    QByteArray out;
    out.swap(m_pending);
    return out;
}

void BoardState::apply(const Decoded &line)
{
    ++commands;
    switch (line.kind) {
    case Kind::Tune:
        tunedHz = line.value;
        break;
    case Kind::TuneKilohertz:
        tunedHz = line.value * 1000.0;
        break;
    case Kind::Calibration:
        calibration = line.value;
        break;
    case Kind::OutputFrequency:
        (line.output == 'A' ? a : b).hz = line.value;
        break;
    case Kind::OutputSwitch:
        (line.output == 'A' ? a : b).on = line.on;
        break;
    case Kind::BeaconStart:
        ++beaconStarts;
        lastPower = line.text.mid(1);
        break;
    case Kind::Unreadable:
        --commands;
        ++unreadable;
        break;
    }
}

QStringList BoardState::describe() const
{
    const QString unset = QStringLiteral("not set");
    auto output = [&](char name, const Output &o) {
        return QStringLiteral("output %1:    %2, %3")
            .arg(QLatin1Char(name))
            .arg(o.hz ? plain(*o.hz) + QStringLiteral(" Hz") : QStringLiteral("frequency ") + unset)
            .arg(o.on ? (*o.on ? QStringLiteral("on") : QStringLiteral("off")) : QStringLiteral("never switched"));
    };
    QStringList out;
    out << QStringLiteral("tuned:       %1").arg(tunedHz ? kilohertz(*tunedHz) + QStringLiteral(" kHz") : unset);
    out << output('A', a) << output('B', b);
    out << QStringLiteral("calibration: %1").arg(calibration ? plain(*calibration) : unset);
    out << QStringLiteral("beacon:      %1 start(s)%2")
               .arg(beaconStarts)
               .arg(beaconStarts ? QStringLiteral(", last at %1 dBm").arg(lastPower) : QString());
    out << QStringLiteral("lines:       %1 command(s), %2 unreadable").arg(commands).arg(unreadable);
    return out;
}

QJsonObject BoardState::toJson() const
{
    auto opt = [](const std::optional<double> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    auto output = [&](const Output &o) {
        return QJsonObject{{QStringLiteral("hz"), opt(o.hz)},
                           {QStringLiteral("on"), o.on ? QJsonValue(*o.on) : QJsonValue()}};
    };
    return QJsonObject{
        {QStringLiteral("tuned_hz"), opt(tunedHz)},
        {QStringLiteral("a"), output(a)},
        {QStringLiteral("b"), output(b)},
        {QStringLiteral("calibration"), opt(calibration)},
        {QStringLiteral("beacon_starts"), beaconStarts},
        {QStringLiteral("commands"), commands},
        {QStringLiteral("unreadable"), unreadable},
    };
}

} // namespace lumi::board
