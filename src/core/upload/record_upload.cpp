#include "upload/record_upload.h"

#include "devicedb/record_loaders.h"
#include "devicedb/record_schema.h"
#include "service/service_calls.h"
#include "upload/payload_json.h"

namespace tavrel {

namespace {

// What differs between the kinds: loader, document, service operation and the field that
// holds the checkpoint identifier sent as the company identifier.
template <class Record>
struct UploadTraits;

template <>
struct UploadTraits<CarRecord> {
  static constexpr auto Load = LoadCarRecord;
  static constexpr auto Build = BuildCarJson;
  static const ServiceOperation& Operation() { return UploadCarOperation(); }
  static constexpr std::string CarRecord::*kCompanyId = &CarRecord::companyId;
};
template <>
struct UploadTraits<PersonRecord> {
  static constexpr auto Load = LoadPersonRecord;
  static constexpr auto Build = BuildPersonJson;
  static const ServiceOperation& Operation() { return UploadPersonOperation(); }
  static constexpr std::string PersonRecord::*kCompanyId = &PersonRecord::companyId;
};
template <>
struct UploadTraits<ArticleRecord> {
  static constexpr auto Load = LoadArticleRecord;
  static constexpr auto Build = BuildArticleJson;
  static const ServiceOperation& Operation() { return UploadArticleOperation(); }
  static constexpr std::string ArticleRecord::*kCompanyId = &ArticleRecord::companyId;
};
template <>
struct UploadTraits<CheckPersonRecord> {
  static constexpr auto Load = LoadCheckPersonRecord;
  static constexpr auto Build = BuildCheckPersonJson;
  static const ServiceOperation& Operation() { return UploadCheckPersonOperation(); }
  static constexpr std::string CheckPersonRecord::*kCompanyId = &CheckPersonRecord::checkPointId;
};
template <>
struct UploadTraits<CheckCarRecord> {
  static constexpr auto Load = LoadCheckCarRecord;
  static constexpr auto Build = BuildCheckCarJson;
  static const ServiceOperation& Operation() { return UploadCheckCarOperation(); }
  static constexpr std::string CheckCarRecord::*kCompanyId = &CheckCarRecord::checkPointId;
};

template <class Record>
std::string Upload(const std::string& server, const std::string& deviceRoot,
                   const std::string& dbPath, const std::string& id) {
  using Traits = UploadTraits<Record>;
  Record record = Traits::Load(deviceRoot, dbPath, id);
  const std::string companyId = record.*Traits::kCompanyId;
  const std::string json = Traits::Build(std::move(record));
  const std::string deviceId = ReadDeviceImei(deviceRoot);
  const std::string result =
      CallUploadOperation(Traits::Operation(), server, companyId, deviceId, json);
  if (result == "0") {
    constexpr RecordKind kind = RecordSchema<Record>::kKind;
    if (IsCheckKind(kind)) {
      DeleteCheckRecord(kind, dbPath, id);
    } else {
      MarkUploaded(kind, dbPath, id);
    }
  }
  return result;
}

}  // namespace

std::string UploadCarRecord(const std::string& server, const std::string& deviceRoot,
                            const std::string& dbPath, const std::string& id) {
  return Upload<CarRecord>(server, deviceRoot, dbPath, id);
}
std::string UploadPersonRecord(const std::string& server, const std::string& deviceRoot,
                               const std::string& dbPath, const std::string& id) {
  return Upload<PersonRecord>(server, deviceRoot, dbPath, id);
}
std::string UploadArticleRecord(const std::string& server, const std::string& deviceRoot,
                                const std::string& dbPath, const std::string& id) {
  return Upload<ArticleRecord>(server, deviceRoot, dbPath, id);
}
std::string UploadCheckPersonRecord(const std::string& server, const std::string& deviceRoot,
                                    const std::string& dbPath, const std::string& id) {
  return Upload<CheckPersonRecord>(server, deviceRoot, dbPath, id);
}
std::string UploadCheckCarRecord(const std::string& server, const std::string& deviceRoot,
                                 const std::string& dbPath, const std::string& id) {
  return Upload<CheckCarRecord>(server, deviceRoot, dbPath, id);
}

std::string UploadRecord(RecordKind kind, const std::string& server, const std::string& deviceRoot,
                         const std::string& dbPath, const std::string& id) {
  switch (kind) {
    case RecordKind::Car: return UploadCarRecord(server, deviceRoot, dbPath, id);
    case RecordKind::Person: return UploadPersonRecord(server, deviceRoot, dbPath, id);
    case RecordKind::Article: return UploadArticleRecord(server, deviceRoot, dbPath, id);
    case RecordKind::CheckPerson: return UploadCheckPersonRecord(server, deviceRoot, dbPath, id);
    case RecordKind::CheckCar: return UploadCheckCarRecord(server, deviceRoot, dbPath, id);
  }
  return "-9";
}

}  // namespace tavrel
