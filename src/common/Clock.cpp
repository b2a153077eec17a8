#include "Clock.h"

namespace lumi {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

} // namespace lumi
