// The one way the layers below the dialogs show a message box. The GUI installs a hook that
// shows a real box on the UI thread and returns once it is dismissed; the CLI prints to
// stderr (the default); tests record. Install the hook before starting any worker.
#pragma once

#include <functional>
#include <string>

namespace tavrel {

using AlertHook = std::function<void(const std::string& text, const std::string& caption)>;

// Replaces the hook; an empty hook restores the default (stderr).
void SetAlertHook(AlertHook hook);

// Shows `text` under `caption` and returns when the user has seen it. An empty caption is the
// front end's own word for an error.
void Alert(const std::string& text, const std::string& caption);

}  // namespace tavrel
