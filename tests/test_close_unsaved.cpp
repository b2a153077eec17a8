// SPDX-License-Identifier: GPL-3.0-or-later
// A port that cannot be kept at the close: the person who closed the window
// is told, with the file and the system's reason, and chooses; a close from
// code (a signal, the session's end) never waits for an answer.
#include "PanelFixture.h"

#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace lumi;
using namespace lumi::test;

namespace {

// What a person's click on the window's close button sends: the window
// system's close, delivered to the native window.
bool closeAsAPersonDoes(Form1 &form)
{
    QCloseEvent event;
    QCoreApplication::sendEvent(form.windowHandle(), &event);
    return event.isAccepted();
}

// Answers the close's message once it shows, by the button with this text;
// gives what the message said.
struct Answer
{
    explicit Answer(const QString &button)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("CloseMessage"))
                return;
            timer.stop();
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
        timer.start();
    }
    QTimer timer;
    QString text;
};

int closeComs(const RecordingModule1 &module)
{
    return int(module.trace().count(QStringLiteral("CLOSECOM")));
}

} // namespace

class TestCloseUnsaved : public QObject
{
    Q_OBJECT
private slots:
    void personsCloseSaysWhyAndLetsThemChoose_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only file") << "read-only";
        QTest::newRow("a folder at its name") << "folder";
    }
    void personsCloseSaysWhyAndLetsThemChoose()
    {
        QFETCH(QString, kind);
        PanelFixture fx;
        if (kind == "read-only") {
#ifdef Q_OS_UNIX
            if (::geteuid() == 0)
                QSKIP("root writes into a read-only file");
#endif
            fx.writeSettings("7\r\n");
            QVERIFY(QFile::setPermissions(fx.settingsPath(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
        } else {
            QVERIFY(QDir(fx.dir.path()).mkdir("Lumivarde.ini"));
        }
        fx.panel.load();
        fx.show();
        fx.form.Text1->setText("COM9");

        {
            // Kept open: the port stays open, nothing is written.
            Answer keep(QStringLiteral("Keep open"));
            QVERIFY(!closeAsAPersonDoes(fx.form));
            QVERIFY(fx.form.isVisible());
            QCOMPARE(closeComs(fx.module), 0);
            const QString file = QDir::toNativeSeparators(QFileInfo(fx.settingsPath()).absoluteFilePath());
            QVERIFY2(keep.text.startsWith(QStringLiteral("The port \"COM9\" could not be kept for the next start in %1: ")
                                              .arg(file)),
                     qPrintable(keep.text));
            // The system's reason follows.
            QVERIFY2(keep.text.size() > keep.text.indexOf(file + ": ") + file.size() + 3, qPrintable(keep.text));
        }
        {
            // Asked again, and closed anyway.
            Answer close(QStringLiteral("Close anyway"));
            QVERIFY(closeAsAPersonDoes(fx.form));
            QVERIFY(!close.text.isEmpty());
            QCOMPARE(closeComs(fx.module), 1);
        }
        if (kind == "read-only") {
            QCOMPARE(QFileInfo(fx.settingsPath()).size(), 3);
            // Windows removes no read-only file with its folder.
            QFile::setPermissions(fx.settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    // A close from code says nothing in a window: it closes at once.
    void closeFromCodeDoesNotAsk()
    {
        PanelFixture fx;
        QVERIFY(QDir(fx.dir.path()).mkdir("Lumivarde.ini"));
        fx.panel.load();
        fx.show();
        QVERIFY(fx.form.close());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(closeComs(fx.module), 1);
    }

    // A kept port: no question, the window closes as it always did.
    void keptPortClosesWithoutAQuestion()
    {
        PanelFixture fx;
        fx.panel.load();
        fx.show();
        fx.form.Text1->setText("4");
        QVERIFY(closeAsAPersonDoes(fx.form));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(closeComs(fx.module), 1);
        QFile f(fx.settingsPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("4\r\n"));
    }
};

QTEST_MAIN(TestCloseUnsaved)
#include "test_close_unsaved.moc"
