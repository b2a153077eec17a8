// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/DeviceLink.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QWheelEvent;

namespace lumi {

// The panel's one window: every control of the control map, by its window
// name, in its initial state, and the form-level state. It knows no handler;
// the controls' values are the system's state. Lives on the UI thread, which
// runs every handler (docs/guide/building.md, "Threads").
class Form1 final : public QWidget, public LinkView
{
    Q_OBJECT
public:
    static constexpr int kTwipsPerPixel = 15;
    // Colours as the board's tooling writes them: &H00BBGGRR.
    static constexpr quint32 kBlack = 0x000000;

    explicit Form1(QWidget *parent = nullptr);

    // LinkView
    void setCaption(const QString &caption) override;
    QString portText() const override;
    void setPortText(const QString &text) override;

    // The frequency the coarse and fine bars show, in Hz, before calibration.
    qint64 dialHz() const;

    // On a screen whose free area is smaller than the window, the window is
    // scaled down as a whole to fit it: every control keeps its place and
    // proportions and the fonts shrink with them; they stay the same widgets.
    // Nothing changes where it fits. Gives the factor (1: as built).
    double fitInto(const QSize &available);
    double scale() const { return m_scale; }

    // Text colour of a label and background of a button, as &H00BBGGRR; the
    // button's with a style sheet so that every Qt style honours it. Shown in
    // a form that reads on the current palette; the getters give what was set.
    static void setForeColor(QLabel *label, quint32 bgr);
    static void setBackColor(QPushButton *button, quint32 bgr);
    static quint32 foreColor(const QLabel *label);
    static quint32 backColor(const QPushButton *button);
    static QColor toQColor(quint32 bgr);

    // Form-level state.
    qint16 scan = 0; // -1 down, 0 stopped, 1 up
    bool tx = false; // beacon armed

    // Tuning rows.
    QScrollBar *HScroll3, *HScroll1, *HScroll2;
    QLabel *Label6, *Label5, *Label8, *Label7, *Label1, *Label3;
    QPushButton *Command26, *Command30, *Command32, *Command31, *Command1, *Command22;
    QLineEdit *Text4, *Text1;

    // Band buttons: Command2 .. Command21.
    QPushButton *Command2, *Command3, *Command4, *Command5, *Command6, *Command7, *Command8,
        *Command9, *Command10, *Command11, *Command12, *Command13, *Command14, *Command15,
        *Command16, *Command17, *Command18, *Command19, *Command20, *Command21;

    // Outputs, calibration, beacon.
    QLineEdit *Text2, *Text3, *Text5, *Text6;
    QLabel *Label2, *Label9, *Label10, *Label4, *Label11, *Label12, *Label13;
    QPushButton *Command25, *Command24, *Command23, *Command27, *Command28, *Command29,
        *Command33, *Command34, *Command35;
    QFrame *Line1;

    QTimer *Timer1, *Timer2;

    // Beside the control map: one line of what the operator must know (the
    // port, the clock), right of the clock on the bottom row.
    QLabel *statusLine;

    // Every control above sits in the control map, placed from its top-left
    // corner; the menu bar sits above it, and the window is that much taller.
    QWidget *controlMap;
    // Above the control map: what is none of its controls. The actions only
    // announce; app says what they do.
    QMenuBar *menuBar;
    QMenu *beaconMenu, *helpMenu;
    QAction *scheduleAction, *openLogAction, *aboutAction;

    // Asked before the window closes, with whether a person closed it (the
    // window system's close, not one from code); false keeps it open. Unset:
    // it always closes.
    std::function<bool(bool byPerson)> mayClose;

signals:
    // The window is being closed; it is not taken back after this.
    void unloading();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *button(const char *name, const char *caption, int left, int top, int width, int height);
    QLabel *label(const char *name, const char *caption, int left, int top, int width, int height);
    QLineEdit *field(const char *name, const char *text, int left, int top, int width, int height);
    QScrollBar *bar(const char *name, int min, int max, int value, int largeStep, int left, int top,
                    int width, int height);
    void place(QWidget *w, const char *name, int left, int top, int width, int height);
    void nameForScreenReaders();
    // Shows the fixed colours again in forms that read on the current palette.
    void followPalette();

    bool barKeyPress(QScrollBar *bar, const QKeyEvent *event);
    void barKeyRelease(const QKeyEvent *event);
    bool barWheel(QScrollBar *bar, const QWheelEvent *event);
    void stepHeldKey();
    void stepWheel();
    void moveByPendingNotches();
    void makeStatusLine();
    void makeMenuBar();
    void widenPortChoices();

    bool m_unloaded = false;
    bool m_built = false;
    double m_scale = 1.0;
    // The arrow key held on a bar, and whether a repeat of it waits to step.
    struct HeldKey
    {
        QScrollBar *bar = nullptr;
        int key = 0;
        bool pending = false;
    } m_held;
    // Wheel turns shorter than a notch, kept until they add up to one; and
    // the notches read while a step waits to settle, taken as one move.
    QScrollBar *m_wheelBar = nullptr;
    int m_wheelRest = 0;
    int m_wheelPending = 0;
    bool m_wheelSettling = false;
    QStringListModel *m_portChoices;
};

} // namespace lumi
