// Any bytes as a SOAP response body, under any of a few XML declarations: the reader must not
// crash, hang or leak, and what it hands on is UTF-8.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "service/soap_envelope.h"
#include "service/xml_encoding.h"

namespace {

// The first input byte picks the declaration put in front of the rest; 0 puts none, so the
// input can bring its own.
const char* const kDeclarations[] = {
    "",
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
    "<?xml version=\"1.0\" encoding=\"gbk\"?>",
    "<?xml version=\"1.0\" encoding=\"GB18030\"?>",
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
    "<?xml version=\"1.0\" encoding=\"utf-16\"?>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
    "<?xml version='1.0' encoding='us-ascii'?>",
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>",
    "<?xml version=\"1.0\" encoding=\"big5\"?>",
    "<?xml version=\"1.0\" encoding=\"utf-32\"?>",
};

const char* const kResultElements[] = {"uploadCarResult", "getServiceInfoResult", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel;
  if (size < 2) return 0;
  const std::string body = std::string(kDeclarations[data[0] % std::size(kDeclarations)]) +
                           std::string(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string resultElement = kResultElements[data[1] % std::size(kResultElements)];

  std::optional<std::string> result;
  if (ParseSoapResponse(body, resultElement, &result) && result) {
    FUZZ_CHECK(fuzz::IsValidUtf8(*result));
  }

  const std::string fault = ReadSoapFaultString(body);
  FUZZ_CHECK(fuzz::IsValidUtf8(fault));
  FUZZ_CHECK(DecodeUtf8(fault).size() <= 200);

  std::string utf8;
  const std::string encoding = DeclaredEncoding(body);
  if (!encoding.empty() && ConvertToUtf8(body, encoding, &utf8)) {
    FUZZ_CHECK(fuzz::IsValidUtf8(utf8));
  }
  return 0;
}
