// The SOAP request of one upload, written once into a buffer of its exact size that is kept
// from record to record: text fields escaped in one pass (the document's JSON escapes, then the
// envelope's character references), photos Base64-encoded straight from their files in blocks.
// A photo, its Base64 text, the document and the envelope are never held side by side.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "devicedb/record_loaders.h"
#include "service/service_description.h"
#include "util/status.h"

namespace tavrel {

class UploadRequestWriter {
 public:
  // Writes the envelope of `operation` carrying `companyId`, `deviceId` and the JSON document of
  // `loaded` (its open photos are read and closed). The bytes equal BuildSoapRequest of the
  // document BuildJson makes of the record with its photo texts. An error when a photo cannot be
  // read as it was found.
  template <class Record>
  Status Write(const ServiceOperation& operation, const std::string& companyId,
               const std::string& deviceId, LoadedRecord<Record>* loaded);

  // The last envelope written; valid until the next Write.
  std::string_view envelope() const { return {m_data.get(), m_size}; }
  // Its DocumentDigest, worked out while it was written.
  const std::string& digest() const { return m_digest; }

 private:
  struct Member {
    std::string_view name;
    const std::string* text;  // the value, unless it is a photo
    PhotoFile* photo;         // an open photo file to stream, or nullptr
  };
  Status WriteEnvelope(const ServiceOperation& operation, const std::string& companyId,
                       const std::string& deviceId, const Member* members, std::size_t count);
  char* Reserve(std::size_t size);

  std::unique_ptr<char[]> m_data;
  std::size_t m_capacity = 0;
  std::size_t m_size = 0;
  std::string m_digest;
};

}  // namespace tavrel
