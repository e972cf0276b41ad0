// What the commands that check a form or send mail need running: the toolkit and its event
// loop on Linux (Qt, offscreen), nothing on Windows, whose message loop needs no setting up.
#pragma once

#include <memory>

// Null when it runs already. The caller holds it until its last use is done.
std::shared_ptr<void> StartToolkit();
