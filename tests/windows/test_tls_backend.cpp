// SPDX-License-Identifier: GPL-3.0-or-later
// Windows only: HTTPS through Windows' own TLS, the Schannel backend that the
// zip and the installer carry as a plugin.
#include <QSslSocket>
#include <QTest>

class TestTlsBackend : public QObject
{
    Q_OBJECT
private slots:
    void schannelIsTheBackend()
    {
        QVERIFY2(QSslSocket::availableBackends().contains(QStringLiteral("schannel")),
                 qPrintable(QSslSocket::availableBackends().join(u',')));
        QCOMPARE(QSslSocket::activeBackend(), QStringLiteral("schannel"));
        QVERIFY(QSslSocket::supportsSsl());
        QVERIFY(QSslSocket::isProtocolSupported(QSsl::TlsV1_2));
    }
};

QTEST_GUILESS_MAIN(TestTlsBackend)
#include "test_tls_backend.moc"
