#pragma once

#include "fakeservice.h"
#include "programfolder.h"

#include <QStringList>

#include <cstddef>

// What one widget test of the program starts from and leaves behind: nobody
// logged in, the status-bar rotation at its start, a program folder of its own
// and a fake service. At its end every form the application created is
// destroyed, before the service and the folder go.
class ProgramSession {
public:
    ProgramSession();
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // Creates the main window through the application, as the program body
    // does; the requests sent meanwhile are start-up's.
    void createMainWindow();
    // Creates the main window and shows it (see startMainWindow); the requests
    // sent until it is on screen are start-up's.
    void startMainWindow();
    std::size_t startUpRequests() const { return startUpRequests_; }
    // The requests sent after start-up, as requestLog describes them.
    QStringList laterRequests() const;

    ProgramFolder folder;
    FakeService server;

private:
    std::size_t startUpRequests_ = 0;
};
