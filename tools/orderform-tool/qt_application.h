// The toolkit for the commands that build the form's widgets (run, and check's layout).
#pragma once

#include <QApplication>
#include <memory>

// A QApplication for the command, on the offscreen platform unless one is set, with the
// toolkit's chatter kept off the seller's terminal. Null when one exists already. The caller
// owns it: the toolkit must be gone before the program's own exit handlers run.
std::unique_ptr<QApplication> StartApplication();
