#include "Outputs.h"

namespace lumi {

Outputs::Outputs(Form1 &form, DeviceLink &link)
    : m_form(form)
    , m_link(link)
{
}

void Outputs::Command25_Click() {}
void Outputs::Command24_Click() {}
void Outputs::Command23_Click() {}
void Outputs::Command27_Click() {}
void Outputs::Command28_Click() {}
void Outputs::Command29_Click() {}

} // namespace lumi
