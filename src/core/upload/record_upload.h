// Sending one record to the web service and, when the server answers exactly "0", marking it
// uploaded (kinds 0–2) or deleting it (kinds 3–4) on the device.
//
// `server` is "address:port" (read once per run by the caller), `deviceRoot` the device's root
// folder, `dbPath` the full path of the kind's database on it, `id` the record id. The answer
// is the server's result, "" for a nil or missing one, or "-9" when the call did not complete.
#pragma once

#include <string>

#include "devicedb/record_kind.h"

namespace tavrel {

std::string UploadCarRecord(const std::string& server, const std::string& deviceRoot,
                            const std::string& dbPath, const std::string& id);
std::string UploadPersonRecord(const std::string& server, const std::string& deviceRoot,
                               const std::string& dbPath, const std::string& id);
std::string UploadArticleRecord(const std::string& server, const std::string& deviceRoot,
                                const std::string& dbPath, const std::string& id);
std::string UploadCheckPersonRecord(const std::string& server, const std::string& deviceRoot,
                                    const std::string& dbPath, const std::string& id);
std::string UploadCheckCarRecord(const std::string& server, const std::string& deviceRoot,
                                 const std::string& dbPath, const std::string& id);

// The operation of `kind`.
std::string UploadRecord(RecordKind kind, const std::string& server, const std::string& deviceRoot,
                         const std::string& dbPath, const std::string& id);

}  // namespace tavrel
