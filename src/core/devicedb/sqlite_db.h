// Thin access to one device database: one connection (CDbSQLite) and the statements prepared
// on it (CSqlStatement). Each operation opens, runs one or two statements and closes; nothing
// is shared between threads. Values are bound, never pasted into SQL text. Steps that fail
// with busy, error or misuse are shown through the alert hook and answered with false.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel {

class CDbSQLite {
 public:
  CDbSQLite() = default;
  virtual ~CDbSQLite();
  CDbSQLite(const CDbSQLite&) = delete;
  CDbSQLite& operator=(const CDbSQLite&) = delete;

  // Opens an existing database file for reading and writing. A missing file is not created
  // (reading must never leave files on the device): the answer is then false.
  bool Open(const std::string& path);

  sqlite3* handle() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
  std::string m_path;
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
  // Steps a query: true when a row is available; false when done or on failure.
  bool NextRow();
  // Steps an update or delete: true when it ran to completion.
  bool Execute();
  // Number of columns the statement returns (0 when it could not be prepared).
  int ColumnCount() const;
  // Column `index` (0-based) of the current row as text; NULL and missing columns read as "".
  std::string ColumnText(int index);

 private:
  sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace tavrel
