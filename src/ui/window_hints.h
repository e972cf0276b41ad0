// What the order form's windows ask of the window manager: a fixed frame with the system menu
// and the close box only (no minimise or maximise box), and message boxes wide enough to show
// their title.
#pragma once

class QMessageBox;
class QWidget;

// Sets the toolkit's window flags, and on X11 the Motif hints, for a window of its own type
// (a main window or a dialog). Call it before the window is first shown.
void AskForCloseBoxOnly(QWidget* window);

// Widens a message box so that its title bar can show the whole title.
void KeepTitleWhole(QMessageBox& box);
