/*
 * Answers SOAP requests the way the checkpoint service would, or misbehaves on request. Answer
 * checks path and method, parses the envelope, and compares operation, SOAPAction and parameters
 * with the service description; each mismatch becomes a fault. An upload that passes takes its
 * answer from NextAnswer and is recorded by Store before that answer is acted on. Answer may run
 * on several connection threads at once, so the counters and the random generator are touched only
 * under m_mutex, while files are written outside it.
 */
#include "soap_service.h"

#include <expat.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "service/service_description.h"

namespace tavrel::sim {

namespace {

// Expat puts this between namespace and local name. XML 1.0 does not allow the character in a
// document, so it cannot be part of either.
constexpr char kSeparator = '\x01';

// Enough for element content, the only place its result is used; quotes are left alone, so it does
// not suit attribute values.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A file that cannot be opened reads as empty text, so NextAnswer treats a missing answers file
// like one that has run out.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The operation element of a request envelope and its children's texts.
struct ParsedRequest {
  bool ok = false;
  std::string error;
  std::string operationNamespace, operation;
  // Pairs of local name and text in document order; Answer compares them with the expected
  // parameters position by position.
  std::vector<std::pair<std::string, std::string>> children;
  std::vector<bool> nil;
};

// Walks the envelope by depth: Envelope is 1, Body 2, the operation 3 and its parameters 4. The
// handlers only collect into State; whether the whole is acceptable is decided after the parse.
ParsedRequest ParseRequestEnvelope(const std::string& body) {
  struct State {
    ParsedRequest parsed;
    int depth = 0;
    bool envelope = false, inBody = false;
    std::string text;
  } state;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
      XML_ParserCreateNS("UTF-8", kSeparator), XML_ParserFree);
  // Expat's callbacks are plain C function pointers, so the lambdas capture nothing and reach
  // `state` through this pointer.
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<State*>(data);
        std::string full = name;
        const std::size_t sep = full.find(kSeparator);
        const std::string ns = sep == std::string::npos ? "" : full.substr(0, sep);
        const std::string local = sep == std::string::npos ? full : full.substr(sep + 1);
        ++s.depth;
        if (s.depth == 1) s.envelope = ns == kSoapEnvelopeNamespace && local == "Envelope";
        // Set anew by each element at this depth, so a Header before the Body leaves it false and
        // the Body then turns it true.
        if (s.depth == 2) s.inBody = ns == kSoapEnvelopeNamespace && local == "Body";
        // Only the first element in the Body names the operation.
        if (s.depth == 3 && s.inBody && s.parsed.operation.empty()) {
          s.parsed.operationNamespace = ns;
          s.parsed.operation = local;
        }
        if (s.depth == 4) {
          // The entry is made when the parameter opens, so an empty element still counts and the
          // end handler has an entry to fill.
          s.parsed.children.push_back({local, ""});
          bool nil = false;
          for (const XML_Char** a = attributes; *a; a += 2) {
            nil = nil || (std::string(a[0]).find("nil") != std::string::npos &&
                          (std::string(a[1]) == "1" || std::string(a[1]) == "true"));
          }
          s.parsed.nil.push_back(nil);
          s.text.clear();
        }
      },
      [](void* data, const XML_Char*) {
        auto& s = *static_cast<State*>(data);
        // Tested before the decrement, while `depth` is still that of the element being closed.
        if (s.depth == 4) s.parsed.children.back().second = s.text;
        --s.depth;
      });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* t, int len) {
    auto& s = *static_cast<State*>(data);
    // Expat may deliver one text in several pieces, so they are appended. Text between the
    // elements, such as indentation, lies at another depth and is dropped.
    if (s.depth == 4) s.text.append(t, static_cast<std::size_t>(len));
  });
  // XML_TRUE marks this as the last piece of input, so an empty or cut-off body is an error and
  // not a parse waiting for more.
  if (XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), XML_TRUE) !=
      XML_STATUS_OK) {
    state.parsed.error = std::string("request is not well-formed XML: ") +
                         XML_ErrorString(XML_GetErrorCode(parser.get()));
    return state.parsed;
  }
  if (!state.envelope) {
    state.parsed.error = "root element is not a SOAP 1.1 Envelope";
  } else if (state.parsed.operation.empty()) {
    state.parsed.error = "no operation element in soap:Body";
  } else {
    state.parsed.ok = true;
  }
  return state.parsed;
}

// SOAP 1.1 over HTTP sends faults with status 500, even when the request is to blame, as the code
// soap:Client says.
Reply Fault(const std::string& text) {
  Reply reply;
  reply.status = 500;
  reply.contentType = "text/xml; charset=utf-8";
  reply.body = SoapFaultEnvelope("soap:Client", text);
  return reply;
}

// Accepts {} and {"a":"1"}; {"a":1} fails with "member a is not a string". `error` is filled on
// each false return.
bool IsFlatStringObject(const std::string& json, std::string* error) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  // Allows only an object or an array at the top, so a bare string or number already fails in the
  // parse.
  builder["strictRoot"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(json.data(), json.data() + json.size(), &value, error)) return false;
  // An array such as [1] gets past strictRoot. It has to be turned away before getMemberNames,
  // which is meant for objects.
  if (!value.isObject()) {
    *error = "document is not a JSON object";
    return false;
  }
  for (const auto& name : value.getMemberNames()) {
    if (!value[name].isString()) {
      *error = "member " + name + " is not a string";
      return false;
    }
  }
  return true;
}

}  // namespace

// A null `result` leaves the Result element out, while an empty string gives an empty element; a
// client may tell the two apart. The xsi prefix is declared here because Answer adds an xsi:nil
// element for kNil.
std::string SoapResultEnvelope(const std::string& operation, const std::string* result) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><" +
      operation + "Response xmlns=\"" + kServiceNamespace + "\">";
  if (result) xml += "<" + operation + "Result>" + XmlEscape(*result) + "</" + operation + "Result>";
  return xml + "</" + operation + "Response></soap:Body></soap:Envelope>";
}

// `code` goes in unescaped and should use the soap prefix declared in this envelope; `text` is
// escaped, as it can quote names from the request.
std::string SoapFaultEnvelope(const std::string& code, const std::string& text) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<soap:Fault><faultcode>" + code + "</faultcode><faultstring>" + XmlEscape(text) +
         "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
}

// The seed is read from m_options, as `options` has been moved from by then. This relies on
// m_options being declared before m_random in the class. A folder that cannot be created throws,
// which ends Serve with status 1.
SoapService::SoapService(SoapServiceOptions options)
    : m_options(std::move(options)), m_random(m_options.seed) {
  if (m_options.storeUploads) std::filesystem::create_directories(m_options.dataDir + "/uploads");
}

// Picks the answer by the number of the call: with the lines "0" and "!close", call 0 gets "0",
// call 1 "!close", and call 2 falls through to the rates.
std::string SoapService::NextAnswer() {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::uint64_t call = m_calls++;
  if (!m_options.answersFile.empty()) {
    // Read again for each call, so lines appended while the simulator runs still count for calls
    // to come.
    std::istringstream lines(ReadText(m_options.answersFile));
    std::string line;
    for (std::uint64_t i = 0; std::getline(lines, line); ++i) {
      // Takes off the carriage return of a Windows line ending, which would keep "!close\r" from
      // matching kClose.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (i == call) return line;
    }
  }
  if (m_options.refuseRate <= 0 && m_options.dropRate <= 0) return "0";
  // One draw decides both: with rates 0.2 and 0.1, 0.15 refuses, 0.25 closes and 0.6 accepts. The
  // generator advances once per call that gets here, so a run repeats only if its calls arrive in
  // the same order.
  const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
  if (draw < m_options.refuseRate) return kRefusal;
  if (draw < m_options.refuseRate + m_options.dropRate) return kClose;
  return "0";
}

void SoapService::Store(const std::string& operation, const std::string& companyId,
                        const std::string& deviceId, const std::string& document,
                        const std::string& answer) {
  if (!m_options.storeUploads) return;
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taken under a lock of its own, after NextAnswer released it: with uploads in parallel, file
    // numbers need not follow the order of the answer lines.
    number = ++m_stored;
  }
  Json::Value record(Json::objectValue);
  record["operation"] = operation;
  record["companyId"] = companyId;
  record["deviceId"] = deviceId;
  // The document is kept as one string, exactly as received, and not as nested JSON.
  record["document"] = document;
  record["answer"] = answer;
  Json::StreamWriterBuilder builder;
  builder["emitUTF8"] = true;
  std::ostringstream name;
  // The width applies to the number alone: 42 gives 000042-<operation>.json.
  name << std::setw(6) << std::setfill('0') << number << "-" << operation << ".json";
  const std::string folder = m_options.dataDir + "/uploads/";
  // Written aside and renamed: a simulator killed mid-write leaves no half upload among the
  // stored ones, so what is there is exactly what it had stored before it could answer.
  const std::string aside = folder + "." + name.str() + ".part";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the rename.
  std::ofstream(aside, std::ios::binary) << Json::writeString(builder, record) << "\n";
  std::error_code ignored;
  std::filesystem::rename(aside, folder + name.str(), ignored);
}

void SoapService::KeepRequest(const std::string& body) {
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    number = ++m_kept;
  }
  std::filesystem::create_directories(m_options.requestsDir);
  std::ostringstream name;
  name << m_options.requestsDir << "/" << std::setw(6) << std::setfill('0') << number << ".xml";
  std::ofstream(name.str(), std::ios::binary) << body;
}

Reply SoapService::Answer(const Request& request) {
  Reply reply;
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path != kServicePath) {
    reply.status = 404;
    reply.body = "no such service\n";
    return reply;
  }
  if (request.method != "POST") return Fault("only POST is served");
  // Kept before any parsing, so bodies that are refused below are on disk too.
  if (!m_options.requestsDir.empty()) KeepRequest(request.body);
  if (m_options.acceptAll) {
    auto action = request.headers.find("soapaction");
    std::string operation = action == request.headers.end() ? "" : action->second;
    // Cuts the name out of the quoted SOAPAction: a value ending in /addCar" becomes addCar", and
    // the next line drops the quote. With no slash, rfind's npos plus 1 wraps to 0 and the whole
    // value stays.
    operation = operation.substr(operation.rfind('/') + 1);
    if (!operation.empty() && operation.back() == '"') operation.pop_back();
    const std::string accepted = "0";
    reply.contentType = "text/xml; charset=utf-8";
    reply.body = SoapResultEnvelope(operation, &accepted);
    return reply;
  }

  const ParsedRequest parsed = ParseRequestEnvelope(request.body);
  if (!parsed.ok) return Fault(parsed.error);
  const ServiceOperation* operation = FindServiceOperation(parsed.operation);
  if (!operation || parsed.operationNamespace != kServiceNamespace) {
    return Fault("unknown operation {" + parsed.operationNamespace + "}" + parsed.operation);
  }
  auto action = request.headers.find("soapaction");
  // The quotes are part of the expected header value, so an unquoted action is refused.
  if (action == request.headers.end() || action->second != "\"" + operation->SoapAction() + "\"") {
    return Fault("SOAPAction does not name " + operation->name);
  }
  // Besides refusing the request, this keeps the index into `parameters` within range in the loop
  // below.
  if (parsed.children.size() != operation->parameters.size()) {
    return Fault("wrong number of parameters for " + operation->name);
  }
  for (std::size_t i = 0; i < parsed.children.size(); ++i) {
    if (parsed.children[i].first != operation->parameters[i]) {
      return Fault("unexpected parameter " + parsed.children[i].first);
    }
  }

  reply.contentType = "text/xml; charset=utf-8";
  // Takes no document, so it returns before parameter 2 is read; it uses up no answer line and is
  // not stored.
  if (operation->name == "getServiceInfo") {
    std::string info = m_options.serviceInfoFile.empty() ? std::string()
                                                         : ReadText(m_options.serviceInfoFile);
    if (m_options.serviceInfoFile.empty()) info = "  025-84420000（模拟服务）\r\n";
    reply.body = SoapResultEnvelope(operation->name, &info);
    return reply;
  }

  // Relies on the description giving each operation other than getServiceInfo at least three
  // parameters: company, device, document.
  const std::string& document = parsed.children[2].second;
  std::string error;
  // Checked before NextAnswer, so a malformed document uses up no line of the script.
  if (!IsFlatStringObject(document, &error)) return Fault("document: " + error);

  const std::string answer = NextAnswer();
  // Stored before the answer takes effect, so uploads that end in a fault, a close or a stall are
  // on record too, with their marker as the answer.
  Store(operation->name, parsed.children[0].second, parsed.children[1].second, document,
        answer == kLost ? "0" : answer);
  if (m_options.answerDelayMs > 0) {
    // No lock is held here, so other connections go on meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.answerDelayMs));
  }
  if (answer == kFault) return Fault("refused by script");
  if (answer == kClose) {
    reply.mode = Reply::Mode::kCloseWithoutAnswer;
  } else if (answer == kStall || answer == kLost) {
    reply.mode = Reply::Mode::kStall;
  } else if (answer == kMissing) {
    // Status 200 and a well-formed response, only without its Result element.
    reply.body = SoapResultEnvelope(operation->name, nullptr);
  } else if (answer == kNil) {
    reply.body = SoapResultEnvelope(operation->name, nullptr);
    const std::string element = "<" + operation->name + "Result xsi:nil=\"true\"/>";
    // Placed just before the closing tag of the response, which SoapResultEnvelope writes even
    // without a result.
    reply.body.insert(reply.body.find("</" + operation->name + "Response>"), element);
  } else {
    // Anything that is not a marker goes out as the result text, including "-1" and an empty line
    // of the script.
    reply.body = SoapResultEnvelope(operation->name, &answer);
  }
  return reply;
}

}  // namespace tavrel::sim
