#pragma once

#include "fakeserver.h"

#include <QStringList>

// Each request a server received as its request line without the protocol, then
// its body when it has one: "POST /app/rankscout/i.php?a=login param1=u&param2=p".
QStringList requestLog(const FakeServer& server);
