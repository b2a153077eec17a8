// SPDX-License-Identifier: GPL-3.0-or-later
#include "WhoHeardWindow.h"

#include "HeardStrip.h"
#include "MapView.h"
#include "SnrPlot.h"
#include "SpotSummary.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumi {

namespace {

// A cell that sorts by its number where it has one, else by its text.
class Cell final : public QTableWidgetItem
{
public:
    Cell(const QString &text, std::optional<double> key)
        : QTableWidgetItem(text)
        , m_key(key)
    {
        if (key)
            setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem &other) const override
    {
        const auto *o = dynamic_cast<const Cell *>(&other);
        if (o && m_key && o->m_key)
            return *m_key < *o->m_key;
        // Numbers before the empty cells of those without one.
        if (o && m_key != o->m_key)
            return m_key.has_value();
        return text().localeAwareCompare(other.text()) < 0;
    }

private:
    std::optional<double> m_key;
};

struct Text
{
    QString text;
    std::optional<double> key = std::nullopt;
    QString tip = {};
};

// stretch: the column (a call) that takes the room left; -1: the last.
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
    // Measured on the rows in view, not on a day's hundreds at every reply.
    t->horizontalHeader()->setResizeContentsPrecision(0);
    if (stretch >= 0)
        t->horizontalHeader()->setSectionResizeMode(stretch, QHeaderView::Stretch);
    else
        t->horizontalHeader()->setStretchLastSection(true);
    t->horizontalHeader()->setSortIndicatorShown(true);
    return t;
}

// Rows are filled unsorted, then sorted as the header says.
void fill(QTableWidget *t, const QList<QList<Text>> &rows, const QList<int> &tags = {})
{
    const bool sorted = t->isSortingEnabled();
    t->setSortingEnabled(false);
    t->setUpdatesEnabled(false);
    t->clearContents();
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            auto *item = new Cell(rows[r][c].text, rows[r][c].key);
            if (!rows[r][c].tip.isEmpty())
                item->setToolTip(rows[r][c].tip);
            if (c == 0 && r < tags.size())
                item->setData(Qt::UserRole, tags[r]);
            t->setItem(r, c, item);
        }
    t->setSortingEnabled(sorted);
    t->setUpdatesEnabled(true);
}

// The tag of the chosen row's first cell; -1: none chosen.
int chosenTag(const QTableWidget *t)
{
    const QList<QTableWidgetItem *> picked = t->selectedItems();
    if (picked.isEmpty())
        return -1;
    const QTableWidgetItem *first = t->item(picked.first()->row(), 0);
    return first ? first->data(Qt::UserRole).toInt() : -1;
}

void chooseTag(QTableWidget *t, int tag)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0) && t->item(r, 0)->data(Qt::UserRole).toInt() == tag) {
            t->selectRow(r);
            return;
        }
    t->clearSelection();
}

Text number(qint64 n)
{
    return {groupedNumber(n), double(n)};
}

QString signedNumber(qint64 n)
{
    return (n > 0 ? QStringLiteral("+") : QString()) + QString::number(n);
}

// "+30", "-12.5": a tenth at most, a sign always but for 0.
QString signedFigure(double x)
{
    const double tenth = std::round(x * 10) / 10;
    if (tenth == 0)
        return QStringLiteral("0");
    return (tenth > 0 ? QStringLiteral("+") : QString()) + QString::number(tenth, 'f', tenth == std::round(tenth) ? 0 : 1);
}

QString figure(double x)
{
    return signedFigure(x).remove(u'+');
}

QString bandName(int metres)
{
    return metres ? QStringLiteral("%1 m").arg(metres) : QStringLiteral("none");
}

constexpr int kHour = 3600;
constexpr int kDay = 24 * kHour;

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

    // The filters every view follows.
    bandFilter = new QComboBox(this);
    bandFilter->setObjectName(QStringLiteral("BandFilter"));
    bandFilter->setAccessibleName(QStringLiteral("Band filter"));
    bandFilter->setAccessibleDescription(QStringLiteral("Shows the starts of one band, or of all"));
    bandFilter->addItem(QStringLiteral("All bands"), 0);
    timeFilter = new QComboBox(this);
    timeFilter->setObjectName(QStringLiteral("TimeFilter"));
    timeFilter->setAccessibleName(QStringLiteral("Time filter"));
    timeFilter->setAccessibleDescription(QStringLiteral("Shows the starts of the last hour, 6 hours or 24 hours; the "
                                                        "panel keeps the last 24 hours"));
    timeFilter->addItem(QStringLiteral("Last hour"), kHour);
    timeFilter->addItem(QStringLiteral("Last 6 hours"), 6 * kHour);
    timeFilter->addItem(QStringLiteral("Last 24 hours"), kDay);
    timeFilter->setCurrentIndex(2);
    auto *bandLabel = new QLabel(QStringLiteral("&Band:"), this);
    bandLabel->setBuddy(bandFilter);
    auto *timeLabel = new QLabel(QStringLiteral("&Time:"), this);
    timeLabel->setBuddy(timeFilter);

    // The starts, the chosen one's receivers, the map and the strip.
    startsTable = table("StartsTable", QStringLiteral("Starts of the last 24 hours"),
                        {QStringLiteral("UTC"), QStringLiteral("Band"), QStringLiteral("Heard by"),
                         QStringLiteral("Farthest"), QStringLiteral("km"), QStringLiteral("Best SNR"),
                         QStringLiteral("Median Hz"), QStringLiteral("Offset Hz"), QStringLiteral("Drift Hz/min")},
                        3, this);
    startsTable->setAccessibleDescription(
        QStringLiteral("Best SNR in dB; the median of the frequencies the receivers heard, and its offset from "
                       "the middle of the band's WSPR window, the audio offset above the dial; the receivers' "
                       "median drift in Hz a minute"));
    receiversTable = table("ReceiversTable", QStringLiteral("Receivers of the selected start"),
                           {QStringLiteral("Call"), QStringLiteral("Locator"), QStringLiteral("km"),
                            QStringLiteral("Bearing \u00b0"), QStringLiteral("SNR dB"), QStringLiteral("Drift Hz")},
                           0, this);
    receiversTable->setAccessibleDescription(
        QStringLiteral("Distance in km, bearing from the station in degrees, SNR in dB, drift in Hz per minute"));
    map = new MapView(this);
    strip = new StripView(this);

    auto *tables = new QSplitter(Qt::Vertical);
    tables->addWidget(startsTable);
    tables->addWidget(receiversTable);
    auto *pictures = new QWidget;
    auto *picturesLayout = new QVBoxLayout(pictures);
    picturesLayout->setContentsMargins(0, 0, 0, 0);
    picturesLayout->addWidget(map, 1);
    picturesLayout->addWidget(strip);
    auto *startsPage = new QSplitter(Qt::Horizontal);
    startsPage->addWidget(tables);
    startsPage->addWidget(pictures);
    startsPage->setStretchFactor(0, 1);
    startsPage->setStretchFactor(1, 1);
    startsPage->setSizes({600, 560});

    // Every receiver, and the chosen one's reports.
    allReceiversTable = table("AllReceiversTable", QStringLiteral("Receivers"),
                              {QStringLiteral("Call"), QStringLiteral("Locator"), QStringLiteral("km"),
                               QStringLiteral("Bearing \u00b0"), QStringLiteral("Bands"), QStringLiteral("Starts"),
                               QStringLiteral("Best SNR")},
                              0, this);
    allReceiversTable->setAccessibleDescription(
        QStringLiteral("Each receiver of the chosen band and time once: distance in km, bearing from the station in "
                       "degrees, the bands it heard, how many starts, its best SNR in dB"));
    receiverSpotsTable = table("ReceiverSpotsTable", QStringLiteral("Reports of the selected receiver"),
                               {QStringLiteral("UTC"), QStringLiteral("Band"), QStringLiteral("Frequency Hz"),
                                QStringLiteral("SNR dB"), QStringLiteral("Drift Hz")},
                               2, this);
    receiverSpotsTable->setAccessibleDescription(
        QStringLiteral("The frequency it heard in Hz, SNR in dB, drift in Hz per minute"));
    auto *receiversPage = new QSplitter(Qt::Vertical);
    receiversPage->addWidget(allReceiversTable);
    receiversPage->addWidget(receiverSpotsTable);
    m_receiversPage = receiversPage;

    // Each band a day.
    bandsTable = table("BandsTable", QStringLiteral("Bands by day"),
                       {QStringLiteral("Day (UTC)"), QStringLiteral("Band"), QStringLiteral("Starts"),
                        QStringLiteral("Receivers"), QStringLiteral("Best DX"), QStringLiteral("km")},
                       4, this);
    bandsTable->setAccessibleDescription(
        QStringLiteral("For each UTC day and band: the starts, the distinct receivers and the farthest of them"));

    snrPlot = new SnrPlot(this);

    // The calibration the receivers suggest.
    calibrationTable = table("CalibrationTable", QStringLiteral("Frequency error by band"),
                             {QStringLiteral("Band"), QStringLiteral("Receivers"), QStringLiteral("Off Hz"),
                              QStringLiteral("Off 0.1 ppm"), QStringLiteral("Spread Hz"),
                              QStringLiteral("Spread 0.1 ppm"), QStringLiteral("Suggested")},
                             -1, this);
    calibrationTable->setAccessibleDescription(
        QStringLiteral("The median over the receivers of what they heard less the dial and the audio offset, in Hz "
                       "and in the calibration bar's unit, 0.1 ppm; the spread holds the middle half of the "
                       "receivers; the suggested calibration value"));
    calibrationTable->horizontalHeader()->setSortIndicatorShown(false);
    calibrationNote = new QLabel(this);
    calibrationNote->setObjectName(QStringLiteral("CalibrationNote"));
    calibrationNote->setAccessibleName(QStringLiteral("Calibration suggestion"));
    calibrationNote->setTextFormat(Qt::PlainText);
    calibrationNote->setWordWrap(true);
    applyButton = new QPushButton(QStringLiteral("&Apply"), this);
    applyButton->setObjectName(QStringLiteral("ApplyCalibration"));
    applyButton->setAccessibleName(QStringLiteral("Apply the suggested calibration"));
    applyButton->setAccessibleDescription(
        QStringLiteral("Moves the calibration bar to the suggested value, which sends the frequency again"));
    auto *calibrationPage = new QWidget;
    auto *calibrationLayout = new QVBoxLayout(calibrationPage);
    calibrationLayout->addWidget(calibrationTable, 1);
    auto *applyRow = new QHBoxLayout;
    applyRow->addWidget(calibrationNote, 1);
    applyRow->addWidget(applyButton, 0, Qt::AlignTop);
    calibrationLayout->addLayout(applyRow);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("WhoHeardTabs"));
    tabs->addTab(startsPage, QStringLiteral("Starts"));
    tabs->addTab(receiversPage, QStringLiteral("Receivers"));
    tabs->addTab(bandsTable, QStringLiteral("Bands"));
    tabs->addTab(snrPlot, QStringLiteral("SNR / distance"));
    tabs->addTab(calibrationPage, QStringLiteral("Calibration"));

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("WhoHeardStatus"));
    status->setAccessibleName(QStringLiteral("Spots status"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    refreshButton = new QPushButton(QStringLiteral("&Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("RefreshButton"));
    refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    refreshButton->setAccessibleDescription(QStringLiteral("Asks the WSPR database for new spots now"));
    exportButton = new QPushButton(QStringLiteral("Export &CSV\u2026"), this);
    exportButton->setObjectName(QStringLiteral("ExportCsvButton"));
    exportButton->setAccessibleName(QStringLiteral("Export CSV"));
    exportButton->setAccessibleDescription(
        QStringLiteral("Writes the reports of the chosen band and time as a CSV file"));
    saveButton = new QPushButton(QStringLiteral("Save &picture\u2026"), this);
    saveButton->setObjectName(QStringLiteral("SavePictureButton"));
    saveButton->setAccessibleName(QStringLiteral("Save picture"));
    saveButton->setAccessibleDescription(QStringLiteral("Writes the map and the strip as a PNG file"));

    auto *top = new QHBoxLayout;
    top->addWidget(bandLabel);
    top->addWidget(bandFilter);
    top->addSpacing(12);
    top->addWidget(timeLabel);
    top->addWidget(timeFilter);
    top->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(refreshButton);
    bottom->addWidget(exportButton);
    bottom->addWidget(saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs, 1);
    layout->addLayout(bottom);
    resize(kOpenSize);

    for (QTableWidget *t : {startsTable, receiversTable, allReceiversTable, receiverSpotsTable, bandsTable})
        t->setSortingEnabled(true);
    startsTable->sortByColumn(0, Qt::DescendingOrder);
    receiversTable->sortByColumn(2, Qt::DescendingOrder);
    allReceiversTable->sortByColumn(2, Qt::DescendingOrder);
    receiverSpotsTable->sortByColumn(0, Qt::DescendingOrder);
    bandsTable->sortByColumn(0, Qt::DescendingOrder);

    connect(bandFilter, &QComboBox::activated, this, &WhoHeardWindow::applyFilters);
    connect(timeFilter, &QComboBox::activated, this, &WhoHeardWindow::applyFilters);
    connect(tabs, &QTabWidget::currentChanged, this, &WhoHeardWindow::fillTabShown);
    connect(startsTable, &QTableWidget::itemSelectionChanged, this, &WhoHeardWindow::startChosen);
    connect(allReceiversTable, &QTableWidget::itemSelectionChanged, this, &WhoHeardWindow::receiverChosen);
    connect(calibrationTable, &QTableWidget::itemSelectionChanged, this, &WhoHeardWindow::calibrationRowChosen);
    connect(applyButton, &QPushButton::clicked, this, [this] {
        for (const CalibrationRow &row : m_estimate.bands + QList<CalibrationRow>{m_estimate.all})
            if (row.bandMetres == m_calibrationBand && row.suggested)
                emit calibrationApplied(*row.suggested);
    });
    connect(refreshButton, &QPushButton::clicked, this, &WhoHeardWindow::refreshRequested);
    connect(exportButton, &QPushButton::clicked, this, &WhoHeardWindow::exportCsv);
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
    m_starts = starts;
    std::stable_sort(m_starts.begin(), m_starts.end(),
                     [](const HeardStart &a, const HeardStart &b) { return a.utc > b.utc; });
    m_now = nowUtc;

    // The bands there are, the one chosen kept even when it has gone.
    const int chosen = bandFilter->currentData().toInt();
    QList<int> bands = bandsOf(m_starts);
    if (chosen && !bands.contains(chosen)) {
        bands << chosen;
        std::sort(bands.begin(), bands.end(), std::greater<>());
    }
    const QSignalBlocker quiet(bandFilter);
    while (bandFilter->count() > 1)
        bandFilter->removeItem(1);
    for (int metres : std::as_const(bands))
        if (metres)
            bandFilter->addItem(bandName(metres), metres);
    bandFilter->setCurrentIndex(std::max(0, bandFilter->findData(chosen)));
    applyFilters();
}

void WhoHeardWindow::applyFilters()
{
    // The choice stays on the same start when new spots come in.
    const int row = selectedStart();
    const QDateTime chosen = row >= 0 ? m_shown[row].utc : QDateTime();
    const int span = timeFilter->currentData().toInt();
    m_shown = startsWithin(m_starts, bandFilter->currentData().toInt(),
                           span >= kDay ? QDateTime() : m_now.addSecs(-span));

    const QSignalBlocker quiet(startsTable);
    QList<QList<Text>> rows;
    QList<int> tags;
    for (int i = 0; i < m_shown.size(); ++i) {
        const HeardStart &s = m_shown[i];
        const bool heard = s.heardBy() > 0;
        rows.append({{s.utc.toUTC().toString(QStringLiteral("HH:mm")), double(s.utc.toMSecsSinceEpoch()),
                      s.utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))},
                     {bandName(s.bandMetres)},
                     {QString::number(s.heardBy()), double(s.heardBy())},
                     {heard ? s.farthestSign : QStringLiteral("not heard")},
                     heard ? number(s.farthestKm) : Text{},
                     heard ? Text{QString::number(s.bestSnr), double(s.bestSnr)} : Text{},
                     heard && s.medianHz ? number(s.medianHz) : Text{},
                     heard && s.medianHz && s.dialHz ? Text{signedNumber(s.offsetHz), double(s.offsetHz)} : Text{},
                     heard ? Text{QString::number(s.medianDrift), s.medianDrift} : Text{}});
        tags << i;
    }
    fill(startsTable, rows, tags);
    int again = -1;
    for (int i = 0; i < m_shown.size() && chosen.isValid(); ++i)
        if (m_shown[i].utc == chosen)
            again = i;
    chooseTag(startsTable, again);
    startChosen();

    // The receivers' and bands' tabs are filled when they are looked at.
    m_stale = true;
    fillTabShown();
    QList<SnrPoint> points;
    for (const HeardStart &s : std::as_const(m_shown))
        for (const Spot &rx : s.receivers)
            points.append({double(rx.distanceKm), rx.snr, s.bandMetres});
    snrPlot->setPoints(points);
    fillCalibration();
}

void WhoHeardWindow::fillTabShown()
{
    if (!m_stale || (tabs->currentWidget() != m_receiversPage && tabs->currentWidget() != bandsTable))
        return;
    m_stale = false;
    fillReceivers();
    fillBands();
}

int WhoHeardWindow::selectedStart() const
{
    const int tag = chosenTag(startsTable);
    return tag >= 0 && tag < m_shown.size() ? tag : -1;
}

void WhoHeardWindow::setStatus(const QString &text)
{
    status->setText(text);
}

void WhoHeardWindow::setAudioOffset(int hz)
{
    if (hz == m_audioOffsetHz)
        return;
    m_audioOffsetHz = hz;
    fillCalibration();
}

void WhoHeardWindow::setCalibration(int value)
{
    m_calibrationNow = value;
    calibrationRowChosen();
}

void WhoHeardWindow::startChosen()
{
    showReceivers(selectedStart());
    updateMap();
}

void WhoHeardWindow::showReceivers(int start)
{
    QList<QList<Text>> rows;
    if (start >= 0)
        for (const Spot &rx : m_shown[start].receivers)
            rows.append({{rx.rxSign}, {rx.rxLoc}, number(rx.distanceKm), {QString::number(rx.azimuth), double(rx.azimuth)},
                         {QString::number(rx.snr), double(rx.snr)}, {QString::number(rx.drift), double(rx.drift)}});
    fill(receiversTable, rows);
}

void WhoHeardWindow::updateMap()
{
    const int selected = selectedStart();
    // A dot per receiver and band: a receiver heard on 40 and 20 m shows both.
    QList<MapDot> dots;
    QHash<QString, QList<qsizetype>> ofReceiver;
    int reports = 0;
    for (int i = 0; i < m_shown.size(); ++i)
        for (const Spot &rx : m_shown[i].receivers) {
            ++reports;
            if (!rx.placed) // no position: in the tables, not on the map
                continue;
            QList<qsizetype> &mine = ofReceiver[rx.rxSign];
            const auto same = std::find_if(mine.cbegin(), mine.cend(),
                                           [&](qsizetype d) { return dots[d].bandMetres == m_shown[i].bandMetres; });
            if (same != mine.cend()) {
                dots[*same].selected |= i == selected;
                continue;
            }
            mine << dots.size();
            dots.append({rx.rxLat, rx.rxLon, m_shown[i].bandMetres, i == selected});
        }
    for (QList<qsizetype> &mine : ofReceiver) {
        if (mine.size() < 2)
            continue;
        // Longest band first, clockwise from north.
        std::sort(mine.begin(), mine.end(),
                  [&dots](qsizetype a, qsizetype b) { return dots[a].bandMetres > dots[b].bandMetres; });
        for (int k = 0; k < mine.size(); ++k) {
            dots[mine[k]].bandIndex = k;
            dots[mine[k]].bandCount = int(mine.size());
        }
    }
    map->painter().setDots(dots);
    map->changed();
    map->setAccessibleDescription(
        QStringLiteral("%1 reports from %2 starts, centred on %3")
            .arg(reports)
            .arg(m_shown.size())
            .arg(m_centre.known ? m_centre.label : QStringLiteral("an unknown place")));
    strip->setStarts(m_shown, m_now, selected);
}

void WhoHeardWindow::fillReceivers()
{
    const QList<QTableWidgetItem *> picked = allReceiversTable->selectedItems();
    const QString chosen = picked.isEmpty() ? QString() : allReceiversTable->item(picked.first()->row(), 0)->text();
    const QList<ReceiverSummary> all = receiversOf(m_shown);
    QList<QList<Text>> rows;
    QList<int> tags;
    int again = -1;
    for (int i = 0; i < all.size(); ++i) {
        const ReceiverSummary &r = all[i];
        QStringList bands;
        for (int b : r.bands)
            bands << QString::number(b);
        rows.append({{r.sign}, {r.locator}, number(r.distanceKm), {QString::number(r.azimuth), double(r.azimuth)},
                     {bands.join(u' ') + QStringLiteral(" m")}, {QString::number(r.starts), double(r.starts)},
                     {QString::number(r.bestSnr), double(r.bestSnr)}});
        tags << i;
        if (r.sign == chosen)
            again = i;
    }
    {
        const QSignalBlocker quiet(allReceiversTable);
        fill(allReceiversTable, rows, tags);
        chooseTag(allReceiversTable, again);
    }
    receiverChosen();
}

void WhoHeardWindow::receiverChosen()
{
    const QList<QTableWidgetItem *> picked = allReceiversTable->selectedItems();
    QList<QList<Text>> rows;
    if (!picked.isEmpty()) {
        const QString sign = allReceiversTable->item(picked.first()->row(), 0)->text();
        for (const ReceiverSpot &r : spotsOf(m_shown, sign)) {
            const QDateTime when = r.utc;
            rows.append({{when.toUTC().toString(QStringLiteral("HH:mm")), double(when.toMSecsSinceEpoch())},
                         {bandName(r.bandMetres)},
                         number(r.spot.frequencyHz),
                         {QString::number(r.spot.snr), double(r.spot.snr)},
                         {QString::number(r.spot.drift), double(r.spot.drift)}});
        }
    }
    fill(receiverSpotsTable, rows);
}

void WhoHeardWindow::fillBands()
{
    QList<QList<Text>> rows;
    for (const BandDay &d : bandDays(m_shown))
        rows.append({{d.day.toString(Qt::ISODate), double(d.day.toJulianDay() * 100000 + d.bandMetres)},
                     {bandName(d.bandMetres), double(-d.bandMetres)},
                     {QString::number(d.starts), double(d.starts)},
                     {QString::number(d.receivers), double(d.receivers)},
                     {d.bestSign.isEmpty() ? QStringLiteral("not heard") : d.bestSign},
                     d.bestSign.isEmpty() ? Text{} : number(d.bestKm)});
    fill(bandsTable, rows);
}

void WhoHeardWindow::fillCalibration()
{
    m_estimate = estimateCalibration(m_shown, m_audioOffsetHz);
    QList<QList<Text>> rows;
    QList<int> tags;
    for (const CalibrationRow &row : m_estimate.bands + QList<CalibrationRow>{m_estimate.all}) {
        rows.append({{row.bandMetres ? bandName(row.bandMetres) : QStringLiteral("All bands")},
                     {QString::number(row.receivers), double(row.receivers)},
                     row.offHz ? Text{signedFigure(*row.offHz), *row.offHz} : Text{},
                     row.receivers ? Text{signedFigure(row.offUnits), row.offUnits} : Text{},
                     row.spreadHz ? Text{figure(*row.spreadHz), *row.spreadHz} : Text{},
                     row.receivers ? Text{figure(row.spreadUnits), row.spreadUnits} : Text{},
                     row.suggested ? Text{QString::number(*row.suggested), double(*row.suggested)}
                                   : Text{QStringLiteral("none")}});
        tags << row.bandMetres;
    }
    const QSignalBlocker quiet(calibrationTable);
    fill(calibrationTable, rows, tags);
    chooseTag(calibrationTable, m_calibrationBand);
    if (chosenTag(calibrationTable) < 0) {
        m_calibrationBand = 0;
        chooseTag(calibrationTable, 0);
    }
    calibrationRowChosen();
}

void WhoHeardWindow::calibrationRowChosen()
{
    const int tag = chosenTag(calibrationTable);
    if (tag >= 0)
        m_calibrationBand = tag;
    const CalibrationRow *row = &m_estimate.all;
    for (const CalibrationRow &r : std::as_const(m_estimate.bands))
        if (r.bandMetres == m_calibrationBand)
            row = &r;
    const QString where = row->bandMetres ? QStringLiteral("On %1").arg(bandName(row->bandMetres))
                                          : QStringLiteral("Over all bands");
    QString text;
    if (row->receivers > 0) {
        const QString off = row->offHz ? QStringLiteral("%1 Hz (%2 in 0.1 ppm)")
                                             .arg(signedFigure(*row->offHz), signedFigure(row->offUnits))
                                       : QStringLiteral("%1 in 0.1 ppm").arg(signedFigure(row->offUnits));
        text = QStringLiteral("%1 %2 receiver%3 heard the board %4 off the dial + %5 Hz. ")
                   .arg(where)
                   .arg(row->receivers)
                   .arg(row->receivers == 1 ? "" : "s", off)
                   .arg(m_audioOffsetHz);
    }
    if (row->suggested)
        text += QStringLiteral("Suggested calibration: %1 (the bar stands at %2).").arg(*row->suggested).arg(m_calibrationNow);
    else
        text += QStringLiteral("No calibration is suggested%1: %2.")
                    .arg(row->receivers > 0 ? QString() : u' ' + where.toLower(), row->why);
    calibrationNote->setText(text);
    applyButton->setEnabled(row->suggested && *row->suggested != m_calibrationNow);
    applyButton->setText(row->suggested ? QStringLiteral("&Apply %1").arg(*row->suggested) : QStringLiteral("&Apply"));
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
    paintStrip(p, QRectF(0, kPictureSize.height() - stripHeight, w, stripHeight), m_shown, m_now, selectedStart(), pal);
    return image;
}

bool WhoHeardWindow::writePicture(const QString &path)
{
    const bool ok = picture().save(path, "PNG");
    setStatus(ok ? QStringLiteral("Picture saved to %1").arg(path)
                 : QStringLiteral("The picture could not be written to %1").arg(path));
    return ok;
}

bool WhoHeardWindow::writeCsv(const QString &path)
{
    QSaveFile file(path);
    const QByteArray csv = spotsCsv(m_shown);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit();
    int reports = 0;
    for (const HeardStart &s : std::as_const(m_shown))
        reports += s.heardBy();
    setStatus(ok ? QStringLiteral("%1 reports written to %2").arg(reports).arg(path)
                 : QStringLiteral("The reports could not be written to %1: %2").arg(path, file.errorString()));
    return ok;
}

namespace {

// Opened, not run: the beacon goes on while it asks.
void askForFile(QWidget *parent, const char *name, const QString &title, QStandardPaths::StandardLocation where,
                const QString &filter, const QString &suffix, const QDateTime &now,
                const std::function<void(const QString &)> &chosen)
{
    // Named by the minute it was made, in UTC as the reports are.
    const QString file = QStringLiteral("who-heard-me-%1.%2")
                             .arg(now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmm")), suffix);
    // In the desktop's own folder for it, not wherever the panel was started.
    QString folder = QStandardPaths::writableLocation(where);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    auto *dialog = new QFileDialog(parent, title, folder, filter);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(file);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, chosen);
    dialog->open();
}

} // namespace

void WhoHeardWindow::savePicture()
{
    if (!m_picturePath.isEmpty()) {
        writePicture(m_picturePath);
        return;
    }
    askForFile(this, "SavePictureDialog", QStringLiteral("Save picture"), QStandardPaths::PicturesLocation,
               QStringLiteral("PNG pictures (*.png)"), QStringLiteral("png"),
               m_now,
               [this](const QString &path) { writePicture(path); });
}

void WhoHeardWindow::exportCsv()
{
    if (!m_csvPath.isEmpty()) {
        writeCsv(m_csvPath);
        return;
    }
    askForFile(this, "ExportCsvDialog", QStringLiteral("Export CSV"), QStandardPaths::DocumentsLocation,
               QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"),
               m_now,
               [this](const QString &path) { writeCsv(path); });
}

} // namespace lumi
