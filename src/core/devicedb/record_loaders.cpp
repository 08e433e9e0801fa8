#include "devicedb/record_loaders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "config/xml_reader.h"
#include "devicedb/photo_text.h"
#include "devicedb/record_schema.h"
#include "devicedb/sqlite_db.h"
#include "util/file_reader.h"
#include "util/document_digest.h"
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

// Every column of a waiting row, then where it sits and its id: the first row of an id, or
// the row at a rowid. The id comes last again so that it can be read without knowing where
// the table keeps it.
std::string RowQuery(RecordKind kind, bool atRowid) {
  const KindFacts& facts = FactsOf(kind);
  std::string sql = std::string("SELECT *,rowid,") + facts.idColumn + " FROM " + facts.table +
                    " WHERE " + (atRowid ? "rowid=?" : IdMatches(facts.idColumn));
  if (!facts.inCheckDb) sql += " AND F_ISUPLOAD='0'";
  return atRowid ? sql : sql + " ORDER BY rowid LIMIT 1";
}

// Opens one photo. A photo that is not on the device is sent empty; one that is there but
// cannot be read fails the record, since the officer's photo would be lost once it is marked.
Status OpenPhoto(const RootFolder& root, PhotoFile* photo) {
  if (photo->path.empty()) return {};
  UniqueFd fd;
  std::uint64_t size = 0;
  const FileError error = root.OpenRegularFile(photo->path, &fd, &size);
  if (error == FileError::kUnreadable) return Status(StatusCode::kPhotoUnreadable).WithPath(photo->path);
  if (error != FileError::kNone || size == 0) return {};
  photo->fd = std::move(fd);
  photo->size = size;
  return {};
}

// Fills `loaded` from the row `query` stands on and opens the record's photos.
template <class Record>
Status FillRecord(const DeviceLayout& device, const RootFolder& root, CSqlStatement& query,
                  const std::string& checkpointId, LoadedRecord<Record>* loaded) {
  using Schema = RecordSchema<Record>;
  const int columns = query.ColumnCount() - 2;  // then the rowid and the id
  Record& record = loaded->record;
  for (const auto& field : Schema::Fields()) {
    if (field.source == FieldSource::kColumn) {
      record.*field.member =
          field.index < columns ? Treat(query.ColumnText(field.index), field.treatment) : "";
    } else if (field.source == FieldSource::kCheckpoint) {
      record.*field.member = checkpointId;
    }
  }
  loaded->row = RecordRow{query.ColumnText(columns + 1), query.ColumnInt64(columns)};

  if constexpr (Schema::kPhotoIdField != nullptr) {
    const std::string& ownId = record.*Schema::kPhotoIdField;
    for (const auto& field : Schema::Fields()) {
      if (field.source != FieldSource::kPhoto) continue;
      PhotoFile& photo = loaded->photos.emplace_back();
      photo.field = field.name;
      photo.path = PhotoPath(device, ownId, field.index);
      if (Status opened = OpenPhoto(root, &photo); !opened.ok()) return opened;
    }
  }
  return {};
}

Status RowReadFailure(const CSqlStatement& query) {
  if (query.LastCode() == SQLITE_DONE) return Status(StatusCode::kRecordNotWaiting);
  return Status(StatusCode::kRecordUnreadable).WithSqlite(query.LastCode());
}

}  // namespace

template <class Record>
Status LoadRecord(const DeviceLayout& device, const std::string& id,
                  const std::string& checkpointId, LoadedRecord<Record>* loaded) {
  using Schema = RecordSchema<Record>;
  const std::string& dbPath = KindDatabase(device, Schema::kKind);
  *loaded = LoadedRecord<Record>{};
  CDbSQLite db;
  if (!db.Open(dbPath, device.deviceRoot)) {
    return Status(StatusCode::kDatabaseUnopenable).WithPath(dbPath);
  }
  CSqlStatement query(db, RowQuery(Schema::kKind, false));
  query.BindText(1, id);
  query.BindText(2, id);
  if (!query.NextRow()) return RowReadFailure(query);
  return FillRecord(device, RootFolder(device.deviceRoot), query, checkpointId, loaded);
}

template <class Record>
Status LoadRecordAt(CDbSQLite& db, const DeviceLayout& device, const RootFolder& root,
                    const RecordRow& row, const std::string& checkpointId,
                    LoadedRecord<Record>* loaded) {
  *loaded = LoadedRecord<Record>{};
  CSqlStatement query(db, RowQuery(RecordSchema<Record>::kKind, true));
  query.BindInt64(1, row.rowid);
  if (!query.NextRow()) return RowReadFailure(query);
  // The row must still hold the record that was listed there: ids are compared as both were
  // read, so an id in the handheld's code page matches itself.
  if (query.ColumnText(query.ColumnCount() - 1) != row.id) {
    return Status(StatusCode::kRecordNotWaiting);
  }
  return FillRecord(device, root, query, checkpointId, loaded);
}

template <class Record>
Status ReadPhotoTexts(LoadedRecord<Record>* loaded) {
  for (PhotoFile& photo : loaded->photos) {
    if (!photo.fd) continue;
    for (const auto& field : RecordSchema<Record>::Fields()) {
      if (field.name != photo.field) continue;
      std::string& text = loaded->record.*field.member;
      text.assign(PhotoTextSize(photo.size, kPhotoLineBreak.size()), '\0');
      if (Status read = EncodePhotoFile(photo.fd.get(), photo.size, kPhotoLineBreak, text.data());
          !read.ok()) {
        return Status(read.code()).WithPath(photo.path);
      }
    }
    photo.fd.Reset();
  }
  return {};
}

#define TAVREL_LOADERS(R)                                                                    \
  template Status LoadRecord<R>(const DeviceLayout&, const std::string&, const std::string&, \
                                LoadedRecord<R>*);                                           \
  template Status LoadRecordAt<R>(CDbSQLite&, const DeviceLayout&, const RootFolder&,       \
                                  const RecordRow&, const std::string&, LoadedRecord<R>*);   \
  template Status ReadPhotoTexts<R>(LoadedRecord<R>*);
TAVREL_LOADERS(CarRecord)
TAVREL_LOADERS(ArticleRecord)
TAVREL_LOADERS(PersonRecord)
TAVREL_LOADERS(CheckCarRecord)
TAVREL_LOADERS(CheckPersonRecord)
#undef TAVREL_LOADERS

std::vector<PhotoStamp> StampsOf(const std::vector<PhotoFile>& photos) {
  std::vector<PhotoStamp> stamps;
  for (const PhotoFile& photo : photos) {
    PhotoStamp stamp;
    struct stat st {};
    if (photo.fd && ::fstat(photo.fd.get(), &st) == 0) {
      stamp = {true,
               static_cast<std::uint64_t>(st.st_dev),
               static_cast<std::uint64_t>(st.st_ino),
               static_cast<std::uint64_t>(st.st_size),
               st.st_mtim.tv_sec,
               st.st_mtim.tv_nsec,
               st.st_ctim.tv_sec,
               st.st_ctim.tv_nsec};
    }
    stamps.push_back(stamp);
  }
  return stamps;
}

bool StampsTellRewrites(const std::vector<PhotoStamp>& stamps) {
  for (const PhotoStamp& stamp : stamps) {
    if (stamp.present && (stamp.modifiedNanoseconds != 0 || stamp.changedNanoseconds != 0)) {
      return true;
    }
  }
  // No photo, or times in whole seconds: nothing to tell by.
  for (const PhotoStamp& stamp : stamps) {
    if (stamp.present) return false;
  }
  return true;
}

std::vector<std::string> PhotoDigests(const std::vector<PhotoFile>& photos) {
  std::vector<std::string> digests;
  std::vector<char> block(std::size_t{1} << 16);
  for (const PhotoFile& photo : photos) {
    if (!photo.fd) {
      digests.emplace_back();
      continue;
    }
    DocumentDigester digester;
    off_t at = 0;
    ssize_t n;
    while ((n = ::pread(photo.fd.get(), block.data(), block.size(), at)) > 0) {
      digester.Update(std::string_view(block.data(), static_cast<std::size_t>(n)));
      at += n;
    }
    digests.push_back(n == 0 ? digester.Finish() : std::string());
  }
  return digests;
}

std::string ReadDeviceCheckpointId(const DeviceLayout& device) {
  return ReadCheckpointId(device.configXml, device.deviceRoot);
}

std::string CodePart(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string WithoutDateChars(std::string text) {
  for (const char* c : {"年", "月", "日"}) text = ReplaceAll(std::move(text), c, "");
  return text;
}

std::string PhotoPath(const DeviceLayout& device, const std::string& id, int number) {
  // With no '/' the id stays one name inside the day folder ("..", '\\' included); NUL would cut
  // the path short.
  if (id.empty() || id.find_first_of(std::string_view("/\0", 2)) != std::string::npos) return {};
  const std::u32string chars = DecodeUtf8(id);
  std::string path = device.photoFolder;
  path.append("20").append(EncodeUtf8(chars.size() > 12 ? chars.substr(12, 6) : U""));
  path.append("/").append(id);
  if (number > 0) path.append("z").append(std::to_string(number));
  return path.append(".jpg");
}

}  // namespace tavrel
