#pragma once

#include <QDateTime>

namespace lumi {

// The local clock, as a seam: the program reads the system's, tests drive a
// virtual one.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

} // namespace lumi
