#include "Tuning.h"

namespace lumi {

Tuning::Tuning(Form1 &form, DeviceLink &link)
    : m_form(form)
    , m_link(link)
{
}

qint64 Tuning::CalibratedFrequency(qint64 hz, int calibration)
{
    Q_UNUSED(calibration);
    return hz;
}

void Tuning::HScroll1_Change() {}
void Tuning::HScroll3_Change() {}
void Tuning::HScroll2_Change() {}
void Tuning::Command26_Click() {}
void Tuning::Command1_Click() {}
void Tuning::Command33_Click() {}

} // namespace lumi
