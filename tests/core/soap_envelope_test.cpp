/*
 * Pins the SOAP text layer byte for byte: the request text built from an operation and its values,
 * and which answer bodies are accepted and what they yield. Requests are mostly compared as
 * literal text, so a change in escaping or in the form of an absent value fails here. Answers run
 * through tables that keep three outcomes apart: refused, accepted without a value (nullopt), and
 * accepted with text, which may be empty. No connection is involved; the bodies are literals put
 * together in the tests.
 */
#include "service/soap_envelope.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(SoapEnvelopeTest, RequestBytes) {
  // Quotes of both kinds stay as they are, while & < > become named entities and the newline and
  // non-ASCII characters become numeric ones. 车 is U+8F66 and fills four hex digits; 😀 is U+1F600
  // and is written with six, as 01F600.
  const std::string json = "{\"a\":\"x&y<z>\",'q'}\n车😀";
  // Values are matched to parameter names by position. The empty string in the second place gives
  // an open and close pair, not a nil element.
  EXPECT_EQ(BuildSoapRequest(*FindServiceOperation("uploadCar"), {"15", std::string(), json}),
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">"
            "<soap:Body><uploadCar xmlns=\"ZELK.PDA.DEZ.WebService\">"
            "<companyId>15</companyId><deviceId></deviceId>"
            "<carJson>{\"a\":\"x&amp;y&lt;z&gt;\",'q'}&#x000A;&#x8F66;&#x01F600;</carJson>"
            "</uploadCar></soap:Body></soap:Envelope>");
  // An operation without parameters still writes its own element, as an open and close pair.
  EXPECT_NE(BuildSoapRequest(GetServiceInfoOperation(), {})
                .find("<soap:Body><getServiceInfo xmlns=\"ZELK.PDA.DEZ.WebService\">"
                      "</getServiceInfo></soap:Body>"),
            std::string::npos);
  // nullopt becomes a nil element, which keeps "no value" apart from the empty deviceId of the
  // request above.
  EXPECT_NE(BuildSoapRequest(*FindServiceOperation("uploadPerson"), {std::nullopt, "d", "j"})
                .find("<companyId xsi:nil=\"1\"/><deviceId>d</deviceId>"),
            std::string::npos);
  // Tab, carriage return and DEL are escaped, the plain space is not. Short code points are padded
  // to four digits: 0x9 gives 0009.
  EXPECT_EQ(EscapeSoapText("\t\r\x7F é"), "&#x0009;&#x000D;&#x007F; &#x00E9;");
  // Invalid UTF-8: one replacement per bad sequence, the character before it kept.
  EXPECT_EQ(EscapeSoapText("a\xFF\xE4\xB8z"), "a&#xFFFD;&#xFFFD;z");
  // 0x80 is a lone continuation byte: it gets its own replacement and must not be drawn into the
  // three complete bytes of 车 before it.
  EXPECT_EQ(EscapeSoapText("车\x80"), "&#x8F66;&#xFFFD;");
}

// Every name iconv knows for an encoding is read, the aliases the XML parser does not know
// ("utf8", "latin1") too; a name iconv does not know is not.
TEST(SoapEnvelopeTest, AnswersInEveryNamedEncoding) {
  // The markup here is ASCII and the result goes in raw, so the same frame fits each encoding in
  // the table.
  const auto body = [](const std::string& declaration, const std::string& result) {
    return declaration +
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><uploadCarResponse><uploadCarResult>" + result +
           "</uploadCarResult></uploadCarResponse></soap:Body></soap:Envelope>";
  };
  const auto declared = [](const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
  };
  // The bytes column is in the declared encoding, the expected one in UTF-8: under gbk, B3 B5 must
  // come back as 车.
  const struct {
    std::string declaration, bytes;
    std::optional<std::string> expected;  // nullopt: not accepted
  } cases[] = {
      {declared("utf8"), "0车", "0车"},
      {declared("UTF8"), "0车", "0车"},
      {declared("utf-8"), "0车", "0车"},
      {declared("UTF-8"), "0车", "0车"},
      {"\xEF\xBB\xBF" + declared("utf8"), "0", "0"},
      {"<?xml version='1.0' encoding = 'Utf8' standalone='yes'?>\n", "0", "0"},
      {declared("latin1"), "\xE9", "é"},
      {declared("ISO-8859-1"), "\xE9", "é"},
      {declared("us-ascii"), "0", "0"},
      {declared("gb2312"), "\xD6\xD0", "中"},
      {declared("gbk"), "\xB3\xB5", "车"},
      {declared("GBK"), "\xB3\xB5", "车"},
      {declared("GB18030"), "\x94\x39\xFC\x36", "😀"},
      {declared("windows-1252"), "\x80\xE9", "€é"},
      {"", "0车", "0车"},
      {declared("no-such-encoding"), "0", std::nullopt},
      {declared("utf9"), "0", std::nullopt},
      {declared("UTF-8//IGNORE"), "0", std::nullopt},
      {declared("utf8"), "0\xFF", std::nullopt},  // not UTF-8 at all
  };
  for (const auto& c : cases) {
    std::optional<std::string> result;
    const std::string answer = body(c.declaration, c.bytes);
    // The return value alone decides acceptance; what result holds after a refusal is not checked.
    EXPECT_EQ(ParseSoapResponse(answer, "uploadCarResult", &result), c.expected.has_value())
        << answer;
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << answer;
    }
  }
  // The fault of a refused call is read by the same rule.
  EXPECT_EQ(ReadSoapFaultString(declared("utf8") +
                                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
                                "envelope/\"><soap:Body><soap:Fault><faultstring>繁忙</faultstring>"
                                "</soap:Fault></soap:Body></soap:Envelope>"),
            "繁忙");
}

TEST(SoapEnvelopeTest, NothingButAnAnswerSaysZero) {
  // Left open after the Body tag, so each case can add its content and close it.
  const std::string envelope =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
  const std::string cases[] = {
      // A fault is never the answer, even one that carries a result element.
      envelope + "<soap:Fault><uploadCarResult>0</uploadCarResult></soap:Fault>"
                 "</soap:Body></soap:Envelope>",
      // An entity declared outside the document would vanish from the result.
      "<!DOCTYPE soap:Envelope SYSTEM \"http://elsewhere/x.dtd\">" + envelope +
          "<r><uploadCarResult>0&x;</uploadCarResult></r></soap:Body></soap:Envelope>",
  };
  for (const std::string& body : cases) {
    std::optional<std::string> result;
    // Both bodies contain a 0 in uploadCarResult, so a plain search for that element would take
    // them for accepted uploads.
    EXPECT_FALSE(ParseSoapResponse(body, "uploadCarResult", &result)) << body;
  }
}

TEST(SoapEnvelopeTest, ResponseAcceptance) {
  // Declares the xsi prefix, which the nil rows rely on, and ends inside the Body.
  const std::string open =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>";
  const std::string close = "</soap:Body></soap:Envelope>";
  // Children without a prefix inherit the default namespace set here; the row with the x prefix
  // leaves it and is still read.
  auto wrap = [&](const std::string& inner) {
    return open + "<uploadCarResponse xmlns=\"ZELK.PDA.DEZ.WebService\">" + inner +
           "</uploadCarResponse>" + close;
  };
  // The rows fix these rules: the envelope must be in the SOAP 1.1 namespace, the result must be
  // the sole child of its wrapper and hold text only, and it may be missing. The wrapper's name
  // does not matter, and nil counts only with the xsi namespace, so a bare nil="true" still yields
  // 4. White space inside the result is kept.
  const struct {
    std::string body;
    bool accepted;
    std::optional<std::string> result;
  } cases[] = {
      {wrap("<uploadCarResult>0</uploadCarResult>"), true, "0"},
      {wrap("\n  <uploadCarResult> 0</uploadCarResult>\n"), true, " 0"},
      {wrap("<uploadCarResult>&#x8F66;&amp;</uploadCarResult>"), true, "车&"},
      {wrap("<uploadCarResult/>"), true, ""},
      {wrap(""), true, std::nullopt},
      {wrap("<uploadCarResult xsi:nil=\"true\"/>"), true, std::nullopt},
      {wrap("<uploadCarResult xsi:nil=\"1\"></uploadCarResult>"), true, std::nullopt},
      {wrap("<uploadCarResult xsi:nil=\"false\">3</uploadCarResult>"), true, "3"},
      {wrap("<uploadCarResult nil=\"true\">4</uploadCarResult>"), true, "4"},
      {wrap("<x:uploadCarResult xmlns:x=\"other\">5</x:uploadCarResult>"), true, "5"},
      {open + "<uploadCarRespnse><uploadCarResult>6</uploadCarResult></uploadCarRespnse>" + close,
       true, "6"},
      {wrap("<uploadCarResult>0</uploadCarResult><extra/>"), false, std::nullopt},
      {wrap("<uploadCarResult>0</uploadCarResult><uploadCarResult>1</uploadCarResult>"), false,
       std::nullopt},
      {wrap("<uploadCarResult><b>0</b></uploadCarResult>"), false, std::nullopt},
      {"<Envelope><Body><r><uploadCarResult>0</uploadCarResult></r></Body></Envelope>", false,
       std::nullopt},
      {"<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
       "<r><uploadCarResult>0</uploadCarResult></r></soap:Body></soap:Envelope>",
       false, std::nullopt},
      {open + "<soap:Fault><faultcode>soap:Server</faultcode></soap:Fault>" + close, false,
       std::nullopt},
      {open + "<r><uploadCarResult>0</uploadCarResult></r>"
              "<soap:Fault><faultstring>not stored</faultstring></soap:Fault>" + close,
       false, std::nullopt},
      {open + close, false, std::nullopt},
      {wrap("<uploadCarResult>0</uploadCarResult>").substr(0, 200), false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that accepting a missing or nil result without resetting the output
    // shows up as a mismatch.
    std::optional<std::string> result = "untouched";
    EXPECT_EQ(ParseSoapResponse(c.body, "uploadCarResult", &result), c.accepted) << c.body;
    if (c.accepted) {
      EXPECT_EQ(result, c.result) << c.body;
    }
  }
  // A header without must-understand entries is skipped.
  std::optional<std::string> result;
  // The prefix is s instead of soap: the namespace identifies the envelope, not the prefix.
  EXPECT_TRUE(ParseSoapResponse(
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header><h>1</h>"
      "</s:Header><s:Body><getServiceInfoResponse><getServiceInfoResult>tel</getServiceInfoResult>"
      "</getServiceInfoResponse></s:Body></s:Envelope>",
      "getServiceInfoResult", &result));
  EXPECT_EQ(result, "tel");
}

}  // namespace
}  // namespace tavrel
