#include "programsession.h"

#include "application.h"
#include "main.h"

namespace {

void logOut()
{
    loginUid = 0;
    loginUserName.clear();
}

} // namespace

ProgramSession::ProgramSession()
{
    logOut();
}

ProgramSession::~ProgramSession()
{
    application()->destroyForms();
    logOut();
}
