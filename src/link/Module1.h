// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace lumi {

// The six entry points of the serial library that the panel calls. No caller
// looks at a result: commands are fire-and-forget.
class Module1
{
public:
    virtual ~Module1() = default;

    // descriptor: "COM" + port text + ":9600, N, 8, 1"
    virtual void OPENCOM(const QByteArray &descriptor) = 0;
    virtual void TIMEINIT() = 0;
    virtual void DTR(qint16 state) = 0;
    // Blocks the calling thread at least ms milliseconds; runs no events.
    virtual void DELAY(double ms) = 0;
    virtual void SENDBYTE(qint16 value) = 0;
    virtual void CLOSECOM() = 0;
};

} // namespace lumi
