// The handhelds plugged in now: the candidate device roots that hold the collected-records
// database where the settings say it is.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

// In the candidates' order; each root ends with '/'. Looks at every mounted file system: call it
// off the UI thread where a mount may be slow.
std::vector<std::string> ListHandhelds();

}  // namespace tavrel
