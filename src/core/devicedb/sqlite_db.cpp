/*
 * Wraps SQLite connections and prepared statements so that failures come back as false, 0 or empty
 * text. A statement is prepared in its constructor, takes its bound values, and is then stepped by
 * NextRow or Execute. Both record the primary result code, which Succeeded and LastCodeName read
 * afterwards. Columns are meant to be read after a NextRow that answered true and before the next
 * step.
 */
#include "devicedb/sqlite_db.h"

#include <sqlite3.h>

#include "util/alert.h"
#include "util/file_reader.h"
#include "util/text.h"

namespace tavrel {

std::string SqliteCodeName(int code) {
  // The low byte is the primary code: an extended I/O error such as 266 (10 + 256) becomes 10,
  // SQLITE_IOERR.
  switch (code & 0xFF) {
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_NOTADB: return "SQLITE_NOTADB";
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    // An unlisted code keeps its number: 17 gives "SQLITE_17".
    default: return "SQLITE_" + std::to_string(code & 0xFF);
  }
}

CDbSQLite::~CDbSQLite() {
  if (m_db) sqlite3_close_v2(m_db);
}

bool CDbSQLite::Open(const std::string& path, const std::string& confineTo) {
  m_path = path;
  if (m_db) {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
  }
  // Checked before SQLite opens the path; on refusal m_db stays null, so later statements report
  // misuse.
  if (!confineTo.empty() && CheckConfinedFile(path, confineTo) != FileError::kNone) return false;
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_busy_timeout(m_db, static_cast<int>(m_busyWait.count()));
  return true;
}

int CDbSQLite::Changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

CSqlStatement::CSqlStatement(CDbSQLite& db, const std::string& sql) {
  m_prepareCode = db.handle() ? sqlite3_prepare_v2(db.handle(), sql.c_str(),
                                                   static_cast<int>(sql.size()), &m_stmt, nullptr)
                              : SQLITE_MISUSE;
  // Finalizing null is a no-op, so this also covers a connection that was never opened.
  if (m_prepareCode != SQLITE_OK) {
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
  }
}

int CSqlStatement::UnpreparedCode() const {
  // A statement the database cannot take (no such table, bad SQL) is a misuse; a lock, damage
  // or an I/O error keeps its own name, so that a reader can tell "not there" from "unreadable".
  const int code = m_prepareCode & 0xFF;
  // SQLITE_OK gets here when the SQL was empty or only a comment: preparing succeeds but yields no
  // statement to step.
  return code == SQLITE_ERROR || code == SQLITE_MISUSE || code == SQLITE_OK ? SQLITE_MISUSE : code;
}

bool CSqlStatement::Succeeded() const {
  return m_lastCode == SQLITE_ROW || m_lastCode == SQLITE_DONE;
}

std::string CSqlStatement::LastCodeName() const { return SqliteCodeName(m_lastCode); }

CSqlStatement::~CSqlStatement() {
  if (m_stmt) sqlite3_finalize(m_stmt);
}

bool CSqlStatement::BindText(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go before the step.
  return m_stmt && sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT) == SQLITE_OK;
}

bool CSqlStatement::BindInt64(int index, std::int64_t value) {
  return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

std::int64_t CSqlStatement::ColumnInt64(int index) {
  // A missing column gives 0, the same answer as NULL.
  if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt)) return 0;
  return sqlite3_column_int64(m_stmt, index);
}

bool CSqlStatement::NextRow() {
  const int rc = m_stmt ? sqlite3_step(m_stmt) & 0xFF : UnpreparedCode();
  m_lastCode = rc;
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    // Resetting ends the read and lets the statement run again; bound values survive, and
    // m_lastCode still says SQLITE_DONE.
    sqlite3_reset(m_stmt);
    return false;
  }
  // Its box has no caption of its own: the front end's word for an error.
  Alert("CSqlStatement::NextRow " + SqliteCodeName(rc), {});
  return false;
}

bool CSqlStatement::Execute() {
  const int rc = m_stmt ? sqlite3_step(m_stmt) & 0xFF : UnpreparedCode();
  m_lastCode = rc;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(m_stmt);
    return true;
  }
  // Other failures, such as a full disk or a constraint, raise no alert; the caller finds them
  // through LastCode. A returned row also counts as false here.
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_ERROR || rc == SQLITE_MISUSE) {
    Alert(SqliteCodeName(rc), "CSqlStatement::Execute");
  }
  return false;
}

int CSqlStatement::ColumnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

std::string CSqlStatement::ColumnText(int index) {
  if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt)) return {};
  const unsigned char* text = sqlite3_column_text(m_stmt, index);
  if (!text) return {};
  // The length is asked for after the text, since sqlite3_column_text may convert the value and
  // change its byte count.
  std::string value(reinterpret_cast<const char*>(text),
                    static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, index)));
  // Text that is not UTF-8 was written in the handheld's own code page; read it as such rather
  // than lose it to replacement characters.
  if (!IsValidUtf8(value)) {
    std::string converted;
    if (ConvertToUtf8(value, "GB18030", &converted)) return converted;
  }
  // Valid UTF-8, or the raw bytes when the conversion failed.
  return value;
}

}  // namespace tavrel
