// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace lumi {

// The COM ports the system lists now ("COM1", "COM5", ...), in number order.
QStringList presentComPorts();

} // namespace lumi
