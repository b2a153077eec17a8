// SPDX-License-Identifier: GPL-3.0-or-later
#include "BandPresets.h"

#include "TuningMath.h"

#include "common/WsprBands.h"
#include "link/BoardState.h"

namespace lumi {

BandPresets::BandPresets(Form1 &form, BoardState *board)
    : m_form(form)
    , m_board(board)
{
}

template<typename Tune>
void BandPresets::under(qint64 hz, Tune tune)
{
    if (m_board)
        m_board->tuneBegins(hz);
    tune();
    if (m_board)
        m_board->tuneEnds();
}

void BandPresets::SetFrequency(qint64 hz)
{
    const qint64 khz = hz / 1000; // presets are positive: this is the floor
    // Each write runs that bar's own handler, which sends; the coarse one pauses.
    under(hz, [&] {
        m_form.HScroll1->setValue(int(khz));
        m_form.HScroll3->setValue(int(roundHalfEven(double(hz - 1000 * khz) / 20)));
    });
}

// Broadcast bands tune to whole kilohertz with no offset.
void BandPresets::broadcast(int khz)
{
    under(1000 * qint64(khz), [&] {
        m_form.HScroll3->setValue(0);
        m_form.HScroll1->setValue(khz);
    });
}

// WSPR bands: each on its dial frequency, the one table the beacon reads too.
void BandPresets::wsprPreset(int metres)
{
    if (const qint64 hz = wsprDialHz(metres))
        SetFrequency(hz);
}

void BandPresets::Command21_Click() { wsprPreset(160); }
void BandPresets::Command20_Click() { wsprPreset(80); }
void BandPresets::Command16_Click() { wsprPreset(60); }
void BandPresets::Command19_Click() { wsprPreset(40); }
void BandPresets::Command18_Click() { wsprPreset(30); }
void BandPresets::Command17_Click() { wsprPreset(20); }
void BandPresets::Command15_Click() { wsprPreset(17); }
void BandPresets::Command14_Click() { wsprPreset(15); }
void BandPresets::Command13_Click() { wsprPreset(12); }
void BandPresets::Command12_Click() { wsprPreset(10); }

// Broadcast bands.
void BandPresets::Command2_Click() { broadcast(531); }
void BandPresets::Command3_Click() { broadcast(3900); }
void BandPresets::Command7_Click() { broadcast(5900); }
// "41 m" keeps the offset, so the board lands on 7200 kHz plus whatever is dialled in.
void BandPresets::Command4_Click() { m_form.HScroll1->setValue(7200); }
void BandPresets::Command5_Click() { broadcast(9400); }
void BandPresets::Command6_Click() { broadcast(11600); }
void BandPresets::Command8_Click() { broadcast(13570); }
void BandPresets::Command9_Click() { broadcast(15100); }
void BandPresets::Command10_Click() { broadcast(17480); }
void BandPresets::Command11_Click() { broadcast(18900); }

} // namespace lumi
