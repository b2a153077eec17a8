// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CalibrationEstimate.h"
#include "SpotTypes.h"
#include "common/Station.h"

#include <QImage>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace lumi {

class MapView;
class SnrPlot;
class StripView;

// Where the map is centred: the station's typed locator, or the one its
// spots carry; known false while there is neither.
struct MapCentre
{
    bool known = false;
    double lat = 0, lon = 0;
    QString label; // callsign and locator, beside the station's mark
};

// "Who heard me": the logged starts of the last 24 hours with their spots,
// filtered by band and time, in tabs: the starts with the selected one's
// receivers, the map and the 24-hour strip; every receiver with its
// reports; each band's receivers and best distance a day; SNR against
// distance; the board's calibration from what the receivers heard. A window
// of its own beside the panel, never modal. It shows what it is given and
// asks for nothing itself: Refresh and Apply are signals.
class WhoHeardWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit WhoHeardWindow(QWidget *parent = nullptr);

    // The size it opens at where the screen has room for it.
    static constexpr QSize kOpenSize{1180, 720};
    // Where the screen's free area (less the frame a window manager adds)
    // is smaller than that: sized down to it and placed inside it, so its
    // title bar and every control are on the screen. Before it is shown.
    void fitWithin(const QRect &available, const QSize &frame);

    void setCentre(const MapCentre &centre);
    // The starts (any order; shown newest first) and the strip's end.
    void setStarts(const QList<HeardStart> &starts, const QDateTime &nowUtc);
    // The fetch's state or its failure, in the window's own status line.
    void setStatus(const QString &text);
    // How far above the dial the board's tones are, for the calibration.
    void setAudioOffset(int hz);
    // Where the calibration bar stands.
    void setCalibration(int value);

    // The starts that pass the band and time filters, newest first.
    const QList<HeardStart> &shown() const { return m_shown; }
    const CalibrationEstimate &calibration() const { return m_estimate; }

    // The map and the strip as one picture, at a fixed size for sharing.
    static constexpr QSize kPictureSize{1000, 1240};
    QImage picture() const;
    // Save picture... and Export CSV... write here without asking (tests); empty: a file dialog.
    void setPicturePath(const QString &path) { m_picturePath = path; }
    void setCsvPath(const QString &path) { m_csvPath = path; }
    bool writePicture(const QString &path);
    bool writeCsv(const QString &path);

    QLabel *status;
    QComboBox *bandFilter, *timeFilter;
    QTabWidget *tabs;
    QTableWidget *startsTable, *receiversTable;
    QTableWidget *allReceiversTable, *receiverSpotsTable, *bandsTable, *calibrationTable;
    MapView *map;
    StripView *strip;
    SnrPlot *snrPlot;
    QLabel *calibrationNote;
    QPushButton *refreshButton, *saveButton, *exportButton, *applyButton;

signals:
    void refreshRequested();
    // Apply: the calibration bar to this value, as the operator would set it.
    void calibrationApplied(int value);

private:
    void applyFilters();
    int selectedStart() const; // an index into m_shown; -1: none
    void startChosen();
    void showReceivers(int start);
    void updateMap();
    void fillTabShown();
    void fillReceivers();
    void receiverChosen();
    void fillBands();
    void fillCalibration();
    void calibrationRowChosen();
    void savePicture();
    void exportCsv();

    QList<HeardStart> m_starts; // newest first
    QList<HeardStart> m_shown;  // those the filters pass, newest first
    QDateTime m_now;
    MapCentre m_centre;
    int m_audioOffsetHz = kDefaultAudioOffsetHz;
    int m_calibrationNow = 0;
    CalibrationEstimate m_estimate;
    int m_calibrationBand = 0; // the calibration row chosen; 0: all bands
    QString m_picturePath, m_csvPath;
    QWidget *m_receiversPage = nullptr;
    bool m_stale = false; // the receivers' and bands' tabs wait for a look
};

// "16,512": km as the status line and the window say them.
QString groupedNumber(qint64 n);

} // namespace lumi
