// Builds sample handheld devices in a folder: the folder layout, the databases with the
// column positions the loaders rely on, photos, config.xml and user.db3. Used by the tests,
// by `tavrel-sim make-device` and by the demo. Paths follow the default settings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tavrel::sample {

// Full paths of a device's files under `root` (which ends with '/').
struct DeviceLayout {
  explicit DeviceLayout(const std::string& root);
  std::string root, dezDb, checkDb, userDb, configXml, photoDir, blacklistDir;
};

// Creates the folders, the three databases with their (empty) tables, config.xml holding
// `checkpointId` (no file when it is empty) and a T_Device row holding `imei`.
// Throws std::runtime_error on failure.
void CreateDeviceSkeleton(const std::string& root, const std::string& checkpointId,
                          const std::string& imei);

// Inserts one row into `table` of the database at `dbPath`, values by column position;
// columns beyond `values` stay NULL.
void InsertRow(const std::string& dbPath, const std::string& table,
               const std::vector<std::string>& values);

// Runs SQL text on the database at `dbPath` (creating it when missing).
void ExecSql(const std::string& dbPath, const std::string& sql);

// Column names of a table by position.
const std::vector<std::string>& TableColumns(const std::string& table);

struct SampleOptions {
  int cars = 3, persons = 3, articles = 3, checkPersons = 3, checkCars = 3;
  std::size_t photoBytes = 4096;  // per photo; 0 writes no photos
  std::string checkpointId = "320100000001";
  std::string imei = "860000000000001";
  unsigned seed = 1;
};

// A complete sample device with waiting records of every kind, their photos and a blacklist
// folder (with Check.db3). Throws std::runtime_error on failure.
void MakeSampleDevice(const std::string& root, const SampleOptions& options);

}  // namespace tavrel::sample
