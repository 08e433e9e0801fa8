#include "devicedb/record_kind.h"

#include <array>

#include "config/date_text.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "devicedb/sqlite_db.h"

namespace tavrel {

namespace {

struct KindInfo {
  const char* displayName;
  const char* table;
  const char* idColumn;
  const char* listing;
};

constexpr const char* kWaiting = " WHERE F_ISUPLOAD='0' ORDER BY F_OPETIME ASC";

const std::array<KindInfo, 5> kKinds = {{
    {"车辆信息", "T_DEZ_CJCAR", "F_CARID",
     "SELECT F_CARID,F_CARCODE,F_HOSTNAME,F_BRAND,F_COLOR,F_CARKIND,F_ENGINECODE,F_FRAMECODE,"
     "F_SYXZ,F_ADDPERSONNAME,F_INPUTTIME FROM T_DEZ_CJCAR"},
    {"人员信息", "T_DEZ_CJPERSON", "F_PERSONID",
     "SELECT F_PERSONID,F_CARID,F_PERSONTYPE,F_NAME,F_SEX,F_BIRTHDAY,F_NATION,F_CARDID,"
     "F_HOMEADDRESS,F_NOWADDRESS,F_LINKTEL,F_ADDPERSONNAME,F_INPUTTIME FROM T_DEZ_CJPERSON"},
    {"物品信息", "T_DEZ_CJARTICLE", "F_ARTICLEID",
     "SELECT F_ARTICLEID,F_CARID,F_ARTICLETYPE,F_NUM,F_UNIT,F_DRUGTYPE,F_ADDPERSONNAME,"
     "F_INPUTTIME,F_DISCRIBE FROM T_DEZ_CJARTICLE"},
    {"人员核查记录", "T_CheckPerson", "F_ID",
     "SELECT F_ID,F_CardId,F_Name,F_Sex,F_Birthday,F_Nation,F_Address,F_UserName,F_CheckTime "
     "FROM T_CheckPerson ORDER BY F_ID ASC"},
    {"车辆核查记录", "T_CheckCar", "F_ID",
     "SELECT F_ID,F_CarCode,F_HostName,F_CarKind,F_Brand,F_Color,F_EngineCode,F_FrameCode,"
     "F_UserName,F_CheckTime FROM T_CheckCar ORDER BY F_ID ASC"},
}};

const KindInfo& Info(RecordKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string KindDisplayName(int kind) {
  if (kind < 0 || kind >= static_cast<int>(kKinds.size())) return {};
  return kKinds[static_cast<std::size_t>(kind)].displayName;
}

std::string PendingQuery(RecordKind kind) {
  std::string sql = Info(kind).listing;
  if (!IsCheckKind(kind)) sql += kWaiting;
  return sql;
}

std::string KindDatabaseSetting(RecordKind kind) {
  return IsCheckKind(kind) ? GetCheckDbPath() : GetDezDbPath();
}

bool MarkUploaded(RecordKind kind, const std::string& dbPath, const std::string& id) {
  if (IsCheckKind(kind)) return false;
  CDbSQLite db;
  if (!db.Open(dbPath)) return false;
  const std::string now = GetNowText();
  CSqlStatement update(db, std::string("UPDATE ") + Info(kind).table +
                               " SET F_ISUPLOAD='1',F_UPLOADTIME=? WHERE " + Info(kind).idColumn +
                               "=?");
  update.BindText(1, now);
  update.BindText(2, id);
  return update.Execute();
}

bool DeleteCheckRecord(RecordKind kind, const std::string& dbPath, const std::string& id) {
  if (!IsCheckKind(kind)) return false;
  CDbSQLite db;
  if (!db.Open(dbPath)) return false;
  CSqlStatement remove(db, std::string("DELETE FROM ") + Info(kind).table + " WHERE F_ID=?");
  remove.BindText(1, id);
  return remove.Execute();
}

std::string ReadDeviceImei(const std::string& deviceRoot) {
  CDbSQLite db;
  if (!db.Open(JoinDevicePath(deviceRoot, GetUserDbPath()))) return {};
  CSqlStatement query(db, "SELECT F_IMEI FROM T_Device");
  return query.NextRow() ? query.ColumnText(0) : std::string();
}

}  // namespace tavrel
