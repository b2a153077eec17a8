#pragma once

#include "common/Clock.h"
#include "link/DeviceLink.h"
#include "window/Form1.h"

namespace lumi {

// The clock display and the WSPR slot schedule on Timer2.
class Beacon
{
public:
    Beacon(Form1 &form, DeviceLink &link, const Clock &clock);

    void Timer2_Timer();
    void Command34_Click(); // "WSPR": arm
    void Command35_Click(); // "Stop": disarm

private:
    Form1 &m_form;
    DeviceLink &m_link;
    const Clock &m_clock;
};

} // namespace lumi
