// The five kinds of collected record, their tables, and what happens to a record on the device.
#pragma once

#include <string>

namespace tavrel {

// Also the index of the kind's radio button in the upload dialog.
enum class RecordKind : int { Car = 0, Person = 1, Article = 2, CheckPerson = 3, CheckCar = 4 };

inline bool IsCheckKind(RecordKind kind) {
  return kind == RecordKind::CheckPerson || kind == RecordKind::CheckCar;
}

// "车辆信息", "人员信息", "物品信息", "人员核查记录", "车辆核查记录"; "" for any other value.
std::string KindDisplayName(int kind);
inline std::string KindDisplayName(RecordKind kind) { return KindDisplayName(static_cast<int>(kind)); }

// The listing statement of the kind's waiting records; its first column is the record id.
std::string PendingQuery(RecordKind kind);

// Device-relative path (from the settings) of the database holding the kind's table.
std::string KindDatabaseSetting(RecordKind kind);

// Kinds 0–2: sets the upload mark and time of the record `id` in `dbPath`.
bool MarkUploaded(RecordKind kind, const std::string& dbPath, const std::string& id);
// Kinds 3–4: deletes the check record `id` from `dbPath`.
bool DeleteCheckRecord(RecordKind kind, const std::string& dbPath, const std::string& id);

// The device identity (F_IMEI of the first T_Device row) of the device at `deviceRoot`;
// "" when it cannot be read.
std::string ReadDeviceImei(const std::string& deviceRoot);

}  // namespace tavrel
