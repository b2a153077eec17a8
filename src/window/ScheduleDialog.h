// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Station.h"

#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace lumi {

// "Beacon schedule": a check box per WSPR band preset, named by the preset's
// caption, and the share of the slots that transmit; the station's callsign
// and locator, checked before the dialog closes, and the board's audio
// offset. It shows and edits a choice; app applies and keeps it.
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
    void setStation(const Station &station);
    // As checked and written back (upper case; "JO22ab").
    Station station() const;

    // What the schedule file keeps for a panel without a window: the power
    // (dBm), the interval (minutes) and the plain beacon's dial (Hz); an
    // empty field keeps none, and the window's own value stays.
    void setBeaconValues(const QString &power, const QString &interval, const QString &dialHz);
    std::optional<QString> power() const;
    std::optional<int> interval() const;
    std::optional<qint64> dialHz() const;

    // OK closes only with a callsign and locator that pass their checks;
    // otherwise the dialog says why and stays.
    void accept() override;

    QCheckBox *bandBox(int metres) const;
    QSpinBox *percentBox, *audioOffsetBox;
    QLineEdit *powerEdit, *intervalEdit, *dialEdit;
    QLabel *beaconProblem;
    QLineEdit *callsignEdit, *locatorEdit;
    QLabel *stationProblem;
    QDialogButtonBox *buttons;

private:
    QList<std::pair<int, QCheckBox *>> m_bands;
};

} // namespace lumi
