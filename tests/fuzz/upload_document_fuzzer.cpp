// Any text, valid UTF-8 or not, in every field of a record of any kind: its JSON document parses
// back to the same fields, the request envelope is well-formed XML whose document element reads
// back as the document, and the one-pass writer agrees with it byte for byte.
//
// Input: the kind, then the company and device identifiers and one text per field (each up to a
// backslash-newline, libFuzzer's usual split).
#include <expat.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicedb/record_loaders.h"
#include "devicedb/record_schema.h"
#include "fuzz_support.h"
#include "service/soap_envelope.h"
#include "upload/payload_json.h"
#include "upload/upload_request.h"
#include "util/text.h"

namespace tavrel {
namespace {

std::string BuildJson(const CarRecord& r) { return BuildCarJson(r); }
std::string BuildJson(const PersonRecord& r) { return BuildPersonJson(r); }
std::string BuildJson(const ArticleRecord& r) { return BuildArticleJson(r); }
std::string BuildJson(const CheckPersonRecord& r) { return BuildCheckPersonJson(r); }
std::string BuildJson(const CheckCarRecord& r) { return BuildCheckCarJson(r); }

template <class Record>
const ServiceOperation& OperationOf(const Record&) {
  return *FindServiceOperation(FactsOf(RecordSchema<Record>::kKind).operation);
}

// What a reader of the envelope gets back: each invalid sequence, and each character XML cannot
// carry, as one U+FFFD.
std::string AsDecoded(std::string_view text) {
  std::u32string characters = DecodeUtf8(text);
  for (char32_t& c : characters) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
      c = 0xFFFD;
    }
  }
  return EncodeUtf8(characters);
}

// The text of each child of the operation element, or nullopt when expat refuses the envelope.
std::optional<std::vector<std::string>> ParameterTexts(const std::string& envelope) {
  struct Reader {
    int depth = 0;
    bool extra = false;  // an element below a parameter
    std::vector<std::string> texts;
  } reader;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  FUZZ_CHECK(parser != nullptr);
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char*, const XML_Char**) {
        auto* r = static_cast<Reader*>(data);
        if (++r->depth == 4) r->texts.emplace_back();
        if (r->depth > 4) r->extra = true;
      },
      [](void* data, const XML_Char*) { --static_cast<Reader*>(data)->depth; });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(data);
    if (r->depth == 4) r->texts.back().append(s, static_cast<std::size_t>(len));
  });
  if (XML_Parse(parser.get(), envelope.data(), static_cast<int>(envelope.size()), XML_TRUE) !=
      XML_STATUS_OK) {
    std::fprintf(stderr, "expat: %s at column %lu\n",
                 XML_ErrorString(XML_GetErrorCode(parser.get())),
                 static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser.get())));
    return std::nullopt;
  }
  FUZZ_CHECK(!reader.extra);
  return reader.texts;
}

template <class Record>
void Check(FuzzedDataProvider& input) {
  const std::string companyId = input.ConsumeRandomLengthString(64);
  const std::string deviceId = input.ConsumeRandomLengthString(64);
  LoadedRecord<Record> loaded;
  for (const auto* field : FieldsInDocumentOrder<Record>()) {
    loaded.record.*field->member = input.ConsumeRandomLengthString(256);
  }
  const Record& record = loaded.record;

  // The document: JSON that parses back to exactly the record's fields.
  const std::string json = BuildJson(record);
  FUZZ_CHECK(json.ends_with("}\n"));
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> jsonReader(builder.newCharReader());
  Json::Value document;
  std::string errors;
  if (!jsonReader->parse(json.data(), json.data() + json.size(), &document, &errors)) {
    std::fprintf(stderr, "JsonCpp: %s\n", errors.c_str());
    FUZZ_CHECK(!"the document is not JSON");
  }
  FUZZ_CHECK(document.isObject());
  FUZZ_CHECK(document.size() == FieldsInDocumentOrder<Record>().size());
  for (const auto* field : FieldsInDocumentOrder<Record>()) {
    const Json::Value& member = document[field->name];
    FUZZ_CHECK(member.isString());
    const std::string& text = record.*field->member;
    if (fuzz::IsValidUtf8(text)) FUZZ_CHECK(member.asString() == text);
  }

  // The envelope: well-formed, its parameters read back as sent.
  const ServiceOperation& operation = OperationOf(record);
  const std::string envelope = BuildSoapRequest(operation, {companyId, deviceId, json});
  const auto texts = ParameterTexts(envelope);
  FUZZ_CHECK(texts.has_value());
  FUZZ_CHECK(texts->size() == 3);
  FUZZ_CHECK((*texts)[0] == AsDecoded(companyId));
  FUZZ_CHECK((*texts)[1] == AsDecoded(deviceId));
  FUZZ_CHECK((*texts)[2] == AsDecoded(json));

  // The one-pass writer (no photo files: every field goes as its text).
  UploadRequestWriter writer;
  FUZZ_CHECK(writer.Write(operation, companyId, deviceId, &loaded).ok());
  FUZZ_CHECK(writer.envelope() == envelope);
}

}  // namespace
}  // namespace tavrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel;
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: Check<CarRecord>(input); break;
    case 1: Check<PersonRecord>(input); break;
    case 2: Check<ArticleRecord>(input); break;
    case 3: Check<CheckPersonRecord>(input); break;
    default: Check<CheckCarRecord>(input); break;
  }
  return 0;
}
