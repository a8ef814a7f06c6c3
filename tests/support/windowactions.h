#pragma once

class QWidget;
class TMainForm;

// Creates the main window through the application, as the program body does,
// shows it and waits until it is on screen.
void startMainWindow();

// Closes a window as its frame's close box does: the window system asks, and
// the window decides.
void closeByCloseBox(QWidget& window);

// Selects the main window's track row at position with a click on it.
void selectRow(int position);

// One tick of the main window's five-second link timer, delivered now.
void tickLinkTimer(TMainForm& window);
