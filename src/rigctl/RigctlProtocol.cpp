// SPDX-License-Identifier: GPL-3.0-or-later
#include "RigctlProtocol.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace lumi::rigctl {

namespace {

// What the board is, in Hamlib's terms: one VFO (A), 10 kHz to 30 MHz in
// 20 Hz steps, no split, no PTT, no levels or functions, no filters. Every
// mode a station program asks for is declared (mask 0xdbf: AM, CW, USB, LSB,
// RTTY, FM, CWR, RTTYR, PKTLSB, PKTUSB): the oscillator is the same in each.
// Every list ends with its end line; Hamlib waits for each one.
const char kDumpState[] =
    "1\n"                                                    // protocol version
    "2\n"                                                    // rig model (NET rigctl)
    "0\n"                                                    // ITU region
    "10000.000000 30000000.000000 0xdbf -1 -1 0x1 0x0\n"     // receive range, VFOA
    "0 0 0 0 0 0 0\n"
    "10000.000000 30000000.000000 0xdbf 0 0 0x1 0x0\n"       // transmit range: the same output, its power unknown
    "0 0 0 0 0 0 0\n"
    "0xdbf 20\n"                                             // tuning step
    "0 0\n"
    "0 0\n"                                                  // no filters
    "0\n0\n0\n0\n"                                           // RIT, XIT, IF shift, announces
    "\n\n"                                                   // no preamp, no attenuator
    "0x0\n0x0\n0x0\n0x0\n0x0\n0x0\n"                         // functions, levels, parameters
    "vfo_ops=0x0\n"
    "ptt_type=0x0\n"
    "targetable_vfo=0x0\n"
    "has_set_vfo=0\n"
    "has_get_vfo=1\n"
    "has_set_freq=1\n"
    "has_get_freq=1\n"
    "done\n";

enum class Kind {
    GetFreq, SetFreq, GetMode, SetMode, GetVfo, SetVfo, GetPtt, SetPtt, GetSplit, SetSplit,
    GetPower, SetPower, GetLock, SetLock, GetDcd, ChkVfo, DumpState, Quit, Lacking
};

struct Command
{
    char shortName; // 0: long form only
    const char *longName;
    Kind kind;
};

// Every command of Hamlib 4.5's rigctld; those the board lacks answer -11.
constexpr Command kCommands[] = {
    {'F', "set_freq", Kind::SetFreq},       {'f', "get_freq", Kind::GetFreq},
    {'M', "set_mode", Kind::SetMode},       {'m', "get_mode", Kind::GetMode},
    {'V', "set_vfo", Kind::SetVfo},         {'v', "get_vfo", Kind::GetVfo},
    {'T', "set_ptt", Kind::SetPtt},         {'t', "get_ptt", Kind::GetPtt},
    {'S', "set_split_vfo", Kind::SetSplit}, {'s', "get_split_vfo", Kind::GetSplit},
    {0, "set_powerstat", Kind::SetPower},   {0, "get_powerstat", Kind::GetPower},
    {0, "chk_vfo", Kind::ChkVfo},           {0, "dump_state", Kind::DumpState},
    {'q', "quit", Kind::Quit},              {'Q', "quit", Kind::Quit},
    {'I', "set_split_freq", Kind::Lacking}, {'i', "get_split_freq", Kind::Lacking},
    {'X', "set_split_mode", Kind::Lacking}, {'x', "get_split_mode", Kind::Lacking},
    {'K', "set_split_freq_mode", Kind::Lacking}, {'k', "get_split_freq_mode", Kind::Lacking},
    {'N', "set_ts", Kind::Lacking},         {'n', "get_ts", Kind::Lacking},
    {'L', "set_level", Kind::Lacking},      {'l', "get_level", Kind::Lacking},
    {'U', "set_func", Kind::Lacking},       {'u', "get_func", Kind::Lacking},
    {'P', "set_parm", Kind::Lacking},       {'p', "get_parm", Kind::Lacking},
    {'G', "vfo_op", Kind::Lacking},         {'g', "scan", Kind::Lacking},
    {'A', "set_trn", Kind::Lacking},        {'a', "get_trn", Kind::Lacking},
    {'R', "set_rptr_shift", Kind::Lacking}, {'r', "get_rptr_shift", Kind::Lacking},
    {'O', "set_rptr_offs", Kind::Lacking},  {'o', "get_rptr_offs", Kind::Lacking},
    {'C', "set_ctcss_tone", Kind::Lacking}, {'c', "get_ctcss_tone", Kind::Lacking},
    {'D', "set_dcs_code", Kind::Lacking},   {'d', "get_dcs_code", Kind::Lacking},
    {0, "set_ctcss_sql", Kind::Lacking},    {0, "get_ctcss_sql", Kind::Lacking},
    {0, "set_dcs_sql", Kind::Lacking},      {0, "get_dcs_sql", Kind::Lacking},
    {'E', "set_mem", Kind::Lacking},        {'e', "get_mem", Kind::Lacking},
    {'H', "set_channel", Kind::Lacking},    {'h', "get_channel", Kind::Lacking},
    {'B', "set_bank", Kind::Lacking},       {'_', "get_info", Kind::Lacking},
    {'J', "set_rit", Kind::Lacking},        {'j', "get_rit", Kind::Lacking},
    {'Z', "set_xit", Kind::Lacking},        {'z', "get_xit", Kind::Lacking},
    {'Y', "set_ant", Kind::Lacking},        {'y', "get_ant", Kind::Lacking},
    {'*', "reset", Kind::Lacking},          {'w', "send_cmd", Kind::Lacking},
    {'W', "send_cmd_rx", Kind::Lacking},    {'b', "send_morse", Kind::Lacking},
    {0, "stop_morse", Kind::Lacking},       {0, "wait_morse", Kind::Lacking},
    {0, "send_voice_mem", Kind::Lacking},   {0, "send_dtmf", Kind::Lacking},
    {0, "recv_dtmf", Kind::Lacking},        {'1', "dump_caps", Kind::Lacking},
    {'3', "dump_conf", Kind::Lacking},      {'2', "power2mW", Kind::Lacking},
    {'4', "mW2power", Kind::Lacking},       {0, "get_dcd", Kind::GetDcd},
    {0, "set_lock_mode", Kind::SetLock},    {0, "get_lock_mode", Kind::GetLock},
    {0, "get_vfo_info", Kind::Lacking},     {0, "get_rig_info", Kind::Lacking},
    {0, "get_vfo_list", Kind::Lacking},     {0, "get_modes", Kind::Lacking},
    {0, "get_clock", Kind::Lacking},        {0, "set_clock", Kind::Lacking},
    {0, "set_vfo_opt", Kind::Lacking},      {0, "halt", Kind::Lacking},
    {0, "pause", Kind::Lacking},            {0, "password", Kind::Lacking},
    {0, "get_twiddle", Kind::Lacking},      {0, "set_twiddle", Kind::Lacking},
    {0, "set_uplink", Kind::Lacking},       {0, "set_cache", Kind::Lacking},
    {0, "get_cache", Kind::Lacking},        {0, "set_conf", Kind::Lacking},
    {0, "get_conf", Kind::Lacking},
};

// The modes declared in the state dump, in Hamlib's bit order.
constexpr const char *kOwnModes[] = {"AM", "CW", "USB", "LSB", "RTTY", "FM", "CWR", "RTTYR", "PKTLSB", "PKTUSB"};
// Hamlib's mode names.
constexpr const char *kModes[] = {
    "USB", "LSB", "CW", "CWR", "AM", "AMS", "FM", "FMN", "WFM", "RTTY", "RTTYR", "PKTLSB", "PKTUSB",
    "PKTFM", "PKTFMN", "PKTAM", "ECSSUSB", "ECSSLSB", "FAX", "SAM", "SAL", "SAH", "DSB", "C4FM",
    "SPEC", "CWN", "IQ", "ISBUSB", "ISBLSB", "USBD1", "USBD2", "USBD3", "LSBD1", "LSBD2", "LSBD3",
};
// Hamlib's VFO names; the board has one, VFOA (also reached as the current one).
constexpr const char *kOwnVfos[] = {"VFOA", "currVFO", "VFO", "Main", "MainA"};
constexpr const char *kVfos[] = {"VFOB", "VFOC", "Sub", "SubA", "SubB", "MainB", "MainC", "SubC",
                                 "MEM", "TX", "RX", "None"};

bool oneOf(QByteArrayView word, const auto &names)
{
    for (const char *n : names)
        if (word == QByteArrayView(n))
            return true;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QList<QByteArrayView> words(QByteArrayView text)
{
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            out << text.sliced(start, i - start);
    }
    return out;
}

std::optional<qint64> wholeNumber(QByteArrayView word)
{
    if (word.isEmpty() || word.size() > 18)
        return std::nullopt;
    qsizetype i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    if (i == word.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return std::nullopt;
        v = v * 10 + (word[i] - '0');
    }
    return word[0] == '-' ? -v : v;
}

// A decimal number as Hamlib's clients write frequencies ("7074000", "7074000.000000", "7.074e6").
std::optional<double> decimal(QByteArrayView word)
{
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < word.size() && word[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != word.size() || word.size() > 64)
        return std::nullopt;
    bool ok = false;
    const double v = word.toByteArray().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QByteArray rprt(int error) { return "RPRT " + QByteArray::number(-error) + '\n'; }

Outcome replyOnly(const QByteArray &reply)
{
    Outcome o;
    o.reply = reply;
    return o;
}

// Builds one reply in the plain or the extended form.
class Reply
{
public:
    Reply(const Command &cmd, char separator, QList<QByteArrayView> args)
        : m_sep(separator)
    {
        if (!extended())
            return;
        m_text = QByteArray(cmd.longName) + ':';
        for (QByteArrayView a : args)
            m_text += ' ' + a.toByteArray();
        m_text += m_sep;
    }
    bool extended() const { return m_sep != 0; }
    Reply &value(const char *label, const QByteArray &v)
    {
        m_text += extended() ? QByteArray(label) + ": " + v + m_sep : v + '\n';
        m_hasValue = true;
        return *this;
    }
    QByteArray done(int error = Ok)
    {
        // A plain get answers its values only; everything else ends with RPRT.
        if (!extended() && m_hasValue && error == Ok)
            return m_text;
        if (!extended())
            return rprt(error);
        return m_text + rprt(error);
    }

private:
    char m_sep;
    QByteArray m_text;
    bool m_hasValue = false;
};

const Command *find(QByteArrayView name, bool longForm)
{
    for (const Command &c : kCommands) {
        if (longForm ? name == QByteArrayView(c.longName)
                     : (c.shortName != 0 && name.size() == 1 && name[0] == c.shortName))
            return &c;
    }
    return nullptr;
}

// -1 for a wrong argument, -11 for a right one the board cannot follow.
int choice(bool own, bool known)
{
    return own ? Ok : known ? NotAvailable : BadArgument;
}

// A setting Hamlib numbers 0 to `highest`, of which the board has only `own`.
int onlySetting(std::optional<qint64> value, qint64 highest, qint64 own)
{
    const bool known = value && *value >= 0 && *value <= highest;
    return choice(known && *value == own, known);
}

} // namespace

std::optional<qint64> tunableHz(double hz)
{
    if (!(hz >= double(kLowestHz) && hz <= double(kHighestHz)))
        return std::nullopt;
    return qint64(std::floor(hz / double(kStepHz) + 0.5)) * kStepHz;
}

Outcome respond(QByteArrayView line, qint64 dialHz, const Mode &mode, bool transmitting)
{
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u >= 0x7f)
            return replyOnly(rprt(BadArgument));
    }

    char separator = 0;
    if (!line.isEmpty() && std::strchr("+;|,", line[0])) {
        separator = line[0] == '+' ? '\n' : line[0];
        line = line.sliced(1);
    }
    QList<QByteArrayView> w = words(line);
    if (w.isEmpty() && !separator)
        return {}; // rigctld skips blank lines without a word
    if (w.isEmpty())
        return replyOnly(rprt(NotImplemented));
    QByteArrayView name = w.takeFirst();
    const bool longForm = name.startsWith('\\');
    const Command *cmd = find(longForm ? name.sliced(1) : name, longForm);
    if (!cmd)
        return replyOnly(rprt(NotImplemented));

    Reply reply(*cmd, separator, w);
    const auto argCount = [&](qsizetype n) { return w.size() == n; };
    Outcome out;
    switch (cmd->kind) {
    case Kind::GetFreq:
        out.reply = argCount(0) ? reply.value("Frequency", QByteArray::number(dialHz)).done()
                                : reply.done(BadArgument);
        break;
    case Kind::SetFreq: {
        const auto hz = argCount(1) ? decimal(w[0]) : std::nullopt;
        out.setHz = hz ? tunableHz(*hz) : std::nullopt;
        out.reply = reply.done(out.setHz ? Ok : BadArgument);
        break;
    }
    case Kind::GetMode:
        out.reply = argCount(0) ? reply.value("Mode", mode.name)
                                      .value("Passband", QByteArray::number(mode.passbandHz))
                                      .done()
                                : reply.done(BadArgument);
        break;
    case Kind::SetMode: {
        // Hamlib's passbands: -1 keeps the one there is, 0 is "normal", more is a width in Hz.
        const auto width = argCount(2) ? wholeNumber(w[1]) : std::nullopt;
        if (!width || *width < -1 || *width > std::numeric_limits<qint32>::max()) {
            out.reply = reply.done(BadArgument);
            break;
        }
        const int error = choice(oneOf(w[0], kOwnModes), oneOf(w[0], kModes));
        if (error == Ok)
            out.setMode = Mode{w[0].toByteArray(), *width == -1 ? mode.passbandHz : *width};
        out.reply = reply.done(error);
        break;
    }
    case Kind::GetVfo:
        out.reply = argCount(0) ? reply.value("VFO", "VFOA").done() : reply.done(BadArgument);
        break;
    case Kind::SetVfo:
        out.reply = argCount(1) ? reply.done(choice(oneOf(w[0], kOwnVfos), oneOf(w[0], kVfos)))
                                : reply.done(BadArgument);
        break;
    case Kind::GetPtt:
        out.reply = argCount(0) ? reply.value("PTT", transmitting ? "1" : "0").done() : reply.done(BadArgument);
        break;
    case Kind::SetPtt:
        out.reply = reply.done(onlySetting(argCount(1) ? wholeNumber(w[0]) : std::nullopt, 3, 0));
        break;
    case Kind::GetSplit:
        out.reply = argCount(0) ? reply.value("Split", "0").value("TX VFO", "VFOA").done()
                                : reply.done(BadArgument);
        break;
    case Kind::SetSplit: {
        const auto split = argCount(2) ? wholeNumber(w[0]) : std::nullopt;
        const bool vfo = argCount(2) && (oneOf(w[1], kOwnVfos) || oneOf(w[1], kVfos));
        out.reply = reply.done(vfo ? onlySetting(split, 1, 0) : BadArgument);
        break;
    }
    case Kind::GetPower:
        out.reply = argCount(0) ? reply.value("Power Status", "1").done() : reply.done(BadArgument);
        break;
    case Kind::SetPower:
        out.reply = reply.done(onlySetting(argCount(1) ? wholeNumber(w[0]) : std::nullopt, 4, 1));
        break;
    case Kind::GetLock:
        // As rigctld 4.5 answers this one: the value always ends with LF, and
        // even the plain answer ends with RPRT.
        out.reply = !argCount(0) ? reply.done(BadArgument)
                    : separator  ? QByteArray("get_lock_mode:") + separator + "Locked: 0\n" + rprt(Ok)
                                 : "0\n" + rprt(Ok);
        break;
    case Kind::SetLock:
        out.reply = reply.done(onlySetting(argCount(1) ? wholeNumber(w[0]) : std::nullopt, 1, 0));
        break;
    case Kind::GetDcd:
        out.reply = argCount(0) ? reply.value("DCD", "0").done() : reply.done(BadArgument);
        break;
    case Kind::ChkVfo:
        // Hamlib's own extended form of this one has no header and no RPRT.
        out.reply = !argCount(0) ? reply.done(BadArgument) : separator ? QByteArray("ChkVFO: 0\n") : "0\n";
        break;
    case Kind::DumpState:
        out.reply = argCount(0) ? (separator ? QByteArray("dump_state:") + separator + kDumpState + rprt(Ok)
                                             : QByteArray(kDumpState))
                                : reply.done(BadArgument);
        break;
    case Kind::Quit:
        out.reply = rprt(Ok);
        out.close = true;
        break;
    case Kind::Lacking:
        out.reply = reply.done(NotAvailable);
        break;
    }
    return out;
}

Session::Step Session::feed(QByteArrayView bytes, qint64 dialHz, const Mode &mode, const AirTime &air)
{
    Step step;
    while (!m_closed && !bytes.isEmpty()) {
        qsizetype end = 0;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArrayView part = bytes.first(end);
        if (m_line.size() + part.size() > kLineCap) {
            // Far beyond any real command: say so once and end the session.
            step.replies += rprt(BadArgument);
            step.close = m_closed = true;
            m_line.clear();
            break;
        }
        m_line += part;
        if (end == bytes.size())
            break;
        bytes = bytes.sliced(end + 1);
        step.lineEnded = true;
        // A held set leaves the dial as it is, also for the gets after it.
        const qint64 dial = air.heldMs > 0 || step.sets.isEmpty() ? dialHz : step.sets.last();
        Outcome o = respond(m_line, dial, step.mode.value_or(mode), air.transmitting);
        m_line.clear();
        step.replies += o.reply;
        if (o.setHz)
            step.sets << *o.setHz;
        if (o.setMode)
            step.mode = o.setMode;
        if (o.close) {
            step.close = m_closed = true;
            break;
        }
    }
    return step;
}

} // namespace lumi::rigctl
