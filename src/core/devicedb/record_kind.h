// The five kinds of collected record: every fact of a kind in one table, and what happens to
// a record on the device once the server has accepted it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/device_layout.h"
#include "util/status.h"

namespace tavrel {

// Also the index of the kind's radio button in the upload dialog.
enum class RecordKind : int { Car = 0, Person = 1, Article = 2, CheckPerson = 3, CheckCar = 4 };
inline constexpr int kRecordKindCount = 5;

// A listing column shown in the date display form; the check-person birthday loses its
// 年, 月 and 日 first.
struct DateColumn {
  int column;
  bool withoutDateChars = false;
};

struct KindFacts {
  const char* name;         // short name for commands and the journal: "car", "check-person"
  const char* table;
  const char* idColumn;
  const char* listing;      // the listing statement of waiting records; column 0 is the id
  const char* operation;    // the web service operation that takes the record
  bool inCheckDb;           // Check.db3 (deleted once accepted) or dez.db3 (marked uploaded)
  std::array<DateColumn, 2> dateColumns;  // column -1: none
};

const KindFacts& FactsOf(RecordKind kind);

inline bool IsCheckKind(RecordKind kind) { return FactsOf(kind).inCheckDb; }

// The kind named `name` ("car", "person", "article", "check-person", "check-car").
std::optional<RecordKind> KindNamed(std::string_view name);

// The listing statement of the kind's waiting records; its first column is the record id.
std::string PendingQuery(RecordKind kind);

// The database holding the kind's table, on the device of `layout`.
const std::string& KindDatabase(const DeviceLayout& layout, RecordKind kind);

// The condition that a row holds record `id`, with `id` bound to its two parameters. A listing
// shows a NULL id as the empty text, so the empty id also names rows whose id is NULL.
std::string IdMatches(const char* idColumn);

// One row of a kind's table: the record id it holds (as the listing shows it) and where it
// sits. Rows travel by their place from the listing to the mark; the id confirms that the row
// still holds the record that was listed there.
struct RecordRow {
  std::string id;
  std::int64_t rowid = 0;
};

// The device identity (F_IMEI of the first T_Device row) from the user database at
// `userDbPath`: "" when the database or the row is missing; an error when the database was
// there but could not be read (locked, damaged).
Status ReadDeviceImei(const std::string& userDbPath, std::string* imei,
                      const std::string& confineTo = {});

}  // namespace tavrel
