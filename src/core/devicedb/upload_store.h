// One connection to a kind's database for a whole upload run, and the write transaction in
// which each record is settled. The mark (kinds 0–2) or delete (kinds 3–4) of a record is made
// before the record is sent and committed only once the server has accepted it, so that a
// device that cannot take the change is found while nothing has left yet, and a change that
// reached further than the one row (a trigger) is undone before anything is sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "devicedb/sqlite_db.h"
#include "util/status.h"

namespace tavrel {

class UploadStore {
 public:
  UploadStore() = default;
  // Rolls back a transaction left open.
  ~UploadStore();
  UploadStore(const UploadStore&) = delete;
  UploadStore& operator=(const UploadStore&) = delete;

  // Opens the database of `kind` on `device` and checks that it can be written at all.
  Status Open(const DeviceLayout& device, RecordKind kind);

  CDbSQLite& db() { return m_db; }

  // Takes the database's write lock (waiting out a brief one) for the next record.
  Status Begin();
  // Marks or deletes exactly `row` inside the transaction. kMarkReachedOtherRows: a trigger
  // marked, unmarked or deleted another record of the table too (its writes to other tables, or
  // to the row's other columns, are its own business); any other error: the database could not
  // take it.
  Status SettleRow(const RecordRow& row);
  Status Commit();
  // Undoes the open transaction, if any.
  void Rollback();

 private:
  Status Execute(const char* sql);
  static std::string Census(const KindFacts& facts);
  static bool OnlyThisRowSettled(const KindFacts& facts, const std::vector<double>& before,
                                 const std::vector<double>& after, std::int64_t rowid);

  CDbSQLite m_db;
  RecordKind m_kind = RecordKind::Car;
  bool m_writeAheadLog = false;
  bool m_hasTriggers = true;
  bool m_inTransaction = false;
};

}  // namespace tavrel
