/*
 * Drives the program's start, shutdown and error reporting. startProgram creates the four windows,
 * run() returns once the main one is closed, and destroyForms takes them down in reverse; the
 * tests reach the windows through global pointers. Errors are sent along two paths, through
 * runGuarded and out of an event handler, and the boxes they cause are read from a BoxRecorder.
 * realBoxes sets up no recorder: real message boxes open there, and a WhenModal callback reads and
 * closes them.
 */
#include "account.h"
#include "application.h"
#include "boxrecorder.h"
#include "errors.h"
#include "guard.h"
#include "login.h"
#include "main.h"
#include "modal.h"
#include "program.h"
#include "programsession.h"
#include "testmain.h"
#include "track.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <qpa/qplatformwindow.h>

#include <memory>
#include <stdexcept>

namespace {

// Raises from inside event delivery, past every handler guard.
class Thrower : public QObject {
protected:
    // Throws for QEvent::User alone, so other events sent to the object are handled as usual.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw EHttpException("can't resolve hostname to IP address");
        return QObject::event(event);
    }
};

// Formats a title bar as the platform windows do.
struct TitleBar : QPlatformWindow {
    using QPlatformWindow::formatWindowTitle;
};

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    // No window exists yet; tests that need the windows call startProgram themselves.
    void init() { program = std::make_unique<ProgramSession>(); }

    void cleanup() { program.reset(); }

    void bodyCreatesTheFourWindowsAndShowsOnlyTheMain()
    {
        startProgram(*application());
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("岚石鹿关键词跟踪助手"));
        QVERIFY(!QGuiApplication::windowIcon().isNull());

        QVERIFY(MainForm && TrackForm && LoginForm && NewAccountForm);
        QCOMPARE(application()->mainForm(), MainForm);
        // The title bar as the platform formats it: the caption alone, with no
        // application name appended.
        QCOMPARE(TitleBar::formatWindowTitle(MainForm->windowTitle(), QStringLiteral(" \u2014 ")),
            QStringLiteral("岚石鹿关键词跟踪助手 - V1.1     (免费软件)"));

        // Both flags start false, so the test also fails if the timer's callback does not run.
        bool mainShown = false;
        bool dialogsHidden = false;
        // Queued before run(), which blocks; the callback fires once the event loop turns. It
        // stores its findings, because a failed QVERIFY inside it would leave the lambda and not
        // the test.
        QTimer::singleShot(0, [&] {
            mainShown = MainForm->isVisible();
            dialogsHidden = !TrackForm->isVisible() && !LoginForm->isVisible() && !NewAccountForm->isVisible();
            // Closing the main window is what lets run() return.
            MainForm->close();
        });
        QCOMPARE(application()->run(), 0);
        QVERIFY(mainShown);
        QVERIFY(dialogsHidden);
    }

    void windowsAreDestroyedLastCreatedFirst()
    {
        startProgram(*application());
        QStringList destroyed;
        // The class name is taken while the object is whole. When destroyed is emitted, the
        // derived parts are gone and metaObject() would no longer name the class.
        for (QObject* form : std::initializer_list<QObject*>{MainForm, TrackForm, LoginForm, NewAccountForm})
            connect(form, &QObject::destroyed,
                [&destroyed, name = QString::fromLatin1(form->metaObject()->className())] { destroyed << name; });
        application()->destroyForms();
        QCOMPARE(destroyed, (QStringList{"TNewAccountForm", "TLoginForm", "TTrackForm", "TMainForm"}));
        QVERIFY(!MainForm && !TrackForm && !LoginForm && !NewAccountForm);
        // The main window's destruction handler freed the lists.
        QVERIFY(!trackList && !linkList);
    }

    void anErrorEndsTheHandlerAndReachesTheErrorBox()
    {
        BoxRecorder recorder;
        bool after = false;
        runGuarded([&] {
            // The throw skips the assignment below it, and runGuarded still returns normally, so
            // the test goes on.
            throw EStringListError("List index out of bounds (3)");
            after = true;
        });
        // A standard exception takes the same way as the program's own error types.
        runGuarded([] { throw std::runtime_error("boom"); });
        QVERIFY(!after);
        QCOMPARE(recorder.boxes.size(), size_t(2));
        QCOMPARE(recorder.boxes[0].icon, messages::Icon::Critical);
        QCOMPARE(recorder.boxes[0].caption, QStringLiteral("岚石鹿关键词跟踪助手"));
        QCOMPARE(recorder.boxes[0].text, QStringLiteral("List index out of bounds (3)"));
        // "boom" gets a closing full stop, while the message above, which ends in a bracket, is
        // shown unchanged.
        QCOMPARE(recorder.boxes[1].text, QStringLiteral("boom."));
    }

    void anErrorEscapingAnEventReachesTheErrorBox()
    {
        BoxRecorder recorder;
        Thrower thrower;
        QEvent event(QEvent::User);
        // sendEvent delivers before it returns, so the box is already recorded on the next line.
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(recorder.boxes.size(), size_t(1));
        QCOMPARE(recorder.boxes[0].text, QStringLiteral("can't resolve hostname to IP address."));
    }

    void realBoxes_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("icon");
        QTest::newRow("error box") << true << QStringLiteral("网址错误.") << int(QMessageBox::Critical);
        QTest::newRow("message") << false << QStringLiteral("请先登录，才能添加关键词")
                                 << int(QMessageBox::Information);
    }

    void realBoxes()
    {
        QFETCH(bool, error);
        QFETCH(QString, shown);
        QFETCH(int, icon);

        QString title;
        QString text;
        // No message box icon has the value -1, so a callback that did not run can't pass for a
        // match.
        int seenIcon = -1;
        QList<QAbstractButton*> buttons;
        Qt::WindowModality modality = Qt::NonModal;
        WhenModal closer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            seenIcon = box->icon();
            // The buttons belong to the box, so after it closes only their number is used.
            buttons = box->buttons();
            modality = box->windowModality();
            box->button(QMessageBox::Ok)->click();
        });
        // showError is given bytes and adds the full stop found in the expected text; showMessage
        // shows its text as it is.
        if (error)
            messages::showError("\xCD\xF8\xD6\xB7\xB4\xED\xCE\xF3"); // 网址错误 in code page 936
        else
            messages::showMessage(shown);

        QVERIFY(closer.ran());
        QCOMPARE(title, QStringLiteral("岚石鹿关键词跟踪助手"));
        QCOMPARE(text, shown);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(modality, Qt::ApplicationModal);
    }

private:
    std::unique_ptr<ProgramSession> program;
};

RANKSCOUT_TEST_MAIN(ProgramTest)
#include "program_test.moc"
