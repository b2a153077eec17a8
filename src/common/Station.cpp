// SPDX-License-Identifier: GPL-3.0-or-later
#include "Station.h"

namespace lumi {

bool checkCallsign(const QString &text, QString *normal, QString *why)
{
    const QString call = text.trimmed().toUpper();
    if (call.isEmpty()) {
        *why = QStringLiteral("no callsign typed");
        return false;
    }
    if (call.size() > kMaxCallsignLength) {
        *why = QStringLiteral("\"%1\" has %2 characters; a WSPR message carries at most %3")
                   .arg(text.trimmed())
                   .arg(call.size())
                   .arg(kMaxCallsignLength);
        return false;
    }
    for (QChar c : call) {
        const bool fits = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'/';
        if (!fits) {
            *why = QStringLiteral("\"%1\" has \"%2\"; a WSPR message carries only letters, digits and \"/\"")
                       .arg(text.trimmed(), QString(c));
            return false;
        }
    }
    // "G4ABC/", "/G4ABC", "PA//G4ABC": a slash parts a prefix or suffix from the call.
    if (call.startsWith(u'/') || call.endsWith(u'/') || call.contains(QLatin1String("//"))) {
        *why = QStringLiteral("\"%1\" has a \"/\" with nothing on one side; a WSPR message carries "
                              "CALL, PREFIX/CALL or CALL/SUFFIX").arg(text.trimmed());
        return false;
    }
    *normal = call;
    return true;
}

bool checkLocator(const QString &text, QString *normal, QString *why)
{
    const QString loc = text.trimmed().toUpper();
    const auto inRange = [](QChar c, char16_t first, char16_t last) { return c >= first && c <= last; };
    bool ok = loc.size() == 4 || loc.size() == 6;
    if (ok)
        ok = inRange(loc[0], u'A', u'R') && inRange(loc[1], u'A', u'R') && inRange(loc[2], u'0', u'9')
             && inRange(loc[3], u'0', u'9');
    if (ok && loc.size() == 6)
        ok = inRange(loc[4], u'A', u'X') && inRange(loc[5], u'A', u'X');
    if (!ok) {
        *why = QStringLiteral("\"%1\" is no Maidenhead locator; expected 4 or 6 characters such as JO22 or JO22ab")
                   .arg(text.trimmed());
        return false;
    }
    *normal = loc.left(4) + loc.mid(4).toLower();
    return true;
}

} // namespace lumi
