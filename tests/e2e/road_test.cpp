#include "account.h"
#include "application.h"
#include "boxrecorder.h"
#include "browserrecorder.h"
#include "endpoints.h"
#include "login.h"
#include "main.h"
#include "modal.h"
#include "placement.h"
#include "programfolder.h"
#include "standinprocess.h"
#include "testmain.h"
#include "track.h"
#include "windowactions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <string>

namespace {

const QString kUserName = QStringLiteral("张三");
const QString kPassword = QStringLiteral("密码 1");
const QString kRegistered = QStringLiteral("帐号注册成功，请使用此帐号登录");
const QString kDeleted = QStringLiteral("关键词删除成功");
const QString kBeyond = QStringLiteral("200名外");
constexpr int kPageSize = 100;
constexpr int kLastShownRank = 199;
constexpr int kPagesChecked = 2;
// Candidate websites tried for a track until one lands where the road needs it.
constexpr int kCandidates = 2000;

// One track the road adds, with the ranks the stand-in places its website at.
struct Track {
    QString keyword;
    QString website;
    int google = 0;
    int baidu = 0;
};

int placed(const char* engine, const QString& keyword, const QString& website)
{
    const std::string site = website.toStdString();
    return standin::placeWebsites(engine, keyword.toStdString(), {site}).at(site);
}

// The first website of the form "shop<n>.example.cn" whose ranks for keyword
// satisfy fits.
template <class Fits>
Track trackWhere(const QString& keyword, Fits fits)
{
    for (int n = 0; n < kCandidates; ++n) {
        Track track{keyword, QStringLiteral("shop%1.example.cn").arg(n)};
        track.google = placed("google", keyword, track.website);
        track.baidu = placed("baidu", keyword, track.website);
        if (fits(track))
            return track;
    }
    qFatal("no candidate website lands where the road needs it");
}

// What the rank check counts for a website at rank: the entries up to it, or
// those of both pages when it is on neither.
int counted(int rank)
{
    return std::min(rank, kPagesChecked * kPageSize);
}

QString rankText(int rank)
{
    const int count = counted(rank);
    return count <= kLastShownRank ? QString::number(count) : kBeyond;
}

QString report(int trackId, int rank, const char* engine)
{
    return QStringLiteral("GET /app/rankscout/i.php?a=addrankhis&param1=%1&param2=%2&param3=%3 200")
        .arg(trackId)
        .arg(counted(rank))
        .arg(QLatin1String(engine));
}

// A report as the history page's table lists it: engine, count, rank.
QString reportRow(const char* engine, int rank)
{
    return QStringLiteral("<td>%1</td><td>%2</td><td>%3</td>")
        .arg(QLatin1String(engine))
        .arg(counted(rank))
        .arg(rankText(rank));
}

QTreeWidget* trackList()
{
    return MainForm->controls().lvTracks;
}

// Each row as "keyword website rank".
QStringList rows()
{
    QStringList found;
    for (int i = 0; i < trackList()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = trackList()->topLevelItem(i);
        found << row->text(0) + QLatin1Char(' ') + row->text(1) + QLatin1Char(' ') + row->text(2);
    }
    return found;
}

QString row(const Track& track, const QString& rank = {})
{
    return track.keyword + QLatin1Char(' ') + track.website + QLatin1Char(' ') + rank;
}

int trackIdAt(int position)
{
    return trackList()->topLevelItem(position)->data(0, Qt::UserRole).toInt();
}

void logOut()
{
    loginUid = 0;
    loginUserName.clear();
    linkIndex = 0;
}

// Registers in the registration dialog opened from the login dialog, then logs
// in there; both dialogs close.
void registerAndLogIn()
{
    const bool loginStaysOpen
        = dialogStaysOpen<TLoginForm>([] { QTest::mouseClick(MainForm->controls().lblLogin, Qt::LeftButton); },
            [](TLoginForm& login) {
                const bool accountStaysOpen = dialogStaysOpen<TNewAccountForm>(
                    [&login] { QTest::mouseClick(login.controls().Label2, Qt::LeftButton); },
                    [](TNewAccountForm& account) {
                        account.controls().edtUsername->setText(kUserName);
                        account.controls().edtPassword->setText(kPassword);
                        account.controls().edtPassword2->setText(kPassword);
                        account.controls().edtMail->setText(QStringLiteral("zhangsan@example.cn"));
                        QTest::mouseClick(account.controls().btnOK, Qt::LeftButton);
                    });
                QVERIFY(!accountStaysOpen);
                login.controls().edtUsername->setText(kUserName);
                login.controls().edtPassword->setText(kPassword);
                QTest::mouseClick(login.controls().btnOK, Qt::LeftButton);
            });
    QVERIFY(!loginStaysOpen);
}

void addTracks(const QList<Track>& tracks)
{
    const bool staysOpen
        = dialogStaysOpen<TTrackForm>([] { QTest::mouseClick(MainForm->controls().btnAddTrack, Qt::LeftButton); },
            [&tracks](TTrackForm& dialog) {
                for (const Track& track : tracks) {
                    dialog.controls().edtWebsite->setText(track.website);
                    dialog.controls().edtKeyword->setText(track.keyword);
                    QTest::mouseClick(dialog.controls().btnOk, Qt::LeftButton);
                }
            });
    // The dialog stays for more tracks until it is closed.
    QVERIFY(staysOpen);
}

} // namespace

// The program against the stand-in service and engines, as a user goes through
// it from the first start.
class RoadTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        logOut();
        standIn = std::make_unique<StandInProcess>();
        QVERIFY2(standIn->isListening(), qPrintable(standIn->error()));
        const std::string host = standIn->host().toStdString();
        endpoints() = Endpoints{host, host, host, host};
    }

    void cleanup()
    {
        application()->destroyForms();
        logOut();
        endpoints() = builtInEndpoints();
        standIn.reset();
    }

    void fromRegisteringToARestart()
    {
        // One track on the first result page of Google, one on its second page
        // and on no page of Baidu.
        const Track first = trackWhere(QStringLiteral("关键词 排名&工具"),
            [](const Track& track) { return track.google <= kPageSize && track.baidu <= kPagesChecked * kPageSize; });
        const Track second = trackWhere(QStringLiteral("seo"), [](const Track& track) {
            return track.google > kPageSize && track.google <= kLastShownRank
                && track.baidu > kPagesChecked * kPageSize;
        });

        ProgramFolder folder;
        QVERIFY(folder.isValid());
        BoxRecorder boxes;
        BrowserRecorder browser;

        startMainWindow();
        QTRY_COMPARE(standIn->requests(), QStringList{"GET /app/rankscout/i.php?a=getlinks 200"});
        // The links arrived: the first tick shows the second link's caption.
        tickLinkTimer(*MainForm);
        QVERIFY(MainForm->statusLinkPane()->text() != QStringLiteral("SEO论坛"));

        registerAndLogIn();
        QCOMPARE(boxes.texts(), QStringList{kRegistered});
        QVERIFY(loginUid > 0);
        QCOMPARE(MainForm->controls().lblUserInfo->text(), QStringLiteral("当前用户：") + kUserName);
        QVERIFY(folder.userFileContent().value_or(QByteArray()).contains("uid=" + QByteArray::number(loginUid)));
        QTRY_COMPARE(standIn->requests().filter(QStringLiteral("a=getwords")).size(), 1);
        QCOMPARE(rows(), QStringList{});

        addTracks({first, second});
        QCOMPARE(rows(), (QStringList{row(first), row(second)}));
        const int firstId = trackIdAt(0);
        const int secondId = trackIdAt(1);
        QVERIFY(firstId > 0 && secondId > 0 && firstId != secondId);

        QTest::mouseClick(MainForm->controls().btnRefreshGoogleRanks, Qt::LeftButton);
        QCOMPARE(rows(), (QStringList{row(first, rankText(first.google)), row(second, rankText(second.google))}));
        QTRY_COMPARE(standIn->requests().filter(QStringLiteral("/search?")).size(), 1 + 2);
        QTRY_COMPARE(standIn->requests().filter(QStringLiteral("param3=google")),
            (QStringList{report(firstId, first.google, "google"), report(secondId, second.google, "google")}));

        // The screenshot of the README: the list with its Google ranks.
        if (const QString shot = qEnvironmentVariable("RANKSCOUT_SCREENSHOT"); !shot.isEmpty())
            QVERIFY(MainForm->grab().save(shot));

        QTest::mouseClick(MainForm->controls().btnRefreshBaiduRanks, Qt::LeftButton);
        QCOMPARE(rows(), (QStringList{row(first, rankText(first.baidu)), row(second, kBeyond)}));
        const int baiduPages = (first.baidu <= kPageSize ? 1 : 2) + 2;
        QTRY_COMPARE(standIn->requests().filter(QStringLiteral("/s?")).size(), baiduPages);
        QTRY_COMPARE(standIn->requests().filter(QStringLiteral("param3=baidu")),
            (QStringList{report(firstId, first.baidu, "baidu"), report(secondId, second.baidu, "baidu")}));

        // The history page of the second track lists both of its reports.
        selectRow(1);
        QTest::mouseClick(MainForm->controls().btnShowTrackHis, Qt::LeftButton);
        const QString history = QStringLiteral("/app/rankscout/his.php?trackid=%1").arg(secondId);
        QCOMPARE(browser.opened, QStringList{QStringLiteral("http://") + standIn->host() + history});
        const StandInProcess::Reply served = standIn->exchange(QStringLiteral("GET"), history);
        QCOMPARE(served.status, 200);
        const QString page = QString::fromUtf8(served.body);
        QVERIFY2(page.contains(second.website) && page.contains(second.keyword), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("<svg")));
        QVERIFY(page.contains(reportRow("Google", second.google)));
        QVERIFY(page.contains(reportRow("Baidu", second.baidu)));

        selectRow(1);
        QTest::mouseClick(MainForm->controls().btnDelTrack, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{kRegistered, kDeleted}));
        QCOMPARE(rows(), QStringList{row(first)});
        QTRY_COMPARE(standIn->requests().filter(QStringLiteral("a=delTrack")),
            QStringList{"POST /app/rankscout/i.php?a=delTrack 200"});

        // A new start restores the login from the user file and lists what the
        // service still holds.
        const std::int32_t uid = loginUid;
        application()->destroyForms();
        logOut();
        const qsizetype before = standIn->requests().size();
        startMainWindow();
        QCOMPARE(loginUid, uid);
        QCOMPARE(MainForm->controls().lblUserInfo->text(), QStringLiteral("当前用户：") + kUserName);
        QCOMPARE(rows(), QStringList{row(first)});
        QTRY_COMPARE(standIn->requests().mid(before),
            (QStringList{"GET /app/rankscout/i.php?a=getlinks 200",
                QStringLiteral("GET /app/rankscout/i.php?a=getwords&param1=%1 200").arg(uid)}));
        QCOMPARE(boxes.texts(), (QStringList{kRegistered, kDeleted}));
    }

private:
    std::unique_ptr<StandInProcess> standIn;
};

RANKSCOUT_TEST_MAIN(RoadTest)
#include "road_test.moc"
