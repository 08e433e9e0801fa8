// Thin access to one device database: one connection (CDbSQLite) and the statements prepared
// on it (CSqlStatement). Each operation opens, runs one or two statements and closes; nothing
// is shared between threads. Values are bound, never pasted into SQL text. Steps that fail
// with busy, error or misuse are shown through the alert hook and answered with false.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel {

// How long a connection waits out a lock held by another program (the handheld's own
// software, a second Tavrel) before a step fails as busy.
inline constexpr std::chrono::milliseconds kDefaultBusyWait{3000};

class CDbSQLite {
 public:
  explicit CDbSQLite(std::chrono::milliseconds busyWait = kDefaultBusyWait)
      : m_busyWait(busyWait) {}
  virtual ~CDbSQLite();
  CDbSQLite(const CDbSQLite&) = delete;
  CDbSQLite& operator=(const CDbSQLite&) = delete;

  // Opens an existing database file for reading and writing. A missing file is not created
  // (reading must never leave files on the device): the answer is then false. With `confineTo`
  // (the device root) the file must be a regular file on the device, links resolved.
  bool Open(const std::string& path, const std::string& confineTo = {});

  sqlite3* handle() const { return m_db; }
  // Rows changed by the last update or delete that ran on this connection.
  int Changes() const;

 private:
  sqlite3* m_db = nullptr;
  std::string m_path;
  std::chrono::milliseconds m_busyWait;
};

class CSqlStatement {
 public:
  // Prepares `sql` on `db`. A failed preparation is silent here and shows up at the first step
  // as a misuse. `db` must outlive the statement.
  CSqlStatement(CDbSQLite& db, const std::string& sql);
  virtual ~CSqlStatement();
  CSqlStatement(const CSqlStatement&) = delete;
  CSqlStatement& operator=(const CSqlStatement&) = delete;

  // Binds UTF-8 text to the 1-based parameter `index`.
  bool BindText(int index, const std::string& text);
  bool BindInt64(int index, std::int64_t value);
  // Steps a query: true when a row is available; false when done or on failure.
  bool NextRow();
  // Steps an update or delete: true when it ran to completion.
  bool Execute();
  // Number of columns the statement returns (0 when it could not be prepared).
  int ColumnCount() const;
  // Column `index` (0-based) of the current row as UTF-8 text (text in another encoding is read
  // as GB18030); NULL and missing columns read as "".
  std::string ColumnText(int index);
  std::int64_t ColumnInt64(int index);

  // The primary result code of the last step (or of the failed preparation): SQLITE_ROW or
  // SQLITE_DONE after a good step; anything else says why the statement stopped.
  int LastCode() const { return m_lastCode; }
  // True when the last step ended the statement normally (a row, or the end of the rows).
  bool Succeeded() const;
  // The last code's name, e.g. "SQLITE_BUSY".
  std::string LastCodeName() const;

 private:
  // The code a step reports when the statement could not be prepared: misuse for a statement
  // the database cannot take, the preparation's own code (busy, damaged, I/O) otherwise.
  int UnpreparedCode() const;

  sqlite3_stmt* m_stmt = nullptr;
  int m_prepareCode = 0;
  int m_lastCode = 0;
};

// The name of an SQLite result code ("SQLITE_BUSY"), for boxes and reasons.
std::string SqliteCodeName(int code);

}  // namespace tavrel
