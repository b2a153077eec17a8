// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scan.h"

namespace lumi {

namespace {

// Scanning down stops at 100 kHz, above the bar's minimum; up at the bar's maximum.
constexpr int kScanLowest = 100;
constexpr int kScanHighest = 30000;

} // namespace

Scan::Scan(Form1 &form)
    : m_form(form)
{
}

void Scan::start(qint16 direction)
{
    m_form.scan = direction;
    // A change of direction keeps the running timer's rhythm.
    if (!m_form.Timer1->isActive())
        m_form.Timer1->start();
}

void Scan::Command30_Click() { start(-1); }
void Scan::Command31_Click() { start(1); }

void Scan::Command32_Click()
{
    m_form.scan = 0;
    m_form.Timer1->stop();
}

// At a bound the timer runs on and its ticks change nothing.
void Scan::Timer1_Timer()
{
    // Each write runs the coarse handler, which sends and pauses 200 ms.
    if (m_form.scan == -1 && m_form.HScroll1->value() > kScanLowest)
        m_form.HScroll1->setValue(m_form.HScroll1->value() - 1);
    if (m_form.scan == 1 && m_form.HScroll1->value() < kScanHighest)
        m_form.HScroll1->setValue(m_form.HScroll1->value() + 1);
}

} // namespace lumi
