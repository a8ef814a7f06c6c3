#pragma once

#include <QApplication>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// The application object: its title, the windows it owns, the message loop and
// the error box as the backstop for errors that escape an event.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The title shows on the task bar and is the caption of every box.
    void setTitle(const QString& title);

    // Creates a window owned by the application and stores it in reference; the
    // first window created is the main window.
    template <class Form>
    void createForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        if (!mainForm_)
            mainForm_ = form.get();
        forms_.push_back({std::move(form), [&reference] { reference = nullptr; }});
    }

    QWidget* mainForm() const { return mainForm_; }

    // The full path of the running program file. A program started from
    // elsewhere, a test for one, names its own.
    QString exeName() const;
    void setExeName(const QString& path) { exeName_ = path; }

    // Shows the main window and dispatches events until the application is told
    // to terminate; returns the exit code.
    int run();

    // Tells the application to terminate: the message loop ends when control
    // returns to it. A handler that waits for a request meanwhile runs on to its
    // end, and every message box it asks for from now on returns at once.
    void terminate();

    // From terminate() until the run has ended.
    bool terminating() const { return terminating_; }

    // Destroys the windows, the last created first.
    void destroyForms();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    struct OwnedForm {
        std::unique_ptr<QWidget> form;
        std::function<void()> forget;
    };
    std::vector<OwnedForm> forms_;
    QWidget* mainForm_ = nullptr;
    QString exeName_;
    bool terminating_ = false;
};

// The running application, or nullptr.
TApplication* application();
