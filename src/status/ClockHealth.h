// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortFacts.h"

#include <optional>

namespace lumi {

// What the kernel says of the local clock's discipline.
struct ClockReading
{
    bool synchronised = false;
    qint64 maxErrorUs = 0; // the kernel's stated maximum error
};

// The clock's health, as a seam: the program asks the kernel, tests a double.
class ClockHealth
{
public:
    virtual ~ClockHealth() = default;
    // Nothing when the system cannot tell.
    virtual std::optional<ClockReading> read() const = 0;
};

// ntp_adjtime with no mode bits set: reads, never adjusts.
class KernelClockHealth final : public ClockHealth
{
public:
    std::optional<ClockReading> read() const override;
};

// Beyond this the beacon's starts may fall outside what decoders accept.
inline constexpr qint64 kClockErrorLimitUs = 1000000;

// A problem fact for an unsynchronised clock or one whose error may exceed
// a second; an empty fact (no problem) otherwise, also when nothing is known.
StatusFact describeClock(const std::optional<ClockReading> &reading);

} // namespace lumi
