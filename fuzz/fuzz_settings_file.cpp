// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file reader on any bytes, and the write-then-read of what it gave.

#include "link/SettingsFile.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void check(bool ok, const char *what, const QString &text)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: [%s]\n", what, text.toUtf8().constData());
    std::abort();
}

// A folder of its own, on tmpfs where there is one (the writer syncs every
// file), removed when the run ends.
struct Folder
{
    Folder()
    {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        path = QStringLiteral("%1/lumivarde-fuzz-%2").arg(base).arg(::getpid());
        QDir().mkpath(path);
    }
    ~Folder() { QDir(path).removeRecursively(); }
    QString path;
};

QString settingsPath()
{
    static Folder folder;
    return folder.path + QStringLiteral("/Lumivarde.ini");
}

bool sound(const QString &text)
{
    if (text.isEmpty() || text.size() > 64 * 1024)
        return false;
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lumi;
    static const QString path = settingsPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QString text = SettingsFile::readPortText(path);
    check(sound(text), "unsound port text", text);

    // What the panel then writes at exit reads back by the same field rule.
    check(SettingsFile::writePortText(path, text), "cannot write", text);
    const QString field = SettingsFile::firstField(text);
    const QString back = SettingsFile::readPortText(path);
    check(back == (field.isEmpty() ? QStringLiteral("2") : field), "written text reads back otherwise", text);
    if (!text.contains(u',') && !text.contains(u'"') && text.trimmed() == text)
        check(back == text, "a plain port text does not survive a save", text);

    // The field rule on any text, also beyond the 8-bit code page.
    const QString wide = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString wideField = SettingsFile::firstField(wide);
    for (QChar c : wideField)
        check(c.category() != QChar::Other_Control, "control character in a field", wideField);
    return 0;
}
