// tavrel-sim: local stand-ins for the checkpoint web service and the blacklist download
// server, and a generator of sample devices.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download_service.h"
#include "list_image.h"
#include "sample_device.h"
#include "soap_service.h"

namespace {

// Text only: the options themselves are parsed in Serve, MakeDevice and MakeList, so an option
// added there needs its line here too.
constexpr const char* kUsage =
    "usage:\n"
    "  tavrel-sim serve [--data DIR] [--address ADDR] [--soap-port N] [--download-port N]\n"
    "                   [--answers FILE] [--service-info FILE] [--no-store] [--accept-all]\n"
    "                   [--keep-requests DIR] [--refuse-rate P] [--drop-rate P] [--seed N]\n"
    "                   [--answer-delay-ms N]\n"
    "                   [--day YYYYMMDD] [--missing NAME]... [--cut NAME:BYTES]... [--stall NAME]...\n"
    "                   [--slow NAME:BYTES_PER_SECOND]...\n"
    "  tavrel-sim make-device DIR [--cars N] [--persons N] [--articles N] [--check-persons N]\n"
    "                   [--check-cars N] [--photo-bytes N] [--checkpoint ID] [--imei TEXT]\n"
    "  tavrel-sim make-list FILE --bytes N [--seed N]\n"
    "  tavrel-sim -h | --help | --version   (anywhere on the line)\n"
    "\n"
    "serve: the web service answers POST /DEZServiceEx.asmx; each upload is kept as\n"
    "  DIR/uploads/NNNNNN-<operation>.json and answered with the next line of the answers file\n"
    "  (\"0\" once it runs out; !fault, !close, !stall, !nil and !missing act instead of\n"
    "  answering; !lost is stored as \"0\" and never answered).\n"
    "  The download server answers GET /<prefix><day>/黑名单/<Name>.txt with DIR/blacklists/<Name>.txt\n"
    "  (generated when missing), any day unless --day is given; --slow paces that list's body.\n"
    "  --accept-all answers \"0\" to every upload unread (for benchmarks); --keep-requests keeps\n"
    "  every request body as DIR/NNNNNN.xml.\n"
    "  --refuse-rate and --drop-rate (chances from 0 to 1) refuse the uploads after the answers\n"
    "  file with \"-1\", or close them without an answer, at random; --seed repeats the draws.\n"
    "  --answer-delay-ms holds each upload's answer that long after storing it.\n"
    "make-device: writes a sample handheld device (databases, photos, config.xml) into DIR.\n"
    "make-list: writes a stand-in blacklist, a SQLite database of at least N bytes, to FILE.\n";

// Written by the signal handlers and polled by Serve; volatile sig_atomic_t is a type a handler
// may portably write.
volatile std::sig_atomic_t g_stop = 0;

// Returns 2, the exit status for a bad command line, so that callers can write `return
// UsageError(...)`; failures while running return 1.
int UsageError(const std::string& problem) {
  std::cerr << "tavrel-sim: " << problem << "; tavrel-sim --help shows the usage\n";
  return 2;
}

// The options that take a value, per command.
const std::set<std::string> kServeOptions = {
    "--data", "--address", "--soap-port", "--download-port", "--answers", "--service-info",
    "--keep-requests", "--refuse-rate", "--drop-rate", "--seed", "--answer-delay-ms", "--day",
    "--missing", "--cut", "--stall", "--slow"};
// Used only to word errors in OptionProblem. An option that takes a value but is left out here
// would be reported as unknown when its value is bad.
const std::set<std::string> kMakeDeviceOptions = {
    "--cars", "--persons", "--articles", "--check-persons", "--check-cars", "--photo-bytes",
    "--checkpoint", "--imei"};

// Why `word` was not taken: a stray word, an option this command does not know, or its value.
std::string OptionProblem(const std::string& word, const std::set<std::string>& known) {
  // For make-device, "cars" gives "unexpected argument cars", "--cars" with value "x" gives
  // "missing or bad value for --cars", and "--car" gives "unknown option --car".
  if (!word.starts_with('-')) return "unexpected argument " + word;
  return (known.contains(word) ? "missing or bad value for " : "unknown option ") + word;
}

// Takes a whole decimal number of zero or more. `*value` is overwritten even when the result is
// false, so callers must not go on with it then.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoll(text.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use: "12x" leaves `end` at "x" and is refused,
  // as is "-1" by its sign. A number too large comes back as the largest long long, so upper
  // limits are up to the caller.
  return *end == '\0' && *value >= 0;
}

bool ParseRate(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // Both ends are allowed, so "0", "0.25" and "1" pass. "nan" parses but fails the comparisons,
  // and "inf" fails the upper one.
  return *end == '\0' && *value >= 0 && *value <= 1;
}

// Parses the options, starts both services and their servers, then waits for SIGINT or SIGTERM. A
// bad option returns 2 before anything is started.
int Serve(const std::vector<std::string>& args) {
  std::string dataDir = "sim-data", address = "127.0.0.1";
  long long soapPort = 8001, downloadPort = 8007;
  tavrel::sim::SoapServiceOptions soap;
  tavrel::sim::DownloadServiceOptions download;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A reference to the option's own word, so it still names the option after `value` has moved
    // `i` on to the next word.
    const std::string& a = args[i];
    // Takes the next word as the option's value, whatever it looks like, and steps past it; false
    // when the line ends here.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    // The conditions do the work: reading and checking the value happens in the chain of &&, and
    // an empty body means the value is already in place. When a check fails, no later name matches
    // and the final else reports it.
    if (a == "--data" && value(&dataDir)) {
    } else if (a == "--address" && value(&address)) {
    } else if (a == "--soap-port" && value(&v) && ParseNumber(v, &soapPort) && soapPort < 65536) {
    } else if (a == "--download-port" && value(&v) && ParseNumber(v, &downloadPort) &&
               downloadPort < 65536) {
    } else if (a == "--answers" && value(&soap.answersFile)) {
    } else if (a == "--service-info" && value(&soap.serviceInfoFile)) {
    } else if (a == "--no-store") {
      soap.storeUploads = false;
    } else if (a == "--accept-all") {
      soap.acceptAll = true;
      // Uploads are answered unread in this mode, so there is no document to store. This also
      // spares the SoapService constructor creating the uploads folder.
      soap.storeUploads = false;
    } else if (a == "--keep-requests" && value(&soap.requestsDir)) {
    } else if (a == "--refuse-rate" && value(&v) && ParseRate(v, &soap.refuseRate)) {
    } else if (a == "--drop-rate" && value(&v) && ParseRate(v, &soap.dropRate)) {
    } else if (a == "--answer-delay-ms" && value(&v) && ParseNumber(v, &n) && n <= 600000) {
      // The limit of 600000 in the condition keeps the cast from losing anything.
      soap.answerDelayMs = static_cast<std::uint32_t>(n);
    } else if (a == "--seed" && value(&v) && ParseNumber(v, &n) && n <= 0xFFFFFFFFLL) {
      soap.seed = static_cast<std::uint32_t>(n);
    } else if (a == "--day" && value(&download.day)) {
    } else if (a == "--missing" && value(&v)) {
      download.missing.insert(v);
    } else if (a == "--stall" && value(&v)) {
      download.stalled.insert(v);
    } else if (a == "--cut" && value(&v) && v.find(':') != std::string::npos &&
               ParseNumber(v.substr(v.find(':') + 1), &n)) {
      // Split at the first colon: "News:4096" cuts the list News after 4096 bytes. 0 is allowed
      // here; repeating a name replaces its earlier value.
      download.cutAfter[v.substr(0, v.find(':'))] = static_cast<std::uint64_t>(n);
    } else if (a == "--slow" && value(&v) && v.find(':') != std::string::npos &&
               ParseNumber(v.substr(v.find(':') + 1), &n) && n > 0) {
      // Unlike --cut, this refuses 0, because a Reply with bytesPerSecond 0 is sent at full speed.
      download.slow[v.substr(0, v.find(':'))] = static_cast<std::uint64_t>(n);
    } else {
      return UsageError(OptionProblem(a, kServeOptions));
    }
  }
  // NextAnswer gives each rate its own share of a single draw from 0 to 1, so 0.7 and 0.4 together
  // would not fit.
  if (soap.refuseRate + soap.dropRate > 1) {
    return UsageError("--refuse-rate and --drop-rate add up to more than 1");
  }
  // With --accept-all, Answer returns before NextAnswer is reached, so the rates could have no
  // effect.
  if (soap.acceptAll && (soap.refuseRate > 0 || soap.dropRate > 0)) {
    return UsageError("--accept-all takes no --refuse-rate or --drop-rate");
  }
  soap.dataDir = dataDir;
  download.dataDir = dataDir;
  try {
    // The handlers below hold references to both services, so the services are declared before the
    // servers: locals are destroyed in reverse order, and the servers go first.
    tavrel::sim::SoapService soapService(soap);
    tavrel::sim::DownloadService downloadService(download);
    tavrel::sim::HttpServer soapServer(
        address, static_cast<std::uint16_t>(soapPort),
        [&](const tavrel::sim::Request& r) { return soapService.Answer(r); });
    tavrel::sim::HttpServer downloadServer(
        address, static_cast<std::uint16_t>(downloadPort),
        [&](const tavrel::sim::Request& r) { return downloadService.Answer(r); });
    // Asks the servers for their ports instead of printing the options, since port 0 means one was
    // picked. std::endl flushes, so a program reading this line through a pipe sees it at once and
    // can tell that both servers are listening.
    std::cout << "tavrel-sim: web service on http://" << address << ":" << soapServer.port()
              << "/DEZServiceEx.asmx, downloads on http://" << address << ":"
              << downloadServer.port() << "/, data in " << dataDir << std::endl;
    // The handlers only set the flag, and the loop below notices it at its next check, about 100
    // ms later at most. Leaving the try block then destroys the servers and services in order.
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } catch (const std::exception& e) {
    std::cerr << "tavrel-sim: " << e.what() << "\n";
    // Reached, for example, when a server cannot listen on its port or the uploads folder cannot
    // be created.
    return 1;
  }
  return 0;
}

// Expects the folder as the first word and after it only pairs of option and value, which is why
// the loop takes two words per pass.
int MakeDevice(const std::vector<std::string>& args) {
  if (args.empty() || args[0].starts_with('-')) {
    return UsageError("make-device takes the folder first");
  }
  tavrel::sample::SampleOptions options;
  // Maps each count option to the field it fills. The pointers lead into `options`, so the map
  // must not outlive it.
  const std::map<std::string, int*> counts = {{"--cars", &options.cars},
                                              {"--persons", &options.persons},
                                              {"--articles", &options.articles},
                                              {"--check-persons", &options.checkPersons},
                                              {"--check-cars", &options.checkCars}};
  for (std::size_t i = 1; i < args.size(); ++i) {
    // A last word without a partner is either an option lacking its value or a stray word;
    // OptionProblem tells which.
    if (i + 1 >= args.size()) return UsageError(OptionProblem(args[i], kMakeDeviceOptions));
    const std::string& name = args[i];
    const std::string& v = args[++i];
    long long n = 0;
    // A known name with a bad number falls through the whole chain to the else, where it is
    // reported as a bad value.
    if (auto it = counts.find(name); it != counts.end() && ParseNumber(v, &n)) {
      *it->second = static_cast<int>(n);
    } else if (name == "--photo-bytes" && ParseNumber(v, &n)) {
      options.photoBytes = static_cast<std::size_t>(n);
    } else if (name == "--checkpoint") {
      options.checkpointId = v;
    } else if (name == "--imei") {
      options.imei = v;
    } else {
      return UsageError(OptionProblem(name, kMakeDeviceOptions));
    }
  }
  std::string root = std::filesystem::absolute(args[0]).string();
  // From /work, "out" becomes "/work/out/"; a folder given with its slash is not given a second
  // one.
  if (root.back() != '/') root.push_back('/');
  try {
    tavrel::sample::MakeSampleDevice(root, options);
  } catch (const std::exception& e) {
    std::cerr << "tavrel-sim: " << e.what() << "\n";
    return 1;
  }
  std::cout << root << "\n";
  return 0;
}

// Same shape as MakeDevice: the target first, then pairs of option and value.
int MakeList(const std::vector<std::string>& args) {
  if (args.empty() || args[0].starts_with('-')) return UsageError("make-list takes the file first");
  // -1 marks --bytes as not given. ParseNumber accepts nothing below zero, so no value on the
  // command line can be mistaken for it, and --bytes 0 still counts as given.
  long long bytes = -1, seed = 1;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) return UsageError(OptionProblem(name, {"--bytes", "--seed"}));
    const std::string& v = args[++i];
    long long n = 0;
    if (name == "--bytes" && ParseNumber(v, &n)) {
      bytes = n;
    } else if (name == "--seed" && ParseNumber(v, &n) && n <= 0xFFFFFFFFLL) {
      seed = n;
    } else {
      return UsageError(OptionProblem(name, {"--bytes", "--seed"}));
    }
  }
  if (bytes < 0) return UsageError("make-list needs --bytes");
  const std::string image =
      tavrel::sim::MakeListImage(static_cast<std::size_t>(bytes), static_cast<unsigned>(seed));
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  // The explicit flush brings out errors that surface only when buffered bytes reach the file,
  // such as a full disk, while the exit status can still report them.
  if (image.empty() || !out.write(image.data(), static_cast<std::streamsize>(image.size())) ||
      !out.flush()) {
    std::cerr << "tavrel-sim: cannot write " << args[0] << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name, so args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  // -h, --help and --version count wherever they stand; the first of them wins.
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      // TAVREL_VERSION has to be a string literal, since it is joined to its neighbours at compile
      // time.
      std::cout << "tavrel-sim " TAVREL_VERSION "\n";
      return 0;
    }
  }
  // The same text as --help, but on stderr and with status 2, so a script that passes no command
  // sees a failure.
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = args.front();
  // Each command receives only its own words, so the folder or file of make-device and make-list
  // is args[0] there.
  args.erase(args.begin());
  if (command == "serve") return Serve(args);
  if (command == "make-device") return MakeDevice(args);
  if (command == "make-list") return MakeList(args);
  // Unlike --help, the bare word counts only as the command: "serve help" ends in "unexpected
  // argument help".
  if (command == "help") {
    std::cout << kUsage;
    return 0;
  }
  return UsageError((command.starts_with('-') ? "unknown option " : "unknown command ") + command);
}
