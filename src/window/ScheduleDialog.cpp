// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScheduleDialog.h"

#include "beacon/ScheduleFile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lumi {

ScheduleDialog::ScheduleDialog(const QList<int> &bands, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BeaconSchedule"));
    setWindowTitle(QStringLiteral("Beacon schedule"));

    auto *hopping = new QGroupBox(QStringLiteral("Bands to hop"), this);
    auto *grid = new QGridLayout(hopping);
    const int perRow = (int(bands.size()) + 1) / 2;
    for (int i = 0; i < bands.size(); ++i) {
        const QString caption = QStringLiteral("%1 m").arg(bands[i]);
        auto *box = new QCheckBox(caption, hopping);
        box->setObjectName(QStringLiteral("Band%1").arg(bands[i]));
        box->setAccessibleName(caption);
        box->setAccessibleDescription(QStringLiteral("Hop to the %1 band").arg(caption));
        grid->addWidget(box, i / perRow, i % perRow);
        m_bands.append({bands[i], box});
    }
    auto *hint = new QLabel(QStringLiteral("None checked: every start on the frequency the bars show. Checked: each "
                                           "start on the band the WSPR stations' schedule gives its minute if "
                                           "that band is checked, else on the checked bands in turn."),
                            hopping);
    hint->setWordWrap(true);
    grid->addWidget(hint, 2, 0, 1, perRow);

    percentBox = new QSpinBox(this);
    percentBox->setObjectName(QStringLiteral("TransmitPercent"));
    percentBox->setRange(1, 100);
    percentBox->setValue(100);
    percentBox->setSuffix(QStringLiteral(" %"));
    percentBox->setAccessibleName(QStringLiteral("Transmit percentage"));
    percentBox->setAccessibleDescription(QStringLiteral("Share of the slots that transmit, 1 to 100"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Transmit &percentage:"), percentBox);

    // Kept in the file for a panel that no one sees (the beacon service).
    const auto edit = [this](const char *name, const char *accessible, const char *description) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(16);
        e->setAccessibleName(QString::fromLatin1(accessible));
        e->setAccessibleDescription(QString::fromLatin1(description));
        return e;
    };
    powerEdit = edit("KeptPower", "Power, dBm", "A WSPR power level: 0, 3, 7, 10, ... 60; empty: not kept");
    intervalEdit = edit("KeptInterval", "Interval, minutes", "An even number of minutes, 2 to 60; empty: not kept");
    dialEdit = edit("KeptDial", "Plain beacon's dial, Hz",
                    "The frequency the beacon without bands to hop starts on, in Hz; empty: where the bars are");
    powerEdit->setPlaceholderText(QStringLiteral("as in the window"));
    intervalEdit->setPlaceholderText(QStringLiteral("as in the window"));
    dialEdit->setPlaceholderText(QStringLiteral("where the bars are"));
    form->addRow(QStringLiteral("P&ower (dBm):"), powerEdit);
    form->addRow(QStringLiteral("&Interval (min):"), intervalEdit);
    form->addRow(QStringLiteral("Plain beacon's &dial (Hz):"), dialEdit);
    beaconProblem = new QLabel(this);
    beaconProblem->setObjectName(QStringLiteral("BeaconProblem"));
    beaconProblem->setWordWrap(true);
    beaconProblem->hide();
    form->addRow(beaconProblem);

    auto *stationBox = new QGroupBox(QStringLiteral("Station"), this);
    callsignEdit = new QLineEdit(stationBox);
    callsignEdit->setObjectName(QStringLiteral("Callsign"));
    callsignEdit->setMaxLength(32);
    callsignEdit->setAccessibleName(QStringLiteral("Callsign"));
    callsignEdit->setAccessibleDescription(QStringLiteral("As the board sends it: letters, digits and /, at most 10"));
    locatorEdit = new QLineEdit(stationBox);
    locatorEdit->setObjectName(QStringLiteral("Locator"));
    locatorEdit->setMaxLength(16);
    locatorEdit->setAccessibleName(QStringLiteral("Locator"));
    locatorEdit->setAccessibleDescription(QStringLiteral("Maidenhead locator, 4 or 6 characters, optional"));
    audioOffsetBox = new QSpinBox(stationBox);
    audioOffsetBox->setObjectName(QStringLiteral("AudioOffset"));
    audioOffsetBox->setRange(0, kMaxAudioOffsetHz);
    audioOffsetBox->setValue(kDefaultAudioOffsetHz);
    audioOffsetBox->setSuffix(QStringLiteral(" Hz"));
    audioOffsetBox->setAccessibleName(QStringLiteral("Audio offset"));
    audioOffsetBox->setAccessibleDescription(
        QStringLiteral("How far above the dial the board sends its tones, 1500 Hz unless the board is built otherwise"));
    auto *stationForm = new QFormLayout(stationBox);
    stationForm->addRow(QStringLiteral("&Callsign:"), callsignEdit);
    stationForm->addRow(QStringLiteral("&Locator:"), locatorEdit);
    stationForm->addRow(QStringLiteral("&Audio offset:"), audioOffsetBox);
    auto *stationHint = new QLabel(QStringLiteral("With a callsign, the panel asks the public WSPR database "
                                                  "(wspr.live) who heard it; without one it asks nothing."),
                                   stationBox);
    stationHint->setWordWrap(true);
    stationForm->addRow(stationHint);
    stationProblem = new QLabel(stationBox);
    stationProblem->setObjectName(QStringLiteral("StationProblem"));
    stationProblem->setWordWrap(true);
    stationProblem->hide();
    stationForm->addRow(stationProblem);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hopping);
    layout->addLayout(form);
    layout->addWidget(stationBox);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ScheduleDialog::setChoice(const QList<int> &checked, int percent)
{
    for (const auto &[metres, box] : m_bands)
        box->setChecked(checked.contains(metres));
    percentBox->setValue(percent);
}

QList<int> ScheduleDialog::checkedBands() const
{
    QList<int> out;
    for (const auto &[metres, box] : m_bands)
        if (box->isChecked())
            out << metres;
    return out;
}

int ScheduleDialog::percent() const
{
    return percentBox->value();
}

void ScheduleDialog::setBeaconValues(const QString &power, const QString &interval, const QString &dialHz)
{
    powerEdit->setText(power);
    intervalEdit->setText(interval);
    dialEdit->setText(dialHz);
    beaconProblem->hide();
}

std::optional<QString> ScheduleDialog::power() const
{
    QString why;
    return ScheduleFile::parsePower(powerEdit->text().trimmed(), &why);
}

std::optional<int> ScheduleDialog::interval() const
{
    QString why;
    return ScheduleFile::parseInterval(intervalEdit->text().trimmed(), &why);
}

std::optional<qint64> ScheduleDialog::dialHz() const
{
    QString why;
    return ScheduleFile::parseDial(dialEdit->text().trimmed(), &why);
}

void ScheduleDialog::setStation(const Station &station)
{
    callsignEdit->setText(station.callsign);
    locatorEdit->setText(station.locator);
    audioOffsetBox->setValue(station.audioOffsetHz);
    stationProblem->hide();
}

Station ScheduleDialog::station() const
{
    Station s;
    QString why;
    if (!callsignEdit->text().trimmed().isEmpty())
        checkCallsign(callsignEdit->text(), &s.callsign, &why);
    if (!locatorEdit->text().trimmed().isEmpty())
        checkLocator(locatorEdit->text(), &s.locator, &why);
    s.audioOffsetHz = audioOffsetBox->value();
    return s;
}

void ScheduleDialog::accept()
{
    // The file's own checks; an empty field keeps nothing.
    QString normal, why;
    QLineEdit *wrong = nullptr;
    const auto check = [&why](QLineEdit *e, auto parse) {
        const QString text = e->text().trimmed();
        return text.isEmpty() || parse(text, &why).has_value();
    };
    if (!check(powerEdit, ScheduleFile::parsePower))
        wrong = powerEdit;
    else if (!check(intervalEdit, ScheduleFile::parseInterval))
        wrong = intervalEdit;
    else if (!check(dialEdit, ScheduleFile::parseDial))
        wrong = dialEdit;
    // Said under the field's section; the field keeps the focus.
    const auto said = [&why, &wrong](QLabel *problem) {
        if (!wrong) {
            problem->hide();
            return false;
        }
        why[0] = why[0].toUpper();
        problem->setText(why + u'.');
        problem->show();
        wrong->setFocus();
        wrong->selectAll();
        return true;
    };
    if (said(beaconProblem))
        return;
    // An empty callsign is none typed; an empty locator is optional.
    if (!callsignEdit->text().trimmed().isEmpty() && !checkCallsign(callsignEdit->text(), &normal, &why))
        wrong = callsignEdit;
    else if (!locatorEdit->text().trimmed().isEmpty() && !checkLocator(locatorEdit->text(), &normal, &why))
        wrong = locatorEdit;
    if (said(stationProblem))
        return;
    QDialog::accept();
}

QCheckBox *ScheduleDialog::bandBox(int metres) const
{
    for (const auto &[m, box] : m_bands)
        if (m == metres)
            return box;
    return nullptr;
}

} // namespace lumi
