#include "messages.h"

#include "application.h"
#include "errors.h"
#include "text.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <utility>

namespace messages {

namespace {

Presenter& presenter()
{
    static Presenter current;
    return current;
}

void showRealBox(const Box& box)
{
    QMessageBox messageBox(box.icon == Icon::Critical ? QMessageBox::Critical : QMessageBox::Information, box.caption,
        box.text, QMessageBox::Ok);
    // Error texts come from peers as well; they never render as markup.
    messageBox.setTextFormat(Qt::PlainText);
    // Every window of the program takes no input while a box is up.
    messageBox.setWindowModality(Qt::ApplicationModal);
    messageBox.exec();
}

void show(Icon icon, const QString& text)
{
    // Once the main window has been closed, a box would only hold up the end of
    // the run: it disappears at once.
    if (const TApplication* app = application(); app && app->terminating())
        return;
    // The application's title is kept as its name (TApplication::setTitle).
    const Box box{icon, QCoreApplication::applicationName(), text};
    // A copy, so a presenter may replace itself while its box is up.
    const Presenter current = presenter();
    if (current)
        current(box);
    else
        showRealBox(box);
}

} // namespace

void setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

void showMessage(const QString& text)
{
    show(Icon::Information, text);
}

void showError(std::string_view message)
{
    show(Icon::Critical, toQString(errorBoxText(message)));
}

void showException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        showError(e.message());
    } catch (const std::exception& e) {
        showError(e.what());
    } catch (...) {
        showError("Unknown error");
    }
}

} // namespace messages
