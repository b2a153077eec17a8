// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/DeviceLink.h"
#include "window/Form1.h"

namespace lumi {

// Outputs A and B: each click sends one command line, no pause.
class Outputs
{
public:
    Outputs(Form1 &form, DeviceLink &link);

    void Command25_Click(); // "A out"
    void Command24_Click(); // "A on"
    void Command23_Click(); // "A off"
    void Command27_Click(); // "B out"
    void Command28_Click(); // "B on"
    void Command29_Click(); // "B off"

private:
    void sendFrequency(const char *letter, const QLineEdit *field);

    Form1 &m_form;
    DeviceLink &m_link;
};

} // namespace lumi
