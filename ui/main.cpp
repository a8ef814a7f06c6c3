#include "main.h"

#include "application.h"
#include "browser.h"
#include "dialogform.h"
#include "endpoints.h"
#include "guard.h"
#include "inifile.h"
#include "integer.h"
#include "linklabel.h"
#include "login.h"
#include "messages.h"
#include "rankcheck.h"
#include "replylist.h"
#include "text.h"
#include "track.h"
#include "userfile.h"
#include "wait.h"
#include "waiter.h"

#include <QCloseEvent>
#include <QFile>
#include <QPushButton>

#include <exception>
#include <filesystem>

#ifdef __GLIBC__
#include <malloc.h>
#endif

TMainForm* MainForm = nullptr;
std::int32_t loginUid = 0;
std::string loginUserName;
std::unique_ptr<StringList> trackList;
std::unique_ptr<StringList> linkList;
std::int32_t linkIndex = 0;

namespace {

constexpr int kTimerInterval = 5000;
// The status-bar links are five pairs of caption and address.
constexpr std::int32_t kLastLinkPair = 4;
constexpr int kStatusLinkWidth = 300;
constexpr int kMakerPaneWidth = 166;

// Windows' inactive-caption colour, which the maker's pane is drawn in.
constexpr char kInactiveCaptionStyle[] = "color: #bfcddb;";

LinkLabel* addStatusPane(QStatusBar* bar, const QString& caption, int width, const char* style)
{
    auto* pane = new LinkLabel(bar);
    // The link pane shows captions from the service: text, never markup.
    pane->setTextFormat(Qt::PlainText);
    pane->setText(caption);
    pane->setFixedWidth(width);
    QFont font = pane->font();
    font.setUnderline(true);
    pane->setFont(font);
    pane->setStyleSheet(QString::fromLatin1(style));
    bar->addWidget(pane);
    return pane;
}

// The user file lies in the program's own folder, whatever the current folder is.
std::filesystem::path userFilePath()
{
    const TApplication* app = application();
    const QString program = app ? app->exeName() : QCoreApplication::applicationFilePath();
    const QString path = program.left(program.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1String(userfile::kFileName);
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A row's sub-items follow its caption, one column each.
void appendSubItem(QTreeWidgetItem* row, const QString& text)
{
    row->setText(row->columnCount(), text);
}

// The rank cell is a row's second sub-item.
constexpr int kRankCell = 1;
// Counts from 1 to this show as they are; 0 and higher counts as "200名外".
constexpr std::int32_t kHighestShownRank = 199;

// The column of a row's sub-item. One beyond the row's sub-items raises the
// list index error: a row that its list reply left unfinished has too few.
int subItemColumn(const QTreeWidgetItem* row, int index)
{
    if (index < 0 || index >= row->columnCount() - 1)
        throw listIndexError(index);
    return index + 1;
}

QString subItem(const QTreeWidgetItem* row, int index)
{
    return row->text(subItemColumn(row, index));
}

void setSubItem(QTreeWidgetItem* row, int index, const QString& text)
{
    row->setText(subItemColumn(row, index), text);
}

QString rankText(std::int32_t count)
{
    return count >= 1 && count <= kHighestShownRank ? QString::number(count) : QStringLiteral("200名外");
}

// Ends a rank run without a word: the rows it was checking belong to a later
// refresh or run now.
struct RunInterrupted {};

// Enables a button again however its handler ends.
class Reenable {
public:
    explicit Reenable(QPushButton* button) : button_(button) {}
    ~Reenable() { button_->setEnabled(true); }
    Reenable(const Reenable&) = delete;
    Reenable& operator=(const Reenable&) = delete;

private:
    QPushButton* button_;
};

// Gives the allocator's free memory back to the system when it goes: the pages
// of a run may have been large, and the allocator keeps what is freed for later.
class ReturnFreedMemory {
public:
    ReturnFreedMemory() = default;
    ~ReturnFreedMemory()
    {
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
    }
    ReturnFreedMemory(const ReturnFreedMemory&) = delete;
    ReturnFreedMemory& operator=(const ReturnFreedMemory&) = delete;
};

// Item index of linkList, or none when the list is shorter.
const std::string* linkItem(int index)
{
    return linkList && index < linkList->count() ? &(*linkList)[index] : nullptr;
}

// A caption that the label grows to fit, as its stored layout sizes it to fit.
void setFittedCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    label->resize(label->sizeHint().width(), label->height());
}

} // namespace

std::int32_t trackId(const QTreeWidgetItem* row)
{
    return row->data(0, Qt::UserRole).toInt();
}

void setTrackId(QTreeWidgetItem* row, std::int32_t id)
{
    row->setData(0, Qt::UserRole, id);
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), httpcli1(eventWaiter()), httpCliRefresh(eventWaiter())
{
    ui.setupUi(this);
    ui.lvTracks->setColumnWidth(0, 80);
    ui.lvTracks->setColumnWidth(1, 200);
    ui.lvTracks->setColumnWidth(2, 80);

    statusLink = addStatusPane(ui.rzstsbr1, QStringLiteral("SEO论坛"), kStatusLinkWidth, "color: palette(highlight);");
    rzstspn1 = addStatusPane(
        ui.rzstsbr1, QStringLiteral("版权所有 © 2026 rankscout"), kMakerPaneWidth, kInactiveCaptionStyle);

    connect(ui.btn1, &QPushButton::clicked, this, guarded(this, &TMainForm::btn1Click));
    connect(
        ui.btnRefreshGoogleRanks, &QPushButton::clicked, this, guarded(this, &TMainForm::btnRefreshGoogleRanksClick));
    connect(ui.btnRefreshBaiduRanks, &QPushButton::clicked, this, guarded(this, &TMainForm::btnRefreshBaiduRanksClick));
    connect(ui.lblLogin, &LinkLabel::clicked, this, guarded(this, &TMainForm::lblLoginClick));
    connect(ui.btnAddTrack, &QPushButton::clicked, this, guarded(this, &TMainForm::btnAddTrackClick));
    connect(ui.btnDelTrack, &QPushButton::clicked, this, guarded(this, &TMainForm::btnDelTrackClick));
    connect(ui.btnShowTrackHis, &QPushButton::clicked, this, guarded(this, &TMainForm::btnShowTrackHisClick));
    connect(statusLink, &LinkLabel::clicked, this, guarded(this, &TMainForm::statusLinkClick));
    connect(rzstspn1, &LinkLabel::clicked, this, guarded(this, &TMainForm::rzstspn1Click));
    connect(&tmr1, &QTimer::timeout, this, guarded(this, &TMainForm::tmr1Timer));

    // The timer runs from the layout's set-up, so a tick can come while a
    // start-up request still waits.
    tmr1.setObjectName(QStringLiteral("tmr1"));
    tmr1.setInterval(kTimerInterval);
    tmr1.start();

    centerOnScreen(this);

    // An error that escapes the creation handler is shown, and the window is
    // created all the same.
    runGuarded([this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    TApplication* app = application();
    if (!app) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window stays until control is back in the message loop: a handler that
    // waits for a request now runs on to its end with the window on screen. The
    // application then destroys it.
    event->ignore();
    app->terminate();
}

void TMainForm::callService(Action action, const std::vector<Value>& values, const ReplyStep& replyStep)
{
    callAction(component(serviceAction(action).component), endpoints().service, action, values, replyStep);
}

HttpCli& TMainForm::component(Component which)
{
    return which == Component::httpcli1 ? httpcli1 : httpCliRefresh;
}

void TMainForm::FormCreate()
{
    trackList = std::make_unique<StringList>();
    linkList = std::make_unique<StringList>();
    loadLoginState();
    refreshStatusLinks();
    if (loginUid > 0)
        refreshMyKeywords();
}

void TMainForm::FormDestroy()
{
    trackList.reset();
    linkList.reset();
}

void TMainForm::btn1Click()
{
    refreshMyKeywords();
}

void TMainForm::lblLoginClick()
{
    // Whatever closed the dialog, the user file says who is logged in now.
    const auto dialog = std::make_unique<TLoginForm>(this);
    dialog->exec();
    loadLoginState();
    if (loginUid > 0)
        refreshMyKeywords();
}

void TMainForm::setLoginOKState(std::int32_t userId, const std::string& userName)
{
    loginUid = userId;
    loginUserName = userName;
    IniFile file(userFilePath());
    file.writeInteger(userfile::kSection, userfile::kUid, loginUid);
    file.writeString(userfile::kSection, userfile::kUserName, loginUserName);
    file.writeInteger(userfile::kSection, userfile::kUidKey, userfile::checkValue(loginUid));
}

void TMainForm::loadLoginState()
{
    // One read of the file for the three keys.
    const IniFile::Snapshot file = IniFile(userFilePath()).snapshot();
    loginUid = file.readInteger(userfile::kSection, userfile::kUid, 0);
    loginUserName = file.readString(userfile::kSection, userfile::kUserName, "");
    const std::int32_t uidKey = file.readInteger(userfile::kSection, userfile::kUidKey, 0);
    // A user id without its own check value counts as nobody, without a word.
    if (uidKey != userfile::checkValue(loginUid))
        loginUid = 0;
    if (loginUid > 0) {
        setFittedCaption(ui.lblUserInfo, QStringLiteral("当前用户：") + toQString(loginUserName));
        setFittedCaption(ui.lblLogin, QStringLiteral("切换帐号"));
    }
}

void TMainForm::refreshStatusLinks()
{
    linkList->clear();
    callService(Action::getlinks, {}, [](const std::string& reply) { readReplyList(reply, *linkList); });
}

void TMainForm::tmr1Timer()
{
    ++linkIndex;
    if (linkIndex > kLastLinkPair)
        linkIndex = 0;
    // A pair the service did not send leaves the caption as it was: a box
    // every five seconds would help nobody.
    if (const std::string* caption = linkItem(2 * linkIndex))
        statusLink->setText(toQString(*caption));
}

void TMainForm::statusLinkClick()
{
    if (const std::string* address = linkItem(2 * linkIndex + 1))
        browser::openPage(*address);
}

void TMainForm::rzstspn1Click()
{
    browser::openPage(makerHomePageAddress(endpoints().maker));
}

void TMainForm::refreshMyKeywords()
{
    // The list is empty while the request waits: handlers that run meanwhile
    // find no rows and no selected row, and a run that waits gives up its rows.
    ++rowsGeneration;
    ui.lvTracks->clear();
    trackList->clear();
    callService(Action::getwords, {loginUid}, [this](const std::string& reply) {
        readReplyList(reply, *trackList);
        showMyKeywords();
    });
}

void TMainForm::showMyKeywords()
{
    if (trackList->count() == 0)
        return;
    const StringList& items = *trackList;
    const std::int32_t count = toInteger(items[0]);
    // Each row goes in before its items are read, so a read that fails leaves
    // the row filled as far as it got. The 64 MiB reply limit keeps the list far
    // below the 715 million items at which 3 * i + 3 would overflow, so a read
    // beyond its end always ends the loop first.
    for (std::int32_t i = 0; i < count; ++i) {
        auto* row = new QTreeWidgetItem(ui.lvTracks, QStringList(QString()));
        row->setText(0, toQString(items[3 * i + 3]));
        appendSubItem(row, toQString(items[3 * i + 2]));
        setTrackId(row, toInteger(items[3 * i + 1]));
        appendSubItem(row, QString());
    }
}

void TMainForm::btnAddTrackClick()
{
    if (loginUid <= 0) {
        messages::showMessage(QStringLiteral("请先登录，才能添加关键词"));
        return;
    }
    const auto dialog = std::make_unique<TTrackForm>(this);
    dialog->exec();
}

QTreeWidgetItem* TMainForm::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = ui.lvTracks->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TMainForm::btnShowTrackHisClick()
{
    const QTreeWidgetItem* row = selectedRow();
    if (!row) {
        messages::showMessage(QStringLiteral("请先选中一个关键词，再查看排名历史"));
        return;
    }
    // The page names the track alone; the service shows it to anyone.
    browser::openPage(historyPageAddress(endpoints().service, trackId(row)));
}

void TMainForm::btnDelTrackClick()
{
    const QTreeWidgetItem* row = selectedRow();
    if (!row) {
        messages::showMessage(QStringLiteral("请先选中一个关键词，再删除"));
        return;
    }
    deleteTrack(fromQString(row->text(0)), fromQString(subItem(row, 0)));
}

void TMainForm::deleteTrack(const std::string& keyword, const std::string& website)
{
    // The reply is read only after a request that succeeded; a failed one
    // leaves here with its own error and the list as it was.
    std::string reply;
    callService(Action::delTrack, {loginUid, website, keyword}, [&reply](const std::string& body) { reply = body; });
    if (reply == kReplyFail) {
        messages::showMessage(QStringLiteral("关键词删除失败"));
        return;
    }
    // The deleted row stays listed until the user has read the message.
    messages::showMessage(QStringLiteral("关键词删除成功"));
    refreshMyKeywords();
}

void TMainForm::btnRefreshGoogleRanksClick()
{
    checkRanks(ui.btnRefreshGoogleRanks, "google");
}

void TMainForm::btnRefreshBaiduRanksClick()
{
    checkRanks(ui.btnRefreshBaiduRanks, "baidu");
}

void TMainForm::checkRanks(QPushButton* button, std::string_view engineName)
{
    // A run that waits gives up its rows to this one.
    ++rowsGeneration;
    clearRanks();
    if (ui.lvTracks->topLevelItemCount() == 0)
        messages::showMessage(QStringLiteral("请先添加关键词以及对应的网址"));
    button->setEnabled(false);
    const Reenable reenable(button);
    const ReturnFreedMemory returnFreedMemory;
    const int rows = ui.lvTracks->topLevelItemCount();
    try {
        for (int position = 0; position < rows; ++position) {
            const QTreeWidgetItem* row = ui.lvTracks->topLevelItem(position);
            const std::string website = fromQString(subItem(row, 0));
            const std::string keyword = fromQString(row->text(0));
            checkRank(engineName, website, keyword, position);
        }
    } catch (const RunInterrupted&) {
        // The rows belong to the refresh or the run that took them over.
    }
}

void TMainForm::clearRanks()
{
    const int rows = ui.lvTracks->topLevelItemCount();
    for (int position = 0; position < rows; ++position)
        setSubItem(ui.lvTracks->topLevelItem(position), kRankCell, QString());
}

void TMainForm::checkRank(
    std::string_view engineName, const std::string& website, const std::string& keyword, std::int32_t position)
{
    const Engine& engine = engineNamed(engineName);
    // Nothing between two rows waits, so the rows as this row's check finds
    // them are the rows as the run found them.
    const std::uint64_t generation = rowsGeneration;
    // Runs a request to its end and gives back its error, if any; the rows
    // being no longer this run's ends the run instead.
    const auto waitFor = [&](const auto& request) {
        std::exception_ptr failure;
        try {
            request();
        } catch (...) {
            failure = std::current_exception();
        }
        if (rowsGeneration != generation)
            throw RunInterrupted{};
        return failure;
    };

    setSubItem(ui.lvTracks->topLevelItem(position), kRankCell, QStringLiteral("获取中..."));
    RankTally tally;
    for (int page = 0; page < kPagesPerCheck && !tally.found; ++page) {
        std::string stream;
        const std::string address = resultPageAddress(engine, keyword, page * kResultsPerPage);
        const std::exception_ptr failure = waitFor([&] { httpCliRefresh.Get(address, &stream); });
        // What arrived is scanned even after a failure; an error of its own
        // leaves in place of the request's. A page of many megabytes takes a
        // while, so the work runs beside the window, on what it is given alone,
        // and the memo takes the prepared text afterwards.
        Memo prepared;
        RankTally scanned = tally;
        const std::exception_ptr pageFailure = waitFor([&] {
            runAside(eventWaiter(), [&] {
                prepareReceivedPage(prepared, std::move(stream));
                scanPage(prepared.text(), engine, website, scanned);
            });
        });
        if (pageFailure)
            std::rethrow_exception(pageFailure);
        mmoHttp = std::move(prepared);
        tally = scanned;
        if (failure)
            std::rethrow_exception(failure);
    }

    setSubItem(ui.lvTracks->topLevelItem(position), kRankCell, rankText(tally.count));
    const std::int32_t id = trackId(ui.lvTracks->topLevelItem(position));
    const std::exception_ptr failure = waitFor([&] {
        callService(Action::addrankhis, {id, tally.count, std::string(engineName)});
    });
    if (failure)
        std::rethrow_exception(failure);
}
