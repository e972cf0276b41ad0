// The launcher's last word to the customer: the message on stderr and, where an X display is
// there, in a small window of its own. The launcher carries no toolkit, so the window is drawn
// with the desktop's own libX11, loaded only when a message has to be shown.
#pragma once

#include <string>

// Prints `message` and, on an X display, shows it in a box until the customer closes it.
void ShowLauncherError(const std::string& message);
