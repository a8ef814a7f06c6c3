#include "account.h"
#include "dialogform.h"
#include "focus.h"
#include "hosts.h"
#include "login.h"
#include "testmain.h"
#include "track.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using MakeDialog = std::function<std::unique_ptr<DialogForm>()>;

// The dialogs have different types but share one column, so each is returned as a DialogForm. They
// are made without a parent, and the caller owns the result.
template <class Form>
MakeDialog maker()
{
    return [] { return std::make_unique<Form>(); };
}

// The name is the widget's object name, and the caption is its text: what a label or button shows,
// or what an edit box holds when the dialog opens.
struct Control {
    const char* name;
    QRect place; // an empty size: the label fits its text
    QString caption;
};

} // namespace

// Both types travel in test data columns and need a Qt metatype; the macro has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(MakeDialog)
Q_DECLARE_METATYPE(QList<Control>)

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<MakeDialog>("make");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<Control>>("controls");
        QTest::addColumn<QStringList>("tabOrder");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QStringList>("passwordBoxes");

        // The labels give only a position, such as 24, 32 with size 0, 0, so their size is
        // compared with their own size hint. The trailing blanks in the caption of lbl2 belong to
        // the text and widen that label. The tab order reaches btn1 before btnOK, although btn1
        // stands to its right.
        QTest::newRow("login") << maker<TLoginForm>() << QStringLiteral("登录") << QSize(347, 169)
                               << QList<Control>{{"lbl1", QRect(24, 32, 0, 0), QStringLiteral("用户名：")},
                                      {"Label1", QRect(24, 64, 0, 0), QStringLiteral("密码：")},
                                      {"lbl2", QRect(24, 96, 0, 0),
                                          QStringLiteral("（只需登录一次系统即可）          ")},
                                      {"Label2", QRect(184, 96, 0, 0), QStringLiteral("没有帐号，免费注册一个")},
                                      {"edtUsername", QRect(120, 24, 201, 21), QString()},
                                      {"edtPassword", QRect(120, 56, 201, 21), QString()},
                                      {"btn1", QRect(248, 128, 75, 25), QStringLiteral("取消")},
                                      {"btnOK", QRect(152, 128, 75, 25), QStringLiteral("登录")}}
                               << QStringList{"edtUsername", "edtPassword", "btn1", "btnOK"} << "btnOK"
                               << QStringList{"edtPassword"};

        // Both edit boxes open with sample text, so their captions here are not empty. No box
        // hides its input, hence the empty last list.
        QTest::newRow("track") << maker<TTrackForm>() << QStringLiteral("增加关键词跟踪任务") << QSize(341, 153)
                               << QList<Control>{{"lbl1", QRect(24, 32, 0, 0), QStringLiteral("网址：")},
                                      {"Label1", QRect(24, 80, 0, 0), QStringLiteral("关键词：")},
                                      {"Label2", QRect(136, 48, 0, 0),
                                          QStringLiteral("(网址不要加http://，最好不加www.)")},
                                      {"edtWebsite", QRect(120, 24, 201, 21), QStringLiteral("example.com")},
                                      {"edtKeyword", QRect(120, 72, 201, 21), QStringLiteral("网址导航")},
                                      {"btn1", QRect(248, 112, 75, 25), QStringLiteral("关闭")},
                                      {"btnOk", QRect(136, 112, 105, 25), QStringLiteral("添加关键词")}}
                               << QStringList{"edtWebsite", "edtKeyword", "btn1", "btnOk"} << "btnOk" << QStringList{};

        // Every label has a fixed size here, so a text that grows does not widen its label. The
        // caption of Label2 comes from hosts::kService and follows that constant. Unlike in the
        // other two dialogs, the tab order has btnOK before btn1.
        QTest::newRow("account") << maker<TNewAccountForm>() << QStringLiteral("注册新用户") << QSize(351, 223)
                                 << QList<Control>{{"lbl1", QRect(24, 24, 48, 13), QStringLiteral("用户名：")},
                                        {"edtUsername", QRect(120, 16, 201, 21), QString()},
                                        {"Label1", QRect(24, 56, 36, 13), QStringLiteral("密码：")},
                                        {"edtPassword", QRect(120, 48, 201, 21), QString()},
                                        {"Label3", QRect(24, 88, 60, 13), QStringLiteral("确认密码：")},
                                        {"edtPassword2", QRect(120, 80, 201, 21), QString()},
                                        {"Label4", QRect(24, 120, 60, 13), QStringLiteral("电子邮件：")},
                                        {"edtMail", QRect(120, 112, 201, 21), QString()},
                                        {"lbl2", QRect(24, 160, 180, 13),
                                            QStringLiteral("注册的帐号，也可以直接用来登录")},
                                        {"Label2", QRect(208, 160, 98, 13), QString::fromUtf8(hosts::kService)},
                                        {"btnOK", QRect(152, 184, 75, 25), QStringLiteral("注册")},
                                        {"btn1", QRect(248, 184, 75, 25), QStringLiteral("取消")}}
                                 << QStringList{"edtUsername", "edtPassword", "edtPassword2", "edtMail", "btnOK",
                                        "btn1"}
                                 << "btnOK" << QStringList{"edtPassword", "edtPassword2"};
    }

    void layout()
    {
        QFETCH(MakeDialog, make);
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        QFETCH(QList<Control>, controls);
        QFETCH(QStringList, tabOrder);
        QFETCH(QString, defaultButton);
        QFETCH(QStringList, passwordBoxes);

        const std::unique_ptr<DialogForm> dialog = make();
        dialog->show();
        // Labels that fit their text and the final window size are compared only once the window
        // is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->size(), size);
        QVERIFY(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);

        for (const Control& control : controls) {
            auto* widget = dialog->findChild<QWidget*>(control.name);
            // Stops here with the control's name when it is not found, before the pointer is used.
            QVERIFY2(widget, control.name);
            QCOMPARE(widget->geometry().topLeft(), control.place.topLeft());
            // A size counts as empty when its width or height is zero or less, which picks out the
            // labels without a fixed size.
            if (!control.place.size().isEmpty())
                QCOMPARE(widget->size(), control.place.size());
            else // fits its text
                QCOMPARE(widget->size(), widget->sizeHint());
            // Reading "text" as a property works for labels, edit boxes and buttons alike, so no
            // cast to the actual class is needed.
            QCOMPARE(widget->property("text").toString(), control.caption);
        }

        // The chain is walked from the first listed control and compared as a whole, so a missing,
        // extra or misplaced control fails.
        QCOMPARE(tabChain(dialog->findChild<QWidget*>(tabOrder.first())), tabOrder);
        auto* button = dialog->findChild<QPushButton*>(defaultButton);
        QVERIFY(button->isDefault());
        QVERIFY(!button->icon().isNull());

        for (const QString& name : passwordBoxes) {
            auto* box = dialog->findChild<QLineEdit*>(name);
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            // The echo mode only says that the input is hidden; which character stands for it
            // comes from the style, which has to answer with an asterisk for this box.
            QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
        }
    }

    void noEditBoxLimitsItsText_data() { dialogs(); }

    // Past Qt's default cap of 32767 characters, as set and as typed on.
    void noEditBoxLimitsItsText()
    {
        QFETCH(MakeDialog, make);
        const std::unique_ptr<DialogForm> dialog = make();
        const QList<QLineEdit*> boxes = dialog->findChildren<QLineEdit*>();
        QVERIFY(!boxes.isEmpty());
        const QString text = QStringLiteral("网址a").repeated(15000);
        for (QLineEdit* box : boxes) {
            box->setText(text);
            QTest::keyClick(box, Qt::Key_Z);
            QCOMPARE(box->text().size(), text.size() + 1);
            QCOMPARE(box->text(), text + QLatin1Char('z'));
        }
    }

    void escapeDoesNothingAndTheCloseButtonCloses_data() { dialogs(); }

    // A plain QDialog closes on Escape, so staying open is behaviour these dialogs have to provide
    // themselves.
    void escapeDoesNothingAndTheCloseButtonCloses()
    {
        QFETCH(MakeDialog, make);
        const std::unique_ptr<DialogForm> dialog = make();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Without a name, findChild returns some edit box of the dialog; which one does not matter
        // here.
        auto* edit = dialog->findChild<QLineEdit*>();
        // Escape is tried from an edit box, where it first passes through that widget, and then on
        // the dialog directly.
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(dialog->isVisible());

        // All three dialogs use the name btn1 for the button that closes them, whether its caption
        // says cancel or close.
        auto* close = dialog->findChild<QPushButton*>("btn1");
        QVERIFY(!close->icon().isNull());
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }

private:
    // Every dialog of the program.
    static void dialogs()
    {
        QTest::addColumn<MakeDialog>("make");
        QTest::newRow("login") << maker<TLoginForm>();
        QTest::newRow("track") << maker<TTrackForm>();
        QTest::newRow("account") << maker<TNewAccountForm>();
    }
};

RANKSCOUT_TEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
