#include "util/network_startup.h"

#include <curl/curl.h>

namespace tavrel {

bool StartNetworkLibrary() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

}  // namespace tavrel
