/*
 * Checks the main window in the state its constructor leaves it: caption, size, font, the place
 * and text of its controls, the track list's columns, the status bar panes, the timer and the
 * global lists. Init builds a ProgramSession and then a TMainForm on top of it for each test, so
 * what one test resizes or clicks does not reach the next. The fixture itself doesn't call show();
 * tests about visibility, clicks or layout do so and wait for the window to be exposed. The
 * geometry test is table-driven, one row per control.
 */
#include "boxrecorder.h"
#include "focus.h"
#include "linklabel.h"
#include "main.h"
#include "modal.h"
#include "programsession.h"
#include "testmain.h"

#include <QAccessible>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

// The visible controls in Tab order: the history button comes second, although
// it stands last in the button column.
const QStringList kTabOrder
    = {"lvTracks", "btnRefreshGoogleRanks", "btnShowTrackHis", "btnRefreshBaiduRanks", "btnAddTrack", "btnDelTrack"};

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    // The session comes first, so that it is in place while the window's constructor runs.
    void init()
    {
        program = std::make_unique<ProgramSession>();
        form = std::make_unique<TMainForm>();
    }

    // Undoes init in reverse, so the window is destroyed while the session still exists. After a
    // test that has reset the form itself, the first reset does nothing.
    void cleanup()
    {
        form.reset();
        program.reset();
    }

    void captionAndSize()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("岚石鹿关键词跟踪助手 - V1.1     (免费软件)"));
        // The client area; the frame around it is the window manager's.
        QCOMPARE(form->size(), QSize(551, 460));
        // family() gives the family that was asked for, so this holds on a machine without the
        // font too.
        QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
        // pointSize() is -1 for a font sized in pixels, so the size has to be set in points.
        QCOMPARE(form->font().pointSize(), 8);
    }

    // Places are relative to each control's parent. Trailing blanks belong to the expected
    // captions.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::newRow("lblUserInfo") << "lblUserInfo" << QRect(24, 16, 63, 13) << QStringLiteral("当前用户： ");
        QTest::newRow("lblLogin") << "lblLogin" << QRect(384, 16, 126, 13) << QStringLiteral("你还没登录，点此登录  ");
        QTest::newRow("lbl1") << "lbl1" << QRect(24, 37, 468, 26)
                              << QStringLiteral(
                                     "注：为什么登录？登录后，你不管在那台机器，都可以自动同步你的关键词跟踪记录，还\n"
                                     "可以查看某个关键词得历史排名变换趋势");
        // A tree widget has no text property: property() gives an invalid variant, whose string is
        // the empty one expected here.
        QTest::newRow("lvTracks") << "lvTracks" << QRect(24, 72, 369, 353) << QString();
        QTest::newRow("btnRefreshGoogleRanks")
            << "btnRefreshGoogleRanks" << QRect(416, 72, 97, 25) << QStringLiteral("看 Google 排名");
        QTest::newRow("btnRefreshBaiduRanks")
            << "btnRefreshBaiduRanks" << QRect(416, 104, 97, 25) << QStringLiteral("看 Baidu 排名");
        QTest::newRow("btnAddTrack") << "btnAddTrack" << QRect(416, 152, 97, 25) << QStringLiteral("添加关键词");
        QTest::newRow("btnDelTrack") << "btnDelTrack" << QRect(416, 184, 97, 25) << QStringLiteral("删除关键词");
        QTest::newRow("btnShowTrackHis") << "btnShowTrackHis" << QRect(416, 216, 97, 25)
                                         << QStringLiteral("查看排名历史");
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The search goes by object name through all descendants, so a renamed control gives null
        // and fails its row here.
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QCOMPARE(widget->geometry(), place);
        // Reading the caption as a property lets labels, buttons and the list share one check.
        QCOMPARE(widget->property("text").toString(), caption);

        // Only the status bar follows a resize.
        form->resize(800, 600);
        QCOMPARE(widget->geometry(), place);
    }

    // One spy counts through the whole test: the left click brings it to 1, the right click leaves
    // it there, and the accessible press action brings it to 2.
    void loginLabelLooksLikeALink()
    {
        auto* label = form->findChild<LinkLabel*>("lblLogin");
        QVERIFY(label);
        QVERIFY(label->font().underline());
        QSignalSpy clicks(label, &LinkLabel::clicked);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // A click opens the login dialog, which is closed again at once.
        const auto closingTheDialog = [](auto&& click) {
            // The closer has to be set up before the click, because a modal dialog holds up
            // click() until something closes it.
            const WhenModal closer([](QWidget* dialog) { dialog->close(); });
            click();
        };
        closingTheDialog([label] { QTest::mouseClick(label, Qt::LeftButton); });
        QCOMPARE(clicks.count(), 1);
        QTest::mouseClick(label, Qt::RightButton);
        QCOMPARE(clicks.count(), 1);

        // Assistive tools see a link named by its caption that they can press.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Link);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("你还没登录，点此登录  "));
        // The name is asked for again after the change: the interface must follow the label and
        // not keep an earlier caption.
        label->setText(QStringLiteral("切换帐号"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("切换帐号"));
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions);
        // Pressing through the accessible interface counts as a click as well, so a dialog has to
        // be closed here too.
        closingTheDialog([actions] { actions->doAction(QAccessibleActionInterface::pressAction()); });
        QCOMPARE(clicks.count(), 2);
    }

    // These two buttons are missing from controls_data, since that test demands a visible control.
    // They keep a caption and a place all the same.
    void hiddenControlsStayHiddenAndOutOfTheTabChain()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const auto& ui = form->controls();
        QCOMPARE(ui.btn1->text(), QStringLiteral("刷新跟踪列表"));
        QCOMPARE(ui.btn1->geometry(), QRect(416, 320, 97, 25));
        QCOMPARE(ui.Button3->text(), QStringLiteral("查看好友关键词"));
        QCOMPARE(ui.Button3->geometry(), QRect(416, 280, 97, 25));
        // The casts settle the braced list's element type as QWidget*.
        for (QWidget* hidden : {static_cast<QWidget*>(ui.btn1), static_cast<QWidget*>(ui.Button3)}) {
            QVERIFY(!hidden->isVisible());
            QVERIFY(!hidden->hasFocus());
        }
        QCOMPARE(tabChain(ui.lvTracks), kTabOrder);
    }

    // The column order matters beyond this test: the rank checks read the keyword from column 0
    // and the rank from column 2, and write the website to column 1.
    void trackListIsAReportList()
    {
        QTreeWidget* list = form->controls().lvTracks;
        QCOMPARE(list->columnCount(), 3);
        const QStringList headers = {QStringLiteral("关键词"), QStringLiteral("网址"), QStringLiteral("排名")};
        const QList<int> widths = {80, 200, 80};
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(list->headerItem()->text(column), headers[column]);
            QCOMPARE(list->columnWidth(column), widths[column]);
        }
        QVERIFY(!list->rootIsDecorated());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(list->topLevelItemCount(), 0);
    }

    void statusBarHoldsTwoLinkPanesAndAGrip()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QStatusBar* bar = form->controls().rzstsbr1;
        // QMainWindow::statusBar() creates a bar where there is none, so the comparison shows that
        // the layout's bar is the one installed.
        QCOMPARE(form->statusBar(), bar);
        QVERIFY(bar->isSizeGripEnabled());
        QCOMPARE(bar->height(), 19);
        QCOMPARE(bar->focusPolicy(), Qt::NoFocus);

        LinkLabel* link = form->statusLinkPane();
        LinkLabel* maker = form->makerPane();
        QCOMPARE(link->text(), QStringLiteral("SEO论坛"));
        // Captions come from the service: shown as text, never as markup.
        QCOMPARE(link->textFormat(), Qt::PlainText);
        // The panes take 300 + 166 = 466 of the window's 551 pixels, which leaves room for the
        // grip at the right.
        QCOMPARE(link->width(), 300);
        QCOMPARE(maker->width(), 166);
        QVERIFY(!maker->text().isEmpty());
        QVERIFY(link->font().underline() && maker->font().underline());
        // Docked left, the maker's pane after the link pane.
        QVERIFY(link->geometry().right() < maker->geometry().left());

        // The status bar alone follows a resize: along the bottom, the whole width.
        form->resize(800, 600);
        // The layout may place the bar only once events are handled, so the check is retried. The
        // expected top is 600 - 19 = 581.
        QTRY_COMPARE(bar->geometry(), QRect(0, 600 - 19, 800, 19));
    }

    void timerRunsFromTheLayout()
    {
        auto* timer = form->findChild<QTimer*>("tmr1");
        QVERIFY(timer);
        // The timer is active although this test never shows the window.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 5000);
    }

    void createHandlerMakesTheListsAndDestroyHandlerFreesThem()
    {
        QVERIFY(trackList);
        QVERIFY(linkList);
        QCOMPARE(trackList->count(), 0);
        QCOMPARE(linkList->count(), 0);
        // Both lists are globals, so they can still be looked at once the window is gone.
        form.reset();
        QVERIFY(!trackList);
        QVERIFY(!linkList);
    }

    void startsWithNobodyLoggedInAndNoBox()
    {
        // The old window must go before the new one is made. Assigning directly would build the
        // new one first, and the old one's destruction handler would then run with the new one's
        // lists in place.
        form.reset();
        // The recorder must exist before the constructor runs, to catch a box raised during
        // creation.
        BoxRecorder recorder;
        form = std::make_unique<TMainForm>();
        QVERIFY(recorder.boxes.empty());
        QCOMPARE(loginUid, 0);
        QCOMPARE(form->controls().lblUserInfo->text(), QStringLiteral("当前用户： "));
    }

private:
    // Members are destroyed in reverse order of declaration, so the window goes before the session
    // here as well.
    std::unique_ptr<ProgramSession> program;
    std::unique_ptr<TMainForm> form;
};

RANKSCOUT_TEST_MAIN(MainFormTest)
#include "mainform_test.moc"
