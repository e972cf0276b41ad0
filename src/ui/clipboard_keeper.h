// The copied order outlives the program. On X11 the clipboard's text lives in the program that
// copied it; when that program ends, the text goes with it unless someone else keeps it. Where
// the desktop runs a clipboard manager, the toolkit hands the text over to it as the
// application ends. Where none runs, a small keeper process (this program started again, in
// its keeper role, when it first copies) takes over the clipboard as the program ends and
// serves the text until another program copies something, then ends.
#pragma once

#include <optional>

// Called whenever the clipboard changes: once this program owns it, starts the keeper, which
// waits until the program ends. Does nothing on other platforms than X11.
void PrepareClipboardKeeper();

// Called once the event loop has ended, while the application still exists: hands the text to
// the keeper when this program still owns the clipboard and no clipboard manager runs, and
// waits (briefly) until the keeper owns it; otherwise tells the keeper to end.
void KeepClipboardAfterExit();

// First thing in main: when this process was started as the keeper, serves the clipboard and
// returns the exit code; otherwise none, and the program starts as usual.
std::optional<int> RunClipboardKeeperIfAsked();
