// How the desktop program ends when asked to from outside (a termination signal): open message
// boxes are answered, dialogs that run jobs stop them, and each closes once its last job has
// reported its end, so the device keeps whole lists and no temporary stays behind; then the
// remaining windows close, the main window among them, which ends the program.
#pragma once

namespace tavrel::gui {

// Starts that ending; returns at once, the rest follows in the event loop. UI thread.
void EndRun();

}  // namespace tavrel::gui
