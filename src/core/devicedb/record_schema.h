// Where each field of a record comes from: a column by position (with its treatment), the
// checkpoint identifier of the device's config.xml, or a photo file. One table per record
// type drives loading, the JSON document and the upload of that type.
#pragma once

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <vector>

#include "devicedb/record_kind.h"
#include "devicedb/records.h"

namespace tavrel {

enum class FieldSource { kColumn, kCheckpoint, kPhoto };

enum class FieldTreatment {
  kAsRead,
  kCodePart,         // text before the first space
  kWithoutDateChars  // every 年, 月 and 日 removed
};

template <class Record>
struct FieldSpec {
  const char* name;  // JSON member name
  std::string Record::*member;
  FieldSource source;
  int index;  // column number; photo number 1–4, or 0 for a record's only photo
  FieldTreatment treatment = FieldTreatment::kAsRead;
};

template <class Record>
struct RecordSchema;

#define TAVREL_COL(R, f, n) FieldSpec<R>{#f, &R::f, FieldSource::kColumn, n}
#define TAVREL_CODE(R, f, n) \
  FieldSpec<R>{#f, &R::f, FieldSource::kColumn, n, FieldTreatment::kCodePart}
#define TAVREL_CHECKPOINT(R, f) FieldSpec<R>{#f, &R::f, FieldSource::kCheckpoint, 0}
#define TAVREL_PHOTO(R, f, n) FieldSpec<R>{#f, &R::f, FieldSource::kPhoto, n}

template <>
struct RecordSchema<CarRecord> {
  static constexpr RecordKind kKind = RecordKind::Car;
  // The field sent as the call's company identifier: the checkpoint identifier.
  static constexpr std::string CarRecord::*kCompanyIdField = &CarRecord::companyId;
  static constexpr std::string CarRecord::*kPhotoIdField = &CarRecord::carId;
  static const std::vector<FieldSpec<CarRecord>>& Fields() {
    using R = CarRecord;
    static const std::vector<FieldSpec<R>> fields = {
        TAVREL_COL(R, carId, 0),         TAVREL_CHECKPOINT(R, companyId),
        TAVREL_COL(R, deviceNum, 18),    TAVREL_COL(R, terminalType, 17),
        TAVREL_CODE(R, plateType, 1),    TAVREL_CODE(R, carType, 2),
        TAVREL_COL(R, brand, 3),         TAVREL_CODE(R, color, 4),
        TAVREL_COL(R, carNumber, 5),     TAVREL_COL(R, engineId, 6),
        TAVREL_COL(R, vin, 7),           TAVREL_CODE(R, useNature, 8),
        TAVREL_COL(R, owner, 9),         TAVREL_COL(R, carProperty, 10),
        TAVREL_COL(R, checkPointId, 11), TAVREL_COL(R, policeName, 12),
        TAVREL_COL(R, policeId, 13),     TAVREL_COL(R, addTime, 14),
        TAVREL_COL(R, operateId, 15),    TAVREL_COL(R, operateTime, 16),
        TAVREL_PHOTO(R, photo1, 1),      TAVREL_PHOTO(R, photo2, 2),
        TAVREL_PHOTO(R, photo3, 3),      TAVREL_PHOTO(R, photo4, 4),
    };
    return fields;
  }
};

template <>
struct RecordSchema<ArticleRecord> {
  static constexpr RecordKind kKind = RecordKind::Article;
  // The field sent as the call's company identifier: the checkpoint identifier.
  static constexpr std::string ArticleRecord::*kCompanyIdField = &ArticleRecord::companyId;
  static constexpr std::string ArticleRecord::*kPhotoIdField = &ArticleRecord::articleId;
  static const std::vector<FieldSpec<ArticleRecord>>& Fields() {
    using R = ArticleRecord;
    static const std::vector<FieldSpec<R>> fields = {
        TAVREL_CHECKPOINT(R, companyId), TAVREL_COL(R, deviceNum, 14),
        TAVREL_COL(R, terminalType, 13), TAVREL_COL(R, articleId, 0),
        TAVREL_COL(R, carId, 1),         TAVREL_CODE(R, articleType, 2),
        TAVREL_CODE(R, drugType, 3),     TAVREL_COL(R, memo, 4),
        TAVREL_COL(R, number, 5),        TAVREL_CODE(R, unit, 6),
        TAVREL_COL(R, checkPointId, 7),  TAVREL_COL(R, policeName, 8),
        TAVREL_COL(R, policeId, 9),      TAVREL_COL(R, addTime, 10),
        TAVREL_COL(R, operateId, 11),    TAVREL_COL(R, operateTime, 12),
        TAVREL_PHOTO(R, photo1, 1),      TAVREL_PHOTO(R, photo2, 2),
        TAVREL_PHOTO(R, photo3, 3),      TAVREL_PHOTO(R, photo4, 4),
    };
    return fields;
  }
};

template <>
struct RecordSchema<PersonRecord> {
  static constexpr RecordKind kKind = RecordKind::Person;
  // The field sent as the call's company identifier: the checkpoint identifier.
  static constexpr std::string PersonRecord::*kCompanyIdField = &PersonRecord::companyId;
  static constexpr std::string PersonRecord::*kPhotoIdField = &PersonRecord::personId;
  static const std::vector<FieldSpec<PersonRecord>>& Fields() {
    using R = PersonRecord;
    static const std::vector<FieldSpec<R>> fields = {
        TAVREL_CHECKPOINT(R, companyId), TAVREL_COL(R, deviceNum, 22),
        TAVREL_COL(R, terminalType, 21), TAVREL_COL(R, personId, 0),
        TAVREL_COL(R, carId, 1),         TAVREL_CODE(R, personType, 2),
        TAVREL_COL(R, name, 3),          TAVREL_COL(R, bName, 4),
        TAVREL_CODE(R, sex, 5),          TAVREL_COL(R, birthday, 6),
        TAVREL_CODE(R, nation, 7),       TAVREL_COL(R, cardId, 8),
        TAVREL_COL(R, homeRegion, 9),    TAVREL_COL(R, homeAddress, 10),
        TAVREL_COL(R, nowAddress, 11),   TAVREL_COL(R, tel, 12),
        TAVREL_COL(R, workPlace, 13),    TAVREL_COL(R, bodyMemo, 14),
        TAVREL_COL(R, checkPointId, 15), TAVREL_COL(R, policeName, 16),
        TAVREL_COL(R, policeId, 17),     TAVREL_COL(R, addTime, 18),
        TAVREL_COL(R, operateId, 19),    TAVREL_COL(R, operateTime, 20),
        TAVREL_PHOTO(R, photo, 0),
    };
    return fields;
  }
};

template <>
struct RecordSchema<CheckCarRecord> {
  static constexpr RecordKind kKind = RecordKind::CheckCar;
  // The field sent as the call's company identifier: the checkpoint identifier.
  static constexpr std::string CheckCarRecord::*kCompanyIdField = &CheckCarRecord::checkPointId;
  static constexpr std::string CheckCarRecord::*kPhotoIdField = nullptr;
  static const std::vector<FieldSpec<CheckCarRecord>>& Fields() {
    using R = CheckCarRecord;
    static const std::vector<FieldSpec<R>> fields = {
        TAVREL_COL(R, id, 0),          TAVREL_COL(R, hostName, 1),
        TAVREL_CODE(R, carKind, 2),    TAVREL_COL(R, brand, 3),
        TAVREL_CODE(R, color, 4),      TAVREL_COL(R, carCode, 5),
        TAVREL_COL(R, engineCode, 6),  TAVREL_COL(R, frameCode, 7),
        TAVREL_COL(R, userName, 8),    TAVREL_COL(R, checkTime, 9),
        TAVREL_COL(R, terminalType, 10), TAVREL_CHECKPOINT(R, checkPointId),
        TAVREL_COL(R, isAlarm, 11),    TAVREL_COL(R, isReader, 12),
    };
    return fields;
  }
};

template <>
struct RecordSchema<CheckPersonRecord> {
  static constexpr RecordKind kKind = RecordKind::CheckPerson;
  // The field sent as the call's company identifier: the checkpoint identifier.
  static constexpr std::string CheckPersonRecord::*kCompanyIdField = &CheckPersonRecord::checkPointId;
  static constexpr std::string CheckPersonRecord::*kPhotoIdField = nullptr;
  static const std::vector<FieldSpec<CheckPersonRecord>>& Fields() {
    using R = CheckPersonRecord;
    static const std::vector<FieldSpec<R>> fields = {
        TAVREL_COL(R, id, 0),
        TAVREL_COL(R, cardId, 1),
        TAVREL_COL(R, name, 2),
        TAVREL_CODE(R, sex, 3),
        FieldSpec<R>{"birthday", &R::birthday, FieldSource::kColumn, 4,
                     FieldTreatment::kWithoutDateChars},
        TAVREL_CODE(R, nation, 5),
        TAVREL_COL(R, address, 6),
        TAVREL_COL(R, userName, 7),
        TAVREL_COL(R, checkTime, 8),
        TAVREL_COL(R, terminalType, 9),
        TAVREL_CHECKPOINT(R, checkPointId),
        TAVREL_COL(R, isAlarm, 10),
        TAVREL_COL(R, isReader, 11),
    };
    return fields;
  }
};

// The record's fields in ascending byte order of their names: the member order of its JSON
// document.
template <class Record>
const std::vector<const FieldSpec<Record>*>& FieldsInDocumentOrder() {
  static const auto* sorted = [] {
    auto* fields = new std::vector<const FieldSpec<Record>*>;
    for (const auto& field : RecordSchema<Record>::Fields()) fields->push_back(&field);
    std::sort(fields->begin(), fields->end(), [](const auto* a, const auto* b) {
      return std::string_view(a->name) < std::string_view(b->name);
    });
    return fields;
  }();
  return *sorted;
}

// Calls `visit` with std::type_identity<Record> of the kind's record type: the one place that
// maps a kind to its type.
template <class Visitor>
decltype(auto) WithRecordType(RecordKind kind, Visitor&& visit) {
  switch (kind) {
    case RecordKind::Person: return visit(std::type_identity<PersonRecord>{});
    case RecordKind::Article: return visit(std::type_identity<ArticleRecord>{});
    case RecordKind::CheckPerson: return visit(std::type_identity<CheckPersonRecord>{});
    case RecordKind::CheckCar: return visit(std::type_identity<CheckCarRecord>{});
    case RecordKind::Car: break;
  }
  return visit(std::type_identity<CarRecord>{});
}

#undef TAVREL_COL
#undef TAVREL_CODE
#undef TAVREL_CHECKPOINT
#undef TAVREL_PHOTO

}  // namespace tavrel
