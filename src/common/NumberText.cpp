// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace lumi {

QString NumberText(double x)
{
    if (!std::isfinite(x))
        return {};
    if (x == 0)
        x = 0; // folds -0 into +0

    // to_chars ignores the C locale, so a German desktop still gets "." here.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::general, 15);
    std::string digits(buf, res.ptr);

    if (digits.rfind("0.", 0) == 0)
        digits.erase(0, 1);
    for (char &c : digits)
        if (c == 'e')
            c = 'E';

    return QString::fromLatin1((x < 0 ? "-" : " ") + digits);
}

namespace {

bool isIgnored(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

double NumberValue(const QString &text, bool *fits)
{
    if (fits)
        *fits = true;

    std::string s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!isIgnored(c))
            s.push_back(c.unicode() < 128 ? char(c.unicode()) : '\x7f');

    // Longest leading decimal number: [sign] digits [. digits] [E [sign] digits]
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const size_t mantissaStart = i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++intDigits;
    size_t end = i;
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        while (j < s.size() && isDigit(s[j]))
            ++j, ++fracDigits;
        if (fracDigits > 0 || intDigits > 0)
            end = j;
    }
    if (intDigits == 0 && fracDigits == 0)
        return 0;

    size_t mantissaEnd = end;
    long long exponent = 0;
    if (end < s.size() && (s[end] == 'E' || s[end] == 'e')) {
        size_t j = end + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            expNegative = s[j++] == '-';
        const size_t expDigitsStart = j;
        while (j < s.size() && isDigit(s[j])) {
            if (exponent < 1000000000)
                exponent = exponent * 10 + (s[j] - '0');
            ++j;
        }
        if (j > expDigitsStart) {
            end = j;
            if (expNegative)
                exponent = -exponent;
        }
    }

    double value = 0;
    const auto res = std::from_chars(s.data() + mantissaStart, s.data() + end, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the place of the first non-zero digit tells which.
        const std::string mantissa = s.substr(mantissaStart, mantissaEnd - mantissaStart);
        long long magnitude = exponent;
        const size_t point = mantissa.find('.');
        const std::string whole = mantissa.substr(0, point);
        const size_t firstNonZero = whole.find_first_not_of('0');
        if (firstNonZero != std::string::npos) {
            magnitude += (long long)(whole.size() - firstNonZero);
        } else if (point != std::string::npos) {
            const std::string frac = mantissa.substr(point + 1);
            const size_t nz = frac.find_first_not_of('0');
            magnitude -= (long long)(nz == std::string::npos ? frac.size() : nz);
        }
        if (magnitude > 0) {
            if (fits)
                *fits = false;
            return 0;
        }
        return 0; // too small to tell from zero
    } else if (res.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

} // namespace lumi
