#include "BandPresets.h"

namespace lumi {

BandPresets::BandPresets(Form1 &form)
    : m_form(form)
{
}

void BandPresets::SetFrequency(qint64 hz) { Q_UNUSED(hz); }

void BandPresets::Command21_Click() {}
void BandPresets::Command20_Click() {}
void BandPresets::Command16_Click() {}
void BandPresets::Command19_Click() {}
void BandPresets::Command18_Click() {}
void BandPresets::Command17_Click() {}
void BandPresets::Command15_Click() {}
void BandPresets::Command14_Click() {}
void BandPresets::Command13_Click() {}
void BandPresets::Command12_Click() {}
void BandPresets::Command2_Click() {}
void BandPresets::Command3_Click() {}
void BandPresets::Command7_Click() {}
void BandPresets::Command4_Click() {}
void BandPresets::Command5_Click() {}
void BandPresets::Command6_Click() {}
void BandPresets::Command8_Click() {}
void BandPresets::Command9_Click() {}
void BandPresets::Command10_Click() {}
void BandPresets::Command11_Click() {}

} // namespace lumi
