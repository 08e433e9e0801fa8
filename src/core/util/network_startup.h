// The process-wide network library start-up, done once before any worker runs.
#pragma once

#include "util/status.h"

namespace tavrel {

// kNetworkStartupFailed when the library cannot start; the program then says so and ends.
Status StartNetworkLibrary();

}  // namespace tavrel
