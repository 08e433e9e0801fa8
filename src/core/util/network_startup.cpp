/*
 * Starts libcurl with its default features and turns any failure into one status code.
 */
#include "util/network_startup.h"

#include <curl/curl.h>

namespace tavrel {

Status StartNetworkLibrary() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Status(StatusCode::kNetworkStartupFailed);
  return {};
}

}  // namespace tavrel
