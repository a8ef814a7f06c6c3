#pragma once

// Creates the main window through the application, as the program body does,
// shows it and waits until it is on screen.
void startMainWindow();
