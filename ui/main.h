#pragma once

#include "httpcli.h"
#include "memo.h"
#include "stringlist.h"
#include "ui_main.h"
#include "webservice.h"

#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LinkLabel;
class QPushButton;

// The main window: the track list, the buttons, the login labels and the status
// bar with its two link panes.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Stores a login the service accepted: the login state, then the user file's
    // three keys one at a time. Raises EIniFileException when the file cannot be
    // written; the keys written before then keep their new values. The labels
    // change only when the login state is next restored.
    void setLoginOKState(std::int32_t userId, const std::string& userName);

    // Fetches the tracks of the user that loginUid names and lists them, one
    // row each: the keyword, the website and an empty rank cell, with the
    // track id as the row's data. The list is emptied first; an error of the
    // request or of its reply leaves here, with the rows read before it.
    void refreshMyKeywords();

    // One request of an action on the service host, through the component that
    // the action names; see callAction.
    void callService(Action action, const std::vector<Value>& values, const ReplyStep& replyStep = {});

    // The controls, for the dialogs and for tests that drive the window.
    const Ui::TMainForm& controls() const { return ui; }
    LinkLabel* statusLinkPane() const { return statusLink; }
    LinkLabel* makerPane() const { return rzstspn1; }
    // The text of the last result page the rank check prepared.
    const Memo& resultPageBuffer() const { return mmoHttp; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void btn1Click();
    // Opens a fresh login dialog, then restores the login from the user file and
    // lists the tracks of a user found there.
    void lblLoginClick();
    void btnRefreshGoogleRanksClick();
    void btnRefreshBaiduRanksClick();
    // Opens a fresh add-keyword dialog for a logged-in user.
    void btnAddTrackClick();
    void btnDelTrackClick();
    // Deletes the logged-in user's track of this keyword and website on the
    // service; after a success the list is fetched again.
    void deleteTrack(const std::string& keyword, const std::string& website);
    // Opens the rank history page of the selected track.
    void btnShowTrackHisClick();
    // Shows the caption of the next status-bar link.
    void tmr1Timer();
    // Opens the status-bar link whose turn it is.
    void statusLinkClick();
    // Opens the maker's home page.
    void rzstspn1Click();

    // Restores the login state from the user file; a user id without its check
    // value counts as nobody. Shows a user found in the two login labels.
    void loadLoginState();
    // Fetches the status-bar links into linkList. What arrived is read even
    // when the request fails; its error then leaves here.
    void refreshStatusLinks();
    // Builds the rows from the items in trackList.
    void showMyKeywords();

    // A rank run: checks every row on one engine, one row after the other,
    // with the pressed button disabled until the run ends.
    void checkRanks(QPushButton* button, std::string_view engineName);
    // Empties every row's rank cell.
    void clearRanks();
    // Checks the row at position on one engine: writes its rank cell and
    // reports the count to the service. Raises RunInterrupted when the rows
    // were rebuilt, or another run started, while it waited.
    void checkRank(
        std::string_view engineName, const std::string& website, const std::string& keyword, std::int32_t position);

    HttpCli& component(Component which);
    // The selected track row, or none.
    QTreeWidgetItem* selectedRow() const;

    Ui::TMainForm ui;
    LinkLabel* statusLink = nullptr;
    LinkLabel* rzstspn1 = nullptr;
    QTimer tmr1{this};
    // Two independent components: each carries one request at a time.
    HttpCli httpcli1;
    HttpCli httpCliRefresh;
    // The text buffer each result page passes through.
    Memo mmoHttp;
    // Moves on at each rebuild of the rows and at each start of a rank run: a
    // run that finds it moved after a wait no longer owns the rows.
    std::uint64_t rowsGeneration = 0;
};

// A track row's track id, kept in its data; 0 for a row whose id was never read.
std::int32_t trackId(const QTreeWidgetItem* row);
void setTrackId(QTreeWidgetItem* row, std::int32_t id);

// The window the program body creates; the dialogs reach the main window here.
extern TMainForm* MainForm;

// The login state: 0 or less means that nobody is logged in.
extern std::int32_t loginUid;
extern std::string loginUserName;

// The logged-in user's tracks and the status-bar links as the service sent them;
// they exist from the main window's creation to its destruction.
extern std::unique_ptr<StringList> trackList;
extern std::unique_ptr<StringList> linkList;

// The status-bar link in turn, 0 to 4.
extern std::int32_t linkIndex;
