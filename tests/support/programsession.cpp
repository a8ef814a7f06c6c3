/*
 * Resets the login and rotation globals for each test and notes how many requests start-up sent,
 * so that later ones can be told apart by position.
 */
#include "programsession.h"

#include "application.h"
#include "main.h"
#include "requestlog.h"
#include "windowactions.h"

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
    // The rotation of a run starts at the first pair.
    linkIndex = 0;
}

ProgramSession::~ProgramSession()
{
    application()->destroyForms();
    logOut();
}

void ProgramSession::createMainWindow()
{
    application()->createForm(MainForm);
    startUpRequests_ = server.requests().size();
}

void ProgramSession::startMainWindow()
{
    ::startMainWindow();
    startUpRequests_ = server.requests().size();
}

QStringList ProgramSession::laterRequests() const
{
    // With 2 start-up requests this begins at the third; with none later the list is empty.
    return requestLog(server).mid(qsizetype(startUpRequests_));
}
