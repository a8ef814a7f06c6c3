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
        row("scheme in capitals") << QByteArray("HTTP://Example.com/") << "http://example.com/";
        row("host and port") << QByteArray("http://127.0.0.1:8080/app/rankscout/his.php?trackid=-7")
                             << "http://127.0.0.1:8080/app/rankscout/his.php?trackid=-7";
        // What a browser's address bar takes though a strict reading refuses it.
        row("a blank") << QByteArray("http://example.com/a b") << "http://example.com/a%20b";
        row("braces") << QByteArray("http://example.com/{id}") << "http://example.com/%7Bid%7D";
        row("a bar") << QByteArray("http://example.com/a|b") << "http://example.com/a%7Cb";
        row("a caret") << QByteArray("http://example.com/a^b") << "http://example.com/a%5Eb";
        row("a double quote") << QByteArray("http://example.com/a\"b") << "http://example.com/a%22b";
        row("a lone percent") << QByteArray("http://example.com/100%") << "http://example.com/100%25";
        row("a percent and one digit") << QByteArray("http://example.com/a%2") << "http://example.com/a%252";
        row("lone percents beside escapes")
            << QByteArray("http://example.com/a%20b%?c=%zz&d=%E4") << "http://example.com/a%20b%25?c=%25zz&d=%E4";
        row("all of them in the query") << QByteArray("https://example.com/s?q=a b&f={1}|^\"%")
                                        << "https://example.com/s?q=a%20b&f=%7B1%7D%7C%5E%22%25";
        row("a blank in the fragment") << QByteArray("http://example.com/#a b") << "http://example.com/#a%20b";
        row("file") << QByteArray("file:///etc/passwd") << "";
        row("ftp") << QByteArray("ftp://example.com/") << "";
        row("javascript") << QByteArray("javascript:alert(1)") << "";
        row("mailto") << QByteArray("mailto:a@example.com") << "";
        row("no scheme") << QByteArray("example.com/home/") << "";
        row("a program") << QByteArray("/usr/bin/xterm") << "";
        row("no host") << QByteArray("http:///home/") << "";
        row("no slashes") << QByteArray("http:example.com") << "";
        row("scheme alone") << QByteArray("https://") << "";
        row("a blank in the host") << QByteArray("http://exa mple.com/") << "";
        row("javascript with a blank") << QByteArray("javascript:alert(\"a b\")") << "";
        row("file with a blank") << QByteArray("file:///etc/a b") << "";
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
