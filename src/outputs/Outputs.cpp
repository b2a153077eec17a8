// SPDX-License-Identifier: GPL-3.0-or-later
#include "Outputs.h"

#include "common/NumberText.h"

namespace lumi {

Outputs::Outputs(Form1 &form, DeviceLink &link)
    : m_form(form)
    , m_link(link)
{
}

void Outputs::sendFrequency(const char *letter, const QLineEdit *field)
{
    bool fits = true;
    const double hz = NumberValue(field->text(), &fits);
    // A number beyond a double has no text the board could take.
    if (!fits)
        return;
    m_link.SendCommand(QLatin1String(letter) + NumberText(hz));
}

void Outputs::Command25_Click() { sendFrequency("a", m_form.Text2); }
void Outputs::Command24_Click() { m_link.SendCommand(QStringLiteral("A 1")); }
void Outputs::Command23_Click() { m_link.SendCommand(QStringLiteral("A 0")); }
void Outputs::Command27_Click() { sendFrequency("b", m_form.Text3); }
void Outputs::Command28_Click() { m_link.SendCommand(QStringLiteral("B 1")); }
void Outputs::Command29_Click() { m_link.SendCommand(QStringLiteral("B 0")); }

} // namespace lumi
