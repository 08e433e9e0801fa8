/*
 * Keeps one constant table with a row per record kind, and the lookups by kind read from it:
 * FactsOf indexes it, and the listing query and database choice go through FactsOf. KindNamed
 * searches the same rows the other way, from name to kind. Apart from the table, ReadDeviceImei
 * opens the user database and separates a device without an identity from a failed read.
 */
#include "devicedb/record_kind.h"

#include <sqlite3.h>

#include "devicedb/sqlite_db.h"
#include "util/file_reader.h"

namespace tavrel {

namespace {

constexpr DateColumn kNone{-1};

// Rows must stay in the order of RecordKind's values, since the enum value is the index. Date
// columns count from 0 in the row's own SELECT list: F_INPUTTIME is the eleventh car column, so
// 10. Changing a listing means recounting them.
const std::array<KindFacts, kRecordKindCount> kKinds = {{
    {"car", "T_DEZ_CJCAR", "F_CARID",
     "SELECT F_CARID,F_CARCODE,F_HOSTNAME,F_BRAND,F_COLOR,F_CARKIND,F_ENGINECODE,F_FRAMECODE,"
     "F_SYXZ,F_ADDPERSONNAME,F_INPUTTIME FROM T_DEZ_CJCAR"
     " WHERE F_ISUPLOAD='0' ORDER BY F_OPETIME ASC",
     "uploadCar", false, {DateColumn{10}, kNone}},
    {"person", "T_DEZ_CJPERSON", "F_PERSONID",
     "SELECT F_PERSONID,F_CARID,F_PERSONTYPE,F_NAME,F_SEX,F_BIRTHDAY,F_NATION,F_CARDID,"
     "F_HOMEADDRESS,F_NOWADDRESS,F_LINKTEL,F_ADDPERSONNAME,F_INPUTTIME FROM T_DEZ_CJPERSON"
     " WHERE F_ISUPLOAD='0' ORDER BY F_OPETIME ASC",
     "uploadPerson", false, {DateColumn{5}, DateColumn{12}}},
    {"article", "T_DEZ_CJARTICLE", "F_ARTICLEID",
     "SELECT F_ARTICLEID,F_CARID,F_ARTICLETYPE,F_NUM,F_UNIT,F_DRUGTYPE,F_ADDPERSONNAME,"
     "F_INPUTTIME,F_DISCRIBE FROM T_DEZ_CJARTICLE"
     " WHERE F_ISUPLOAD='0' ORDER BY F_OPETIME ASC",
     "uploadArticle", false, {DateColumn{7}, kNone}},
    {"check-person", "T_CheckPerson", "F_ID",
     "SELECT F_ID,F_CardId,F_Name,F_Sex,F_Birthday,F_Nation,F_Address,F_UserName,F_CheckTime "
     "FROM T_CheckPerson ORDER BY F_ID ASC",
     "uploadCheckPerson", true, {DateColumn{4, true}, DateColumn{8}}},
    {"check-car", "T_CheckCar", "F_ID",
     "SELECT F_ID,F_CarCode,F_HostName,F_CarKind,F_Brand,F_Color,F_EngineCode,F_FrameCode,"
     "F_UserName,F_CheckTime FROM T_CheckCar ORDER BY F_ID ASC",
     "uploadCheckCar", true, {DateColumn{9}, kNone}},
}};

}  // namespace

std::string IdMatches(const char* idColumn) {
  const std::string column = idColumn;
  // Bind the same id to both parameters. The outer parentheses matter when a caller appends AND:
  // without them the OR would let a matching id skip the added condition.
  return "(" + column + "=? OR (" + column + " IS NULL AND ?=''))";
}

const KindFacts& FactsOf(RecordKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

std::optional<RecordKind> KindNamed(std::string_view name) {
  for (int k = 0; k < kRecordKindCount; ++k) {
    // The match is exact and case-sensitive, so "Car" finds nothing.
    if (name == kKinds[static_cast<std::size_t>(k)].name) return static_cast<RecordKind>(k);
  }
  return std::nullopt;
}

std::string PendingQuery(RecordKind kind) { return FactsOf(kind).listing; }

const std::string& KindDatabase(const DeviceLayout& layout, RecordKind kind) {
  // The reference points into `layout`, which must outlive its use.
  return IsCheckKind(kind) ? layout.checkDb : layout.dezDb;
}

Status ReadDeviceImei(const std::string& userDbPath, std::string* imei,
                      const std::string& confineTo) {
  // Cleared first, so each early return leaves "" rather than an older value.
  imei->clear();
  if (!confineTo.empty()) {
    // Missing is a device without an identity; anything else there is not a database to read.
    const FileError placed = CheckConfinedFile(userDbPath, confineTo);
    if (placed == FileError::kMissing) return {};
    if (placed != FileError::kNone) {
      return Status(StatusCode::kDeviceIdentityUnreadable).Because(FileStatus(placed, userDbPath));
    }
  }
  CDbSQLite db;
  if (!db.Open(userDbPath)) return {};
  CSqlStatement query(db, "SELECT F_IMEI FROM T_Device");
  if (query.NextRow()) {
    *imei = query.ColumnText(0);
    return {};
  }
  // A missing table is a device without an identity; a lock or damage is a failed read.
  const int code = query.LastCode();
  if (code == SQLITE_DONE || code == SQLITE_MISUSE) return {};
  return Status(StatusCode::kDeviceIdentityUnreadable).WithSqlite(code);
}

}  // namespace tavrel
