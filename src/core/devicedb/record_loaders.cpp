#include "devicedb/record_loaders.h"

#include "config/device_paths.h"
#include "config/settings.h"
#include "config/xml_reader.h"
#include "devicedb/photo_text.h"
#include "devicedb/record_schema.h"
#include "devicedb/sqlite_db.h"
#include "util/text.h"

namespace tavrel {

namespace {

std::string Treat(std::string text, FieldTreatment treatment) {
  switch (treatment) {
    case FieldTreatment::kCodePart: return CodePart(text);
    case FieldTreatment::kWithoutDateChars: return WithoutDateChars(std::move(text));
    case FieldTreatment::kAsRead: break;
  }
  return text;
}

template <class Record>
Record LoadRecord(const std::string& deviceRoot, const std::string& dbPath, const std::string& id) {
  using Schema = RecordSchema<Record>;
  Record record;
  CDbSQLite db;
  if (!db.Open(dbPath)) return record;
  CSqlStatement query(db, std::string("SELECT * FROM ") + Schema::kTable + " WHERE " +
                              Schema::kIdColumn + "=?");
  query.BindText(1, id);
  if (!query.NextRow()) return record;

  for (const auto& field : Schema::Fields()) {
    if (field.source == FieldSource::kColumn) {
      record.*field.member = Treat(query.ColumnText(field.index), field.treatment);
    }
  }
  const std::string checkpointId =
      ReadCheckpointId(JoinDevicePath(deviceRoot, GetConfigXmlPath()));
  for (const auto& field : Schema::Fields()) {
    if (field.source == FieldSource::kCheckpoint) record.*field.member = checkpointId;
  }
  if constexpr (Schema::kPhotoIdField != nullptr) {
    const std::string& ownId = record.*Schema::kPhotoIdField;
    for (const auto& field : Schema::Fields()) {
      if (field.source != FieldSource::kPhoto) continue;
      const std::string path = PhotoPath(deviceRoot, ownId, field.index);
      record.*field.member = path.empty() ? std::string() : ReadPhotoText(path);
    }
  }
  return record;
}

}  // namespace

std::string CodePart(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string WithoutDateChars(std::string text) {
  for (const char* c : {"年", "月", "日"}) text = ReplaceAll(std::move(text), c, "");
  return text;
}

std::string PhotoPath(const std::string& deviceRoot, const std::string& id, int number) {
  if (id.find_first_of("/\\") != std::string::npos || id.find("..") != std::string::npos) {
    return {};
  }
  const std::u32string chars = DecodeUtf8(id);
  std::string relative = GetPhotoPath();
  relative.append("20").append(EncodeUtf8(chars.size() > 12 ? chars.substr(12, 6) : U""));
  relative.append("\\").append(id);
  if (number > 0) relative.append("z").append(std::to_string(number));
  relative.append(".jpg");
  return JoinDevicePath(deviceRoot, relative);
}

CarRecord LoadCarRecord(const std::string& root, const std::string& dbPath, const std::string& id) {
  return LoadRecord<CarRecord>(root, dbPath, id);
}
ArticleRecord LoadArticleRecord(const std::string& root, const std::string& dbPath,
                                const std::string& id) {
  return LoadRecord<ArticleRecord>(root, dbPath, id);
}
PersonRecord LoadPersonRecord(const std::string& root, const std::string& dbPath,
                              const std::string& id) {
  return LoadRecord<PersonRecord>(root, dbPath, id);
}
CheckCarRecord LoadCheckCarRecord(const std::string& root, const std::string& dbPath,
                                  const std::string& id) {
  return LoadRecord<CheckCarRecord>(root, dbPath, id);
}
CheckPersonRecord LoadCheckPersonRecord(const std::string& root, const std::string& dbPath,
                                        const std::string& id) {
  return LoadRecord<CheckPersonRecord>(root, dbPath, id);
}

}  // namespace tavrel
