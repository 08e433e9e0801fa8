// The core's alerts (the SQLite layer's error boxes) as real boxes: each is posted to the UI
// thread, and the worker that raised it waits until the box has been dismissed, as the layer
// expects, or until its job is asked to stop, so that a window can always stop and join it.
#pragma once

namespace tavrel::gui {

// Installs the core's alert hook. UI thread, before any worker starts.
void InstallGuiAlertHook();

}  // namespace tavrel::gui
