// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QDialogButtonBox;
class QSpinBox;

namespace lumi {

// "Beacon schedule": a check box per WSPR band preset, named by the preset's
// caption, and the share of the slots that transmit. It shows and edits a
// choice; app applies and keeps it.
class ScheduleDialog final : public QDialog
{
    Q_OBJECT
public:
    // bands: the presets' metres, in the order shown ("160 m" first).
    explicit ScheduleDialog(const QList<int> &bands, QWidget *parent = nullptr);

    void setChoice(const QList<int> &checked, int percent);
    // The checked bands, in the order shown.
    QList<int> checkedBands() const;
    int percent() const;

    QCheckBox *bandBox(int metres) const;
    QSpinBox *percentBox;
    QDialogButtonBox *buttons;

private:
    QList<std::pair<int, QCheckBox *>> m_bands;
};

} // namespace lumi
