// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortFacts.h"
#include "link/SerialModule1.h"

namespace lumi {

// The facts about the port an OPENCOM tried, from the file system, the lock
// files and /proc. Reads a few files; call it after an open, not per tick.
PortFacts probePort(const OpenAttempt &attempt);

// The /dev/serial/by-id name that leads to the device; empty when none.
QString byIdNameOf(const QString &device);

} // namespace lumi
