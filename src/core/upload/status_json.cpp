/*
 * Turns a failure and its chain of causes into one line of JSON and back. Writer and reader both
 * recurse along the chain and must agree on the member names and on the value that means "not
 * set": the writer drops such a member and the reader puts the same default back. Reading is all
 * or nothing, so one unreadable cause voids the whole status; a separate walk then finds a name to
 * show for it.
 */
#include "upload/status_json.h"

#include <json/json.h>

#include <memory>

#include "util/text.h"

namespace tavrel {

namespace {

// Deeper causes than any failure makes are not ours.
constexpr int kDeepestCause = 8;

Json::Value ToValue(const Status& status, std::size_t longestValue) {
  Json::Value value(Json::objectValue);
  value["code"] = StatusCodeName(status.code());
  const auto text = [&](const char* name, const std::string& member) {
    if (!member.empty()) value[name] = CutToChars(member, longestValue);
  };
  // A member equal to `none` is left out. For the kind that is -1, since 0 is a real kind.
  const auto number = [&](const char* name, std::int64_t member, std::int64_t none) {
    if (member != none) value[name] = Json::Int64(member);
  };
  text("path", status.path());
  number("sqlite", status.sqlite(), 0);
  number("http", status.http(), 0);
  text("answer", status.answer());
  number("errno", status.sysErrno(), 0);
  number("number", status.number(), 0);
  number("limit", status.limit(), 0);
  text("host", status.host());
  text("record", status.record());
  number("kind", status.kind(), -1);
  if (const Status* cause = status.cause()) value["cause"] = ToValue(*cause, longestValue);
  return value;
}

std::optional<Status> FromValue(const Json::Value& value, int depth) {
  // The object check comes first because JsonCpp's operator[] throws on an array or a plain value.
  // Depth starts at 0, so a status with eight nested causes is still read and one with nine is
  // not.
  if (depth > kDeepestCause || !value.isObject() || !value["code"].isString()) return std::nullopt;
  const std::optional<StatusCode> code = StatusCodeNamed(value["code"].asString());
  if (!code || *code == StatusCode::kOk) return std::nullopt;  // a failure, or not one of ours
  const auto text = [&value](const char* name) {
    return value[name].isString() ? value[name].asString() : std::string();
  };
  const auto number = [&value](const char* name, std::int64_t none) {
    return value[name].isInt64() ? value[name].asInt64() : none;
  };
  const auto small = [&number](const char* name, int none) {
    const std::int64_t n = number(name, none);
    // Checked before narrowing to int: 404 passes, while 2000000 reads as not set instead of being
    // cut down to some other number.
    return n >= -1 && n <= 1'000'000 ? static_cast<int>(n) : none;
  };
  Status status = Status(*code)
                      .WithPath(text("path"))
                      .WithSqlite(small("sqlite", 0))
                      .WithHttp(small("http", 0))
                      .WithAnswer(text("answer"))
                      .WithErrno(small("errno", 0))
                      .WithNumber(number("number", 0))
                      .WithLimit(number("limit", 0))
                      .WithHost(text("host"))
                      .WithRecord(text("record"))
                      .WithKind(small("kind", -1));
  if (value.isMember("cause")) {
    std::optional<Status> cause = FromValue(value["cause"], depth + 1);
    if (!cause) return std::nullopt;
    return std::move(status).Because(std::move(*cause));
  }
  return status;
}

}  // namespace

std::string StatusToJson(const Status& status, std::size_t longestValue) {
  if (status.ok()) return {};
  Json::StreamWriterBuilder writer;
  // Without indentation the document stays on one line; line breaks inside values are escaped by
  // the writer.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, ToValue(status, longestValue));
}

std::optional<Status> StatusFromJson(std::string_view text) {
  Json::CharReaderBuilder builder;
  // Nesting beyond this limit makes the reader throw rather than return false, hence the catch
  // below.
  builder["stackLimit"] = 64;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) return std::nullopt;
  } catch (const Json::Exception&) {
    return std::nullopt;
  }
  return FromValue(value, 0);
}

std::string UnknownStatusName(std::string_view text) {
  constexpr std::size_t kLongestName = 200;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) {
      return CutToChars(text, kLongestName);
    }
  } catch (const Json::Exception&) {
    return CutToChars(text, kLongestName);
  }
  std::string outermost;
  // `v` points to const, so a missing cause reads as a null value, which ends the walk. If
  // "call-incomplete" is known and its cause "new-code" is not, the result is "new-code".
  for (const Json::Value* v = &value; v->isObject() && (*v)["code"].isString(); v = &(*v)["cause"]) {
    const std::string name = (*v)["code"].asString();
    if (!StatusCodeNamed(name)) return CutToChars(name, kLongestName);
    if (outermost.empty()) outermost = name;
  }
  // Reached when the walk met no unknown name, for example when the chain is only too deep to be
  // read.
  return CutToChars(outermost.empty() ? text : std::string_view(outermost), kLongestName);
}

}  // namespace tavrel
