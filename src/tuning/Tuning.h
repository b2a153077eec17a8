// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/DeviceLink.h"
#include "window/Form1.h"

namespace lumi {

// The frequency model on the three bars, and "+-0 Hz", "Set" and "Save".
class Tuning
{
public:
    Tuning(Form1 &form, DeviceLink &link);

    static qint64 CalibratedFrequency(qint64 hz, int calibration);

    void HScroll1_Change();
    void HScroll3_Change();
    void HScroll2_Change();
    void Command26_Click();
    void Command1_Click();
    void Command33_Click();

private:
    // Shows offset, kHz and frequency, sends the calibrated "f" command, then pauses.
    void update(int pauseMs);

    Form1 &m_form;
    DeviceLink &m_link;
};

} // namespace lumi
