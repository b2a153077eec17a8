#include "Scan.h"

namespace lumi {

Scan::Scan(Form1 &form)
    : m_form(form)
{
}

void Scan::Command30_Click() {}
void Scan::Command31_Click() {}
void Scan::Command32_Click() {}
void Scan::Timer1_Timer() {}

} // namespace lumi
