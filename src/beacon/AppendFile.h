// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace lumi {

// Appends `record` to the file at `path` in one write, with `header` before
// it when the file is new or empty, and CR LF before it when the file's last
// byte ends no line; and has it on the disk (fsync) before
// returning. Writers in other processes are held off meanwhile, so rows never
// interleave; a write the disk cuts short is taken back whole. The folder is
// made when missing. On failure returns false and says why.
bool appendRecord(const QString &path, const QByteArray &header, const QByteArray &record, QString *why);

} // namespace lumi
