#pragma once

#include <QString>

class TApplication;

// The application title: on the task bar and the caption of every box.
QString programTitle();

// The program body up to its message loop: the application's title and icon,
// then the four windows in their order, the first of them the main window.
void startProgram(TApplication& application);
