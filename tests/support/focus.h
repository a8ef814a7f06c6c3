#pragma once

#include <QStringList>

class QWidget;

// The object names of the widgets that Tab reaches from start, in order, until the
// focus chain comes round again. Read from the chain itself: the offscreen platform
// gives no reliable keyboard focus.
QStringList tabChain(QWidget* start);
