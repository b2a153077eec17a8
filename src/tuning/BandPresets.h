// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "window/Form1.h"

namespace lumi {
class BoardState;
}

namespace lumi {

// The twenty band buttons. They only write the bars; the bars' own handlers send.
class BandPresets
{
public:
    // With `board`, a preset's tune of two lines is said to it as under way
    // to its frequency, so that no one reports the step in between.
    explicit BandPresets(Form1 &form, BoardState *board = nullptr);

    void SetFrequency(qint64 hz);
    // The WSPR preset of a band (metres), as its button's click; no band, nothing.
    void wsprPreset(int metres);

    // WSPR bands (upper row).
    void Command21_Click();
    void Command20_Click();
    void Command16_Click();
    void Command19_Click();
    void Command18_Click();
    void Command17_Click();
    void Command15_Click();
    void Command14_Click();
    void Command13_Click();
    void Command12_Click();
    // Broadcast bands (lower row).
    void Command2_Click();
    void Command3_Click();
    void Command7_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void Command11_Click();

private:
    // The writes of `tune`, said to the board state as one tune to `hz`.
    template<typename Tune>
    void under(qint64 hz, Tune tune);
    void broadcast(int khz);

    Form1 &m_form;
    BoardState *m_board;
};

} // namespace lumi
