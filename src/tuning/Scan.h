// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "window/Form1.h"

namespace lumi {

// "Scan -", "Scan +", "Stop" and the scan tick on Timer1.
class Scan
{
public:
    explicit Scan(Form1 &form);

    void Command30_Click();
    void Command31_Click();
    void Command32_Click();
    void Timer1_Timer();

private:
    void start(qint16 direction);

    Form1 &m_form;
};

} // namespace lumi
