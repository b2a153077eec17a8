// SPDX-License-Identifier: GPL-3.0-or-later
#include "Tuning.h"

#include "TuningMath.h"
#include "common/NumberText.h"

namespace lumi {

Tuning::Tuning(Form1 &form, DeviceLink &link)
    : m_form(form)
    , m_link(link)
{
}

qint64 Tuning::CalibratedFrequency(qint64 hz, int calibration)
{
    return calibratedHz(hz, calibration);
}

void Tuning::update(int pauseMs)
{
    const int offset = 20 * m_form.HScroll3->value();
    m_form.Label5->setText(NumberText(offset));

    const int khz = m_form.HScroll1->value();
    m_form.Text4->setText(QString::number(khz));

    const qint64 hz = 1000 * qint64(khz) + offset;
    m_form.Label8->setText(NumberText(double(hz)));

    m_link.sendDial(hz, m_form.HScroll2->value());

    if (pauseMs != 0)
        m_link.DELAY(pauseMs);
}

// The pause holds the thread, so a held arrow or key cannot send faster than
// one coarse command per 200 ms.
void Tuning::HScroll1_Change() { update(200); }

void Tuning::HScroll3_Change() { update(0); }

void Tuning::HScroll2_Change()
{
    m_form.Label4->setText(NumberText(m_form.HScroll2->value()));
    update(50);
}

void Tuning::Command26_Click()
{
    m_form.HScroll3->setValue(0);
}

void Tuning::Command1_Click()
{
    bool fits = true;
    const double khz = NumberValue(m_form.Text4->text(), &fits);
    if (!fits || !(khz > 9))
        return;

    m_form.Label8->setText(NumberText(khz));
    m_link.SendCommand(QStringLiteral("F") + NumberText(khz));

    if (khz <= 30000) {
        // Between 9 and 9.5 the rounded value lies below the bar's minimum:
        // the board has its "F" command, the bar stays where it was, as above 30000.
        const qint64 rounded = roundHalfEven(khz);
        if (rounded >= m_form.HScroll1->minimum())
            m_form.HScroll1->setValue(int(rounded));
    }
}

void Tuning::Command33_Click()
{
    m_link.SendCommand(QStringLiteral("C") + NumberText(m_form.HScroll2->value()));
}

} // namespace lumi
