// SPDX-License-Identifier: GPL-3.0-or-later
#include "WhoHeardWindow.h"

#include "HeardStrip.h"
#include "MapView.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lumi {

namespace {

// stretch: the column (a call) that takes the room left.
QTableWidget *table(const char *name, const QString &accessible, const QStringList &headers, int stretch,
                    QWidget *parent)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setAccessibleName(accessible);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(stretch, QHeaderView::Stretch);
    return t;
}

void setRow(QTableWidget *t, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // Numbers line up on the right, names on the left.
        if (c > 0 && !cells[c].isEmpty() && (cells[c][0].isDigit() || cells[c][0] == u'-' || cells[c][0] == u'+'))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(row, c, item);
    }
}

QString signedNumber(qint64 n)
{
    return (n > 0 ? QStringLiteral("+") : QString()) + QString::number(n);
}

} // namespace

QString groupedNumber(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

WhoHeardWindow::WhoHeardWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("WhoHeardWindow"));
    setWindowTitle(QStringLiteral("Who heard me"));

    startsTable = table("StartsTable", QStringLiteral("Starts of the last 24 hours"),
                        {QStringLiteral("UTC"), QStringLiteral("Band"), QStringLiteral("Heard by"),
                         QStringLiteral("Farthest"), QStringLiteral("km"), QStringLiteral("Best SNR"),
                         QStringLiteral("Median Hz"), QStringLiteral("Offset Hz")},
                        3, this);
    startsTable->setAccessibleDescription(
        QStringLiteral("Best SNR in dB; the median of the frequencies the receivers heard, and its offset from "
                       "the middle of the band's WSPR window, 1500 Hz above the dial"));
    receiversTable = table("ReceiversTable", QStringLiteral("Receivers of the selected start"),
                           {QStringLiteral("Call"), QStringLiteral("Locator"), QStringLiteral("km"),
                            QStringLiteral("Bearing \u00b0"), QStringLiteral("SNR dB"), QStringLiteral("Drift Hz")},
                           0, this);
    receiversTable->setAccessibleDescription(
        QStringLiteral("Distance in km, bearing from the station in degrees, SNR in dB, drift in Hz per minute"));
    map = new MapView(this);
    strip = new StripView(this);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("WhoHeardStatus"));
    status->setAccessibleName(QStringLiteral("Spots status"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    refreshButton = new QPushButton(QStringLiteral("&Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("RefreshButton"));
    refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    refreshButton->setAccessibleDescription(QStringLiteral("Asks the WSPR database for new spots now"));
    saveButton = new QPushButton(QStringLiteral("Save &picture\u2026"), this);
    saveButton->setObjectName(QStringLiteral("SavePictureButton"));
    saveButton->setAccessibleName(QStringLiteral("Save picture"));
    saveButton->setAccessibleDescription(QStringLiteral("Writes the map and the strip as a PNG file"));

    auto *tables = new QSplitter(Qt::Vertical);
    tables->addWidget(startsTable);
    tables->addWidget(receiversTable);
    auto *pictures = new QWidget;
    auto *picturesLayout = new QVBoxLayout(pictures);
    picturesLayout->setContentsMargins(0, 0, 0, 0);
    picturesLayout->addWidget(map, 1);
    picturesLayout->addWidget(strip);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(tables);
    split->addWidget(pictures);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({600, 560});

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(refreshButton);
    bottom->addWidget(saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    resize(kOpenSize);

    connect(startsTable, &QTableWidget::itemSelectionChanged, this, &WhoHeardWindow::startChosen);
    connect(refreshButton, &QPushButton::clicked, this, &WhoHeardWindow::refreshRequested);
    connect(saveButton, &QPushButton::clicked, this, &WhoHeardWindow::savePicture);
    setStarts({}, QDateTime::currentDateTimeUtc());
}

void WhoHeardWindow::fitWithin(const QRect &available, const QSize &frame)
{
    const QSize room = available.size() - frame;
    if (room.isEmpty() || (kOpenSize.width() <= room.width() && kOpenSize.height() <= room.height()))
        return; // as it always opened
    const QSize size = kOpenSize.boundedTo(room).expandedTo(minimumSizeHint());
    resize(size);
    // A window's position is its frame's.
    move(available.topLeft()
         + QPoint(std::max(0, (room.width() - size.width()) / 2), std::max(0, (room.height() - size.height()) / 2)));
}

void WhoHeardWindow::setCentre(const MapCentre &centre)
{
    m_centre = centre;
    map->painter().setCentre(centre.lat, centre.lon, centre.known, centre.label);
    updateMap();
}

void WhoHeardWindow::setStarts(const QList<HeardStart> &starts, const QDateTime &nowUtc)
{
    // The choice stays on the same start when new spots come in.
    const int row = startsTable->currentRow();
    const QDateTime chosen = row >= 0 && row < m_starts.size() ? m_starts[row].utc : QDateTime();
    m_starts = starts;
    std::stable_sort(m_starts.begin(), m_starts.end(),
                     [](const HeardStart &a, const HeardStart &b) { return a.utc > b.utc; });
    m_now = nowUtc;

    const QSignalBlocker quiet(startsTable);
    startsTable->clearContents();
    startsTable->setRowCount(int(m_starts.size()));
    int again = -1;
    for (int i = 0; i < m_starts.size(); ++i) {
        const HeardStart &s = m_starts[i];
        const bool heard = s.heardBy() > 0;
        setRow(startsTable, i,
               {s.utc.toUTC().toString(QStringLiteral("HH:mm")),
                s.bandMetres ? QStringLiteral("%1 m").arg(s.bandMetres) : QStringLiteral("none"),
                QString::number(s.heardBy()), heard ? s.farthestSign : QStringLiteral("not heard"),
                heard ? groupedNumber(s.farthestKm) : QString(), heard ? QString::number(s.bestSnr) : QString(),
                heard && s.medianHz ? groupedNumber(s.medianHz) : QString(),
                heard && s.medianHz && s.dialHz ? signedNumber(s.offsetHz) : QString()});
        startsTable->item(i, 0)->setToolTip(s.utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")));
        if (chosen.isValid() && s.utc == chosen)
            again = i;
    }
    if (again >= 0)
        startsTable->selectRow(again);
    else
        startsTable->clearSelection();
    startChosen();
}

void WhoHeardWindow::setStatus(const QString &text)
{
    status->setText(text);
}

void WhoHeardWindow::startChosen()
{
    const QList<QTableWidgetItem *> picked = startsTable->selectedItems();
    showReceivers(picked.isEmpty() ? -1 : picked.first()->row());
    updateMap();
}

void WhoHeardWindow::showReceivers(int start)
{
    receiversTable->clearContents();
    if (start < 0) {
        receiversTable->setRowCount(0);
        return;
    }
    const QList<Spot> &rx = m_starts[start].receivers;
    receiversTable->setRowCount(int(rx.size()));
    for (int i = 0; i < rx.size(); ++i)
        setRow(receiversTable, i,
               {rx[i].rxSign, rx[i].rxLoc, groupedNumber(rx[i].distanceKm), QString::number(rx[i].azimuth),
                QString::number(rx[i].snr), QString::number(rx[i].drift)});
}

void WhoHeardWindow::updateMap()
{
    const QList<QTableWidgetItem *> picked = startsTable->selectedItems();
    const int selected = picked.isEmpty() ? -1 : picked.first()->row();
    QList<MapDot> dots;
    int heard = 0;
    for (int i = 0; i < m_starts.size(); ++i)
        for (const Spot &rx : m_starts[i].receivers) {
            if (rx.placed) // no position: in the tables, not on the map
                dots.append({rx.rxLat, rx.rxLon, m_starts[i].bandMetres, i == selected});
            ++heard;
        }
    map->painter().setDots(dots);
    map->changed();
    map->setAccessibleDescription(
        QStringLiteral("%1 reports from %2 starts, centred on %3")
            .arg(heard)
            .arg(m_starts.size())
            .arg(m_centre.known ? m_centre.label : QStringLiteral("an unknown place")));
    strip->setStarts(m_starts, m_now, selected);
}

QImage WhoHeardWindow::picture() const
{
    QImage image(kPictureSize, QImage::Format_RGB32);
    const QPalette pal = palette();
    image.fill(pal.color(QPalette::Window));
    QPainter p(&image);
    QFont title = p.font();
    title.setPixelSize(22);
    p.setFont(title);
    p.setPen(pal.color(QPalette::WindowText));
    const int w = kPictureSize.width(), head = 40, stripHeight = 200;
    const QString who = m_centre.label.isEmpty() ? QStringLiteral("this station") : m_centre.label;
    p.drawText(QRect(12, 0, w - 24, head), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Who heard %1, 24 hours to %2 UTC")
                   .arg(who, m_now.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    p.setFont(QFont());
    map->painter().paint(p, QRectF(0, head, w, kPictureSize.height() - head - stripHeight), pal);
    const QList<QTableWidgetItem *> picked = startsTable->selectedItems();
    paintStrip(p, QRectF(0, kPictureSize.height() - stripHeight, w, stripHeight), m_starts, m_now,
               picked.isEmpty() ? -1 : picked.first()->row(), pal);
    return image;
}

bool WhoHeardWindow::writePicture(const QString &path)
{
    const bool ok = picture().save(path, "PNG");
    setStatus(ok ? QStringLiteral("Picture saved to %1").arg(path)
                 : QStringLiteral("The picture could not be written to %1").arg(path));
    return ok;
}

void WhoHeardWindow::savePicture()
{
    if (!m_picturePath.isEmpty()) {
        writePicture(m_picturePath);
        return;
    }
    // Opened, not run: the beacon goes on while it asks.
    // In the desktop's pictures folder, not wherever the panel was started.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    auto *dialog =
        new QFileDialog(this, QStringLiteral("Save picture"), folder, QStringLiteral("PNG pictures (*.png)"));
    dialog->setObjectName(QStringLiteral("SavePictureDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(QStringLiteral("who-heard-me-%1.png").arg(m_now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmm"))));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) { writePicture(path); });
    dialog->open();
}

} // namespace lumi
