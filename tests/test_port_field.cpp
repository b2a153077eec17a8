// SPDX-License-Identifier: GPL-3.0-or-later
// The port field's completion list: every offered name shows whole.

#include "window/Form1.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>
#include <QTest>

using namespace lumi;

// Opens the real form, types into its port field and measures the completion popup that appears.
// Each row supplies the names to offer and the text to type, and the names replace those in the
// completer's own model, so the result does not depend on the machine's ports. The window has to
// be exposed and the field focused before the typing, since the popup opens in answer to the keys.
class TestPortField : public QObject
{
    Q_OBJECT
private slots:
    void completionListIsAsWideAsItsLongestName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("typed");
        QTest::newRow("a by-id name")
            << QStringList{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0", "/dev/ttyUSB0"} << "/dev";
        // The typed text stands in the middle of these names, so the popup opens only if the
        // completer matches inside a name and not just at its start.
        QTest::newRow("short names") << QStringList{"/dev/ttyS0", "/dev/ttyS1"} << "tty";
        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:%1:1.0-port0").arg(i);
        QTest::newRow("more than the list shows at once") << many << "usb";
    }
    void completionListIsAsWideAsItsLongestName()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, typed);
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Text1->setFocus();
        QCompleter *completer = form.Text1->completer();
        // The ports this machine has do not matter here: offer these instead.
        auto *model = qobject_cast<QStringListModel *>(completer->model());
        QVERIFY(model);
        model->setStringList(names);
        form.Text1->clear();
        QTest::keyClicks(form.Text1, typed);
        QAbstractItemView *popup = completer->popup();
        QTRY_VERIFY(popup->isVisible());
        // Walks the filtered model, which holds only the names that match the typed text, in the
        // order of the popup's rows.
        for (int row = 0; row < completer->completionModel()->rowCount(); ++row) {
            const QModelIndex index = completer->completionModel()->index(row, 0);
            const QString text = index.data().toString();
            popup->scrollTo(index);
            // Measured from the row's left edge to the viewport's right edge, so a vertical scroll
            // bar beside the viewport does not count as room.
            const int room = popup->viewport()->width() - popup->visualRect(index).left();
            QVERIFY2(popup->fontMetrics().horizontalAdvance(text) <= room,
                     qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(room)));
        }
        QVERIFY(popup->width() >= form.Text1->width());
    }
};

QTEST_MAIN(TestPortField)
#include "test_port_field.moc"
