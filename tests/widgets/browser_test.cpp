/*
 * Checks which addresses browser::openPage passes on, with BrowserRecorder catching them. Web
 * addresses with a host get through; other schemes, plain paths, empty text and an address without
 * a host open nothing and raise no error.
 */
#include "browser.h"
#include "browserrecorder.h"
#include "testmain.h"

#include <QTest>

class BrowserTest : public QObject {
    Q_OBJECT

private slots:
    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QByteArray>("address");
        // What reaches the browser; empty: nothing opens.
        QTest::addColumn<QString>("opened");
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        row("http") << QByteArray("http://example.com/home/") << "http://example.com/home/";
        row("https with a query") << QByteArray("https://example.com/a?b=1&c=%20") << "https://example.com/a?b=1&c=%20";
        // The scheme and the host come out in lower case, so the recorded text can differ from the
        // one passed in.
        row("scheme in capitals") << QByteArray("HTTP://Example.com/") << "http://example.com/";
        row("host and port") << QByteArray("http://127.0.0.1:8080/app/rankscout/his.php?trackid=-7")
                             << "http://127.0.0.1:8080/app/rankscout/his.php?trackid=-7";
        row("file") << QByteArray("file:///etc/passwd") << "";
        row("ftp") << QByteArray("ftp://example.com/") << "";
        row("javascript") << QByteArray("javascript:alert(1)") << "";
        row("mailto") << QByteArray("mailto:a@example.com") << "";
        row("no scheme") << QByteArray("example.com/home/") << "";
        row("a program") << QByteArray("/usr/bin/xterm") << "";
        // The third slash leaves the host empty, so a check of the scheme alone would let this
        // through.
        row("no host") << QByteArray("http:///home/") << "";
        row("empty") << QByteArray() << "";
    }

    void onlyWebAddressesOpen()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, opened);
        // Has to exist before openPage runs, so that the address is caught here.
        BrowserRecorder browser;
        browser::openPage(address.toStdString());
        QCOMPARE(browser.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
    }
};

RANKSCOUT_TEST_MAIN(BrowserTest)

#include "browser_test.moc"
