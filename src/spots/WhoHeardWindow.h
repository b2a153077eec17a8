// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SpotTypes.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace lumi {

class MapView;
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
// the selected start's receivers, the map and the 24-hour strip. A window of
// its own beside the panel, never modal. It shows what it is given and asks
// for nothing itself: Refresh is a signal.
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

    // The map and the strip as one picture, at a fixed size for sharing.
    static constexpr QSize kPictureSize{1000, 1240};
    QImage picture() const;
    // Save picture... writes here without asking (tests); empty: a file dialog.
    void setPicturePath(const QString &path) { m_picturePath = path; }
    bool writePicture(const QString &path);

    QLabel *status;
    QTableWidget *startsTable, *receiversTable;
    MapView *map;
    StripView *strip;
    QPushButton *refreshButton, *saveButton;

signals:
    void refreshRequested();

private:
    void startChosen();
    void showReceivers(int start);
    void savePicture();
    void updateMap();

    QList<HeardStart> m_starts; // newest first, as the table
    QDateTime m_now;
    MapCentre m_centre;
    QString m_picturePath;
};

// "16,512": km as the status line and the window say them.
QString groupedNumber(qint64 n);

} // namespace lumi
