#pragma once

#include "fakeservice.h"
#include "programfolder.h"

// What one widget test of the program starts from and leaves behind: nobody
// logged in, a program folder of its own and a fake service. At its end every
// form the application created is destroyed, before the service and the folder
// go.
class ProgramSession {
public:
    ProgramSession();
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    ProgramFolder folder;
    FakeService server;
};
