/*
 * Builds one record's SOAP request in two passes over its fields: the first adds up the exact
 * size, the second fills a buffer that is kept for the next record. Write turns the record into a
 * list of members that point into it; WriteEnvelope sizes, writes and digests them. No bounds are
 * checked while writing, so both passes must agree to the byte. The digest covers the whole
 * envelope, not just the JSON document.
 */
#include "upload/upload_request.h"

#include <cstring>
#include <vector>

#include "devicedb/photo_text.h"
#include "devicedb/record_schema.h"
#include "service/soap_envelope.h"
#include "util/document_digest.h"
#include "util/text.h"

namespace tavrel {

namespace {

// The document's text value `text` as the envelope carries it: each character first takes its
// JSON escape, then everything outside printable ASCII (and &, <, >) its character reference.
// Counts the bytes; writes them too when `out` is given.
std::size_t JsonValueInEnvelope(std::string_view text, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t size = 0;
  // Advances the size even without a buffer, so the counting and the writing call take the same
  // branches and arrive at the same number.
  auto put = [&](const char* bytes, std::size_t n) {
    if (out) std::memcpy(out + size, bytes, n);
    size += n;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' && byte != '&' &&
        byte != '<' && byte != '>') {
      put(text.data() + i++, 1);
      continue;
    }
    // Moves `i` past the whole character; the loop has no step of its own. Each `continue` in the
    // switch goes on with the next character of the text.
    const char32_t c = DecodeNextUtf8(text, &i);
    switch (c) {
      case '"': put("\\\"", 2); continue;
      case '\\': put("\\\\", 2); continue;
      case '\b': put("\\b", 2); continue;
      case '\f': put("\\f", 2); continue;
      case '\n': put("\\n", 2); continue;
      case '\r': put("\\r", 2); continue;
      case '\t': put("\\t", 2); continue;
      default: break;
    }
    if (c < 0x20) {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      put(escape, 6);
      continue;
    }
    // What is left is &, <, > and everything from 0x7F up.
    char reference[16];
    put(reference, AppendSoapCharacter(c, reference));
  }
  return size;
}

// Returns the end of what it wrote, so calls can be chained. The room must have been counted
// beforehand.
char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* UploadRequestWriter::Reserve(std::size_t size) {
  // Only ever grows. Old bytes are not carried over, since each envelope is written from the
  // start.
  if (size > m_capacity) {
    m_data.reset(new char[size]);
    m_capacity = size;
  }
  m_size = size;
  return m_data.get();
}

Status UploadRequestWriter::WriteEnvelope(const ServiceOperation& operation,
                                          const std::string& companyId,
                                          const std::string& deviceId, const Member* members,
                                          std::size_t count) {
  const std::string prefix = SoapRequestPrefix(operation);
  const std::string suffix = SoapRequestSuffix(operation);
  // The operation must name at least three parameters, in the order company, device, document;
  // `at` throws otherwise.
  const std::string& documentElement = operation.parameters.at(2);
  const std::string head = "<" + operation.parameters.at(0) + ">" + EscapeSoapText(companyId) +
                           "</" + operation.parameters.at(0) + "><" + operation.parameters.at(1) +
                           ">" + EscapeSoapText(deviceId) + "</" + operation.parameters.at(1) +
                           "><" + documentElement + ">{";
  const std::string tail = "}&#x000A;</" + documentElement + ">" + suffix;

  // First the exact size, then every byte in one pass.
  std::size_t size = prefix.size() + head.size() + tail.size();
  for (std::size_t m = 0; m < count; ++m) {
    const Member& member = members[m];
    // The 5 is four quotes and a colon; every member but the first adds a comma. A second member
    // named "id" takes 1 + 2 + 5 = 8 bytes besides its value.
    size += (m ? 1 : 0) + member.name.size() + 5;  // ,"name":"..."
    size += member.photo ? PhotoTextSize(member.photo->size, kEscapedPhotoLineBreak.size())
                         : JsonValueInEnvelope(*member.text, nullptr);
  }
  char* const start = Reserve(size);
  char* out = Put(Put(start, prefix), head);
  // Digested as it is written, each photo's text while it is still in the cache.
  DocumentDigester digester;
  // The first byte not yet digested. Each call takes the stretch from here up to `upTo`, so the
  // pieces join without gap or overlap.
  const char* digested = start;
  const auto digest = [&digester, &digested](const char* upTo) {
    digester.Update(std::string_view(digested, static_cast<std::size_t>(upTo - digested)));
    digested = upTo;
  };
  for (std::size_t m = 0; m < count; ++m) {
    const Member& member = members[m];
    if (m) *out++ = ',';
    *out++ = '"';
    out = Put(out, member.name);
    out = Put(out, "\":\"");
    if (!member.photo) {
      out += JsonValueInEnvelope(*member.text, out);
    } else {
      PhotoFile& photo = *member.photo;
      if (Status read = EncodePhotoFile(photo.fd.get(), photo.size, kEscapedPhotoLineBreak, out);
          !read.ok()) {
        // Leaves envelope() and digest() empty rather than showing a half-written request; the
        // buffer itself stays for the next record.
        m_size = 0;
        m_digest.clear();
        return Status(read.code()).WithPath(photo.path);
      }
      out += PhotoTextSize(photo.size, kEscapedPhotoLineBreak.size());
      // Closed as soon as it is encoded. Write recognises a photo by its open descriptor, so
      // writing the same record again would send this field's text instead.
      photo.fd.Reset();
      digest(out);
    }
    *out++ = '"';
  }
  // Covers everything after the last photo, or the whole envelope when no photo was streamed.
  digest(Put(out, tail));
  m_digest = digester.Finish();
  return {};
}

template <class Record>
Status UploadRequestWriter::Write(const ServiceOperation& operation, const std::string& companyId,
                                  const std::string& deviceId, LoadedRecord<Record>* loaded) {
  std::vector<Member> members;
  members.reserve(FieldsInDocumentOrder<Record>().size());
  for (const auto* field : FieldsInDocumentOrder<Record>()) {
    PhotoFile* photo = nullptr;
    // Photos still on the device are streamed; any other field (a photo text already read
    // included) goes as its text.
    for (PhotoFile& p : loaded->photos) {
      if (p.fd && std::string_view(p.field) == field->name) photo = &p;
    }
    // The text pointer is set for photos too, but WriteEnvelope ignores it when `photo` is given.
    members.push_back({field->name, &(loaded->record.*field->member), photo});
  }
  return WriteEnvelope(operation, companyId, deviceId, members.data(), members.size());
}

// The template's body is visible only in this source file, so each record type needs its
// instantiation here; without one, callers elsewhere fail to link.
template Status UploadRequestWriter::Write(const ServiceOperation&, const std::string&,
                                           const std::string&, LoadedRecord<CarRecord>*);
template Status UploadRequestWriter::Write(const ServiceOperation&, const std::string&,
                                           const std::string&, LoadedRecord<ArticleRecord>*);
template Status UploadRequestWriter::Write(const ServiceOperation&, const std::string&,
                                           const std::string&, LoadedRecord<PersonRecord>*);
template Status UploadRequestWriter::Write(const ServiceOperation&, const std::string&,
                                           const std::string&, LoadedRecord<CheckCarRecord>*);
template Status UploadRequestWriter::Write(const ServiceOperation&, const std::string&,
                                           const std::string&, LoadedRecord<CheckPersonRecord>*);

}  // namespace tavrel
