#include "application.h"

#include "guard.h"

#include <QWidget>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Closing the main window ends the run, whatever other windows exist.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    destroyForms();
}

void TApplication::setTitle(const QString& title)
{
    // Not the display name: Qt would append that to every window's title bar.
    setApplicationName(title);
}

QString TApplication::exeName() const
{
    return exeName_.isEmpty() ? applicationFilePath() : exeName_;
}

int TApplication::run()
{
    terminating_ = false;
    if (mainForm_)
        mainForm_->show();
    const int exitCode = exec();
    terminating_ = false;
    return exitCode;
}

void TApplication::terminate()
{
    terminating_ = true;
    // Not quit(): that would first try to close every window, the main window
    // included, under the handler that still runs.
    exit(0);
}

void TApplication::destroyForms()
{
    while (!forms_.empty()) {
        OwnedForm owned = std::move(forms_.back());
        forms_.pop_back();
        if (owned.form.get() == mainForm_)
            mainForm_ = nullptr;
        owned.form.reset();
        owned.forget();
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

TApplication* application()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}
