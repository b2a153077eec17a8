#include "Beacon.h"

namespace lumi {

Beacon::Beacon(Form1 &form, DeviceLink &link, const Clock &clock)
    : m_form(form)
    , m_link(link)
    , m_clock(clock)
{
}

void Beacon::Timer2_Timer() {}
void Beacon::Command34_Click() {}
void Beacon::Command35_Click() {}

} // namespace lumi
