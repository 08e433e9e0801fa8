// The simulated checkpoint web service: answers the six operations as a SOAP 1.1
// document/literal service would, keeps every upload it receives, and answers uploads from a
// script of answers.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>

#include "http_server.h"

namespace tavrel::sim {

struct SoapServiceOptions {
  std::string dataDir;      // uploads/ is written here
  std::string answersFile;  // one answer per upload call; "0" once it runs out
  std::string serviceInfoFile;
  bool storeUploads = true;
  bool acceptAll = false;     // answer "0" to every upload without looking inside (benchmarks)
  std::string requestsDir;    // when set, every request body is kept there as NNNNNN.xml
  // Once the answers file has run out, each upload is refused (kRefusal) or closed without an
  // answer (kClose) with these chances. The draws follow `seed` and the order of the calls, so a
  // run can be repeated fault for fault.
  double refuseRate = 0;
  double dropRate = 0;
  std::uint32_t seed = 1;
  // How long an upload's answer takes once the upload is stored: a distant link, on which a
  // stop often finds a record on its way.
  std::uint32_t answerDelayMs = 0;
};

class SoapService {
 public:
  explicit SoapService(SoapServiceOptions options);
  Reply Answer(const Request& request);

  // Answers that are not a result text but a behaviour.
  static constexpr const char* kFault = "!fault";      // SOAP fault, status 500
  static constexpr const char* kClose = "!close";      // close without answering
  static constexpr const char* kStall = "!stall";      // never answer
  static constexpr const char* kNil = "!nil";          // result with xsi:nil="true"
  static constexpr const char* kMissing = "!missing";  // no result element
  // Stored as accepted ("0"), then never answered: a service that took the record and died
  // before its answer went out.
  static constexpr const char* kLost = "!lost";
  // The result text of a refusal drawn by refuseRate.
  static constexpr const char* kRefusal = "-1";

 private:
  std::string NextAnswer();
  void KeepRequest(const std::string& body);
  void Store(const std::string& operation, const std::string& companyId,
             const std::string& deviceId, const std::string& document,
             const std::string& answer);

  SoapServiceOptions m_options;
  std::mutex m_mutex;
  std::uint64_t m_calls = 0;
  std::uint64_t m_stored = 0;
  std::uint64_t m_kept = 0;
  std::mt19937 m_random;
};

// The envelope of a successful answer, with an XML declaration.
std::string SoapResultEnvelope(const std::string& operation, const std::string* result);
std::string SoapFaultEnvelope(const std::string& code, const std::string& text);

}  // namespace tavrel::sim
