/*
 * Builds a device folder on disk: SQLite databases, config.xml and photo files. One column map
 * supplies both the CREATE TABLE and the INSERT text, so values match columns by position alone.
 * The public helpers open and close their own connection on each call, while MakeSampleDevice
 * first builds the skeleton and then fills each record database over one connection in one
 * transaction. Record ids tie the parts together: they link persons and articles to cars and name
 * the photo files and their day folder.
 */
#include "sample_device.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

namespace tavrel::sample {

namespace {

namespace fs = std::filesystem;

// The order of the names is the contract: CreateTableSql emits them in this order and Insert pairs
// them with values by index. Moving or inserting a name shifts the hard-coded value lists in
// MakeSampleDevice.
const std::map<std::string, std::vector<std::string>>& Tables() {
  static const std::map<std::string, std::vector<std::string>> tables = {
      {"T_DEZ_CJCAR",
       {"F_CARID", "F_PLATETYPE", "F_CARKIND", "F_BRAND", "F_COLOR", "F_CARCODE",
        "F_ENGINECODE", "F_FRAMECODE", "F_SYXZ", "F_HOSTNAME", "F_CARPROPERTY",
        "F_CHECKPOINTID", "F_ADDPERSONNAME", "F_ADDPERSONID", "F_INPUTTIME", "F_OPERATEID",
        "F_OPETIME", "F_TERMINALTYPE", "F_DEVICENUM", "F_ISUPLOAD", "F_UPLOADTIME"}},
      {"T_DEZ_CJARTICLE",
       {"F_ARTICLEID", "F_CARID", "F_ARTICLETYPE", "F_DRUGTYPE", "F_DISCRIBE", "F_NUM",
        "F_UNIT", "F_CHECKPOINTID", "F_ADDPERSONNAME", "F_ADDPERSONID", "F_INPUTTIME",
        "F_OPERATEID", "F_OPETIME", "F_TERMINALTYPE", "F_DEVICENUM", "F_ISUPLOAD",
        "F_UPLOADTIME"}},
      {"T_DEZ_CJPERSON",
       {"F_PERSONID", "F_CARID", "F_PERSONTYPE", "F_NAME", "F_BNAME", "F_SEX", "F_BIRTHDAY",
        "F_NATION", "F_CARDID", "F_HOMEREGION", "F_HOMEADDRESS", "F_NOWADDRESS", "F_LINKTEL",
        "F_WORKPLACE", "F_BODYMEMO", "F_CHECKPOINTID", "F_ADDPERSONNAME", "F_ADDPERSONID",
        "F_INPUTTIME", "F_OPERATEID", "F_OPETIME", "F_TERMINALTYPE", "F_DEVICENUM",
        "F_ISUPLOAD", "F_UPLOADTIME"}},
      {"T_CheckCar",
       {"F_ID", "F_HostName", "F_CarKind", "F_Brand", "F_Color", "F_CarCode", "F_EngineCode",
        "F_FrameCode", "F_UserName", "F_CheckTime", "F_TerminalType", "F_IsAlarm",
        "F_IsReader"}},
      {"T_CheckPerson",
       {"F_ID", "F_CardId", "F_Name", "F_Sex", "F_Birthday", "F_Nation", "F_Address",
        "F_UserName", "F_CheckTime", "F_TerminalType", "F_IsAlarm", "F_IsReader"}},
      {"T_Device", {"F_IMEI"}},
  };
  return tables;
}

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

Db OpenDb(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open(path.c_str(), &raw);
  // SQLite usually hands back a handle even when opening fails, so it gets its owner before the
  // result is checked and is closed when the throw leaves.
  Db db(raw, sqlite3_close_v2);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  return db;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text belongs to SQLite, so it is copied before sqlite3_free releases it.
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(message + " in: " + sql);
  }
}

// T_Device gives "CREATE TABLE IF NOT EXISTS T_Device (F_IMEI TEXT)". A table that already exists
// is kept with its rows.
std::string CreateTableSql(const std::string& table) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (";
  const auto& columns = TableColumns(table);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    sql += (i ? "," : "") + columns[i] + " TEXT";
  }
  return sql + ")";
}

// Names only as many columns as there are values: two values for T_CheckCar give "INSERT INTO
// T_CheckCar (F_ID,F_HostName) VALUES (?,?)". Values past the last column are ignored, and an
// empty list yields SQL that fails to prepare and throws.
void Insert(sqlite3* db, const std::string& table, const std::vector<std::string>& values) {
  std::string sql = "INSERT INTO " + table + " (";
  std::string marks;
  const auto& columns = TableColumns(table);
  for (std::size_t i = 0; i < values.size() && i < columns.size(); ++i) {
    sql += (i ? "," : "") + columns[i];
    marks += i ? ",?" : "?";
  }
  sql += ") VALUES (" + marks + ")";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  for (std::size_t i = 0; i < values.size() && i < columns.size(); ++i) {
    // Parameters count from 1, hence i + 1. An empty string is bound as empty text, not NULL, so
    // only columns left out of the statement end up NULL.
    sqlite3_bind_text(raw, static_cast<int>(i + 1), values[i].data(),
                      static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
  }
  if (sqlite3_step(raw) != SQLITE_DONE) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
  }
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The same seed and size give the same bytes. Sizes 0 and 1 have no room for the two marker bytes
// and skip them.
std::string PhotoBytes(std::size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  if (size >= 2) bytes[0] = '\xFF', bytes[1] = '\xD8';  // looks like a JPEG start
  return bytes;
}

// Pads with zeros on the left and never cuts: Pad(42, 6) is "000042", while a seven-digit value
// keeps its seven digits. The comparison is made in int, and a width that is too small adds
// nothing.
std::string Pad(long value, int width) {
  std::string text = std::to_string(value);
  return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

// Record ids: 12 characters of device prefix, then yymmddhhmmss, then a sequence number,
// so that characters 12–17 name the photo day folder.
std::string RecordId(const std::string& prefix, int n) {
  // For n = 1 the parts after the prefix are "261215", "080001" and "000001". The time part
  // repeats after 10000 records, but the full n at the end keeps ids with the same prefix
  // distinct.
  return prefix + "261215" + Pad(80000 + n % 10000, 6) + Pad(n, 6);
}

// Uses the same day and time digits as RecordId, so a record's time columns agree with its id:
// Time(1) is "20261215080001".
std::string Time(int n) { return "20261215" + Pad(80000 + n % 10000, 6); }

}  // namespace

// The paths are plain concatenations. photoDir keeps its closing slash because writePhoto appends
// the day folder straight to it.
DeviceLayout::DeviceLayout(const std::string& r)
    : root(r),
      dezDb(r + "Program Files/PORVAN-CAB/database/dez/dez.db3"),
      checkDb(r + "Program Files/PORVAN-CAB/database/blacklist/Check.db3"),
      userDb(r + "Program Files/PORVAN-CAB/database/dez/user.db3"),
      configXml(r + "Program Files/PORVAN-CAB/config/config.xml"),
      photoDir(r + "Program Files/PORVAN-CAB/photo/"),
      blacklistDir(r + "Program Files/PORVAN-CAB/database/blacklist/") {}

// The reference points into the static map and stays valid while the program runs. An unknown name
// throws before its statement reaches SQLite.
const std::vector<std::string>& TableColumns(const std::string& table) {
  auto it = Tables().find(table);
  if (it == Tables().end()) throw std::runtime_error("unknown table " + table);
  return it->second;
}

// Only the database file is created when missing, not its folder. The connection closes on return,
// so a transaction cannot span two calls.
void ExecSql(const std::string& dbPath, const std::string& sql) {
  Db db = OpenDb(dbPath);
  Exec(db.get(), sql);
}

// The table must already exist. Each call commits on its own connection, which is why the bulk
// filling below uses Insert on a shared handle instead.
void InsertRow(const std::string& dbPath, const std::string& table,
               const std::vector<std::string>& values) {
  Db db = OpenDb(dbPath);
  Insert(db.get(), table, values);
}

void CreateDeviceSkeleton(const std::string& root, const std::string& checkpointId,
                          const std::string& imei) {
  const DeviceLayout d(root);
  // The folders come first because SQLite does not create them. The blacklist folder also holds
  // Check.db3, and user.db3 shares the folder of dez.db3.
  for (const auto& dir : {fs::path(d.dezDb).parent_path(), fs::path(d.blacklistDir),
                          fs::path(d.configXml).parent_path(), fs::path(d.photoDir)}) {
    fs::create_directories(dir);
  }
  {
    Db dez = OpenDb(d.dezDb);
    for (const char* t : {"T_DEZ_CJCAR", "T_DEZ_CJPERSON", "T_DEZ_CJARTICLE"}) {
      Exec(dez.get(), CreateTableSql(t));
    }
  }
  {
    Db check = OpenDb(d.checkDb);
    for (const char* t : {"T_CheckPerson", "T_CheckCar"}) Exec(check.get(), CreateTableSql(t));
  }
  {
    Db user = OpenDb(d.userDb);
    Exec(user.get(), CreateTableSql("T_Device"));
    // With an empty imei the T_Device table exists but gets no row. A second run on the same root
    // adds another row, since the table has no unique column.
    if (!imei.empty()) Insert(user.get(), "T_Device", {imei});
  }
  if (!checkpointId.empty()) {
    WriteBytes(d.configXml, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<config>\r\n"
                            "  <device name=\"PDA\"/>\r\n  <checkpoint id=\"" +
                                checkpointId + "\" name=\"检查站\"/>\r\n</config>\r\n");
  }
}

void MakeSampleDevice(const std::string& root, const SampleOptions& o) {
  CreateDeviceSkeleton(root, o.checkpointId, o.imei);
  const DeviceLayout d(root);
  std::mt19937 random(o.seed);
  // Generated once and written for every photo, so all photos of a device have identical content.
  const std::string photo = PhotoBytes(o.photoBytes, random);
  // Characters 12–17 of the id give the folder: car 1's first photo is
  // photo/20261215/320100000001261215080001000001z1.jpg. With photoBytes 0 it returns before
  // WriteBytes, so no day folder appears either.
  auto writePhoto = [&](const std::string& id, const std::string& suffix) {
    if (o.photoBytes == 0) return;
    WriteBytes(d.photoDir + "20" + id.substr(12, 6) + "/" + id + suffix + ".jpg", photo);
  };
  static const char* kNames[] = {"张三", "李四", "王五", "赵六", "陈七", "䶮八"};
  static const char* kPlates[] = {"苏A12345", "苏B67890", "京C24680", "沪D13579"};

  {
    Db dez = OpenDb(d.dezDb);
    // One transaction spares a commit per row. If an insert throws, closing the connection rolls
    // the rows back, but photos already written stay on disk.
    Exec(dez.get(), "BEGIN");
    for (int i = 1; i <= o.cars; ++i) {
      const std::string id = RecordId("320100000001", i);
      // Names and plates cycle by i % 6 and i % 4, so car 1 takes the second entry of each list.
      // The closing "0" and "" fill F_ISUPLOAD and F_UPLOADTIME.
      Insert(dez.get(), "T_DEZ_CJCAR",
             {id, "02 小型汽车", "K33 轿车", "大众", "A 白", kPlates[i % 4],
              "EN" + Pad(i, 6), "LSV" + Pad(i, 14), "A 非营运", kNames[i % 6], "个人",
              "320100000001", "民警" + std::to_string(i % 7), "P" + Pad(i % 7, 5), Time(i),
              "OP" + Pad(i, 4), Time(i), "PDA", o.imei, "0", ""});
      for (int n = 1; n <= 4; ++n) writePhoto(id, "z" + std::to_string(n));
    }
    for (int i = 1; i <= o.persons; ++i) {
      const std::string id = RecordId("320100000002", i);
      // The second value is the id of car i, which links person i to it. When there are more
      // persons than cars, the extra ones refer to ids without a car row.
      Insert(dez.get(), "T_DEZ_CJPERSON",
             {id, RecordId("320100000001", i), "1 驾驶员", kNames[i % 6], "", "1 男",
              "19800102", "01 汉族", "32010219800102" + Pad(i, 4), "江苏南京",
              "南京市玄武区" + std::to_string(i) + "号", "南京市鼓楼区", "1380000" + Pad(i, 4),
              "", "", "320100000001", "民警1", "P00001", Time(i), "OP0001", Time(i), "PDA",
              o.imei, "0", ""});
      // A person has a single photo without a suffix, unlike the z1 to z4 of cars and articles.
      writePhoto(id, "");
    }
    for (int i = 1; i <= o.articles; ++i) {
      const std::string id = RecordId("320100000003", i);
      // Linked to car i in the same way as persons. The quotes in the description need no escaping
      // because the values are bound, not pasted into the SQL.
      Insert(dez.get(), "T_DEZ_CJARTICLE",
             {id, RecordId("320100000001", i), "3 毒品", "11 冰毒", "后备箱内发现 \"白色\" 晶体",
              std::to_string(i), "G 克", "320100000001", "民警1", "P00001", Time(i), "OP0001",
              Time(i), "PDA", o.imei, "0", ""});
      for (int n = 1; n <= 4; ++n) writePhoto(id, "z" + std::to_string(n));
    }
    // Must run before the block ends, because closing the connection would discard an open
    // transaction.
    Exec(dez.get(), "COMMIT");
  }
  {
    Db check = OpenDb(d.checkDb);
    Exec(check.get(), "BEGIN");
    for (int i = 1; i <= o.checkPersons; ++i) {
      // Person i here has the same card number and name as person i in T_DEZ_CJPERSON, but the
      // birthday is written in another format and the id is just eight digits.
      Insert(check.get(), "T_CheckPerson",
             {Pad(i, 8), "32010219800102" + Pad(i, 4), kNames[i % 6], "1 男", "1980年01月02日",
              "01 汉族", "南京市玄武区", "民警1", Time(i), "PDA", "0", "1"});
    }
    for (int i = 1; i <= o.checkCars; ++i) {
      // Plate, engine and frame codes follow the same formulas as car i above, so the two tables
      // describe matching cars.
      Insert(check.get(), "T_CheckCar",
             {Pad(i, 8), kNames[i % 6], "K33 轿车", "大众", "A 白", kPlates[i % 4],
              "EN" + Pad(i, 6), "LSV" + Pad(i, 14), "民警1", Time(i), "PDA", "0", "1"});
    }
    Exec(check.get(), "COMMIT");
  }
}

}  // namespace tavrel::sample
