// Loading one record whole from the device: its row (the first one of that id still waiting),
// its coded columns cut to their codes, the checkpoint identifier, and its photos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "devicedb/records.h"
#include "devicedb/sqlite_db.h"
#include "util/file_reader.h"
#include "util/status.h"
#include "util/unique_fd.h"

namespace tavrel {

// One photo of a record. Open (a valid fd) when there is a file to send; closed for a photo
// that is not on the device (missing, empty, not a regular file, or off the device), which is
// sent as the empty text.
struct PhotoFile {
  const char* field = nullptr;  // the record field it fills
  std::string path;
  UniqueFd fd;
  std::uint64_t size = 0;
};

// What tells a photo file from another, or from itself changed: kept when a request is written
// ahead, compared when the record's turn comes.
struct PhotoStamp {
  bool present = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0, changedNanoseconds = 0;  // set by any write, by no one at will
  bool operator==(const PhotoStamp&) const = default;
};

// The stamps of open photos, in their order.
std::vector<PhotoStamp> StampsOf(const std::vector<PhotoFile>& photos);

// Whether the stamps can tell a rewrite: their file system keeps times finer than a second (a
// FAT medium keeps two seconds, within which a photo of the same size could be taken again).
bool StampsTellRewrites(const std::vector<PhotoStamp>& stamps);

// DocumentDigest of each open photo's bytes, read without moving its position; "" for a photo
// that is not there or cannot be read whole.
std::vector<std::string> PhotoDigests(const std::vector<PhotoFile>& photos);

template <class Record>
struct LoadedRecord {
  Record record;
  RecordRow row;
  std::vector<PhotoFile> photos;  // one per photo field, in the record type's field order
};

// Reads the first waiting row of record `id` (kinds 0–2: F_ISUPLOAD '0'; kinds 3–4: the first
// row of that id) into `loaded`, stores `checkpointId` in its checkpoint field and opens its
// photos; photo fields stay empty until ReadPhotoTexts. An error says why the record could not
// be read: the database not openable, the row gone, a lock or I/O error, a photo that is there
// but cannot be read. A record that could not be read must not be sent.
template <class Record>
Status LoadRecord(const DeviceLayout& device, const std::string& id,
                  const std::string& checkpointId, LoadedRecord<Record>* loaded);

// The same for the waiting row at `row.rowid` on the open connection `db` (of the record type's
// database), its photos opened beneath `root` (the device root): an error when that row no
// longer waits or no longer holds the id `row.id`.
template <class Record>
Status LoadRecordAt(CDbSQLite& db, const DeviceLayout& device, const RootFolder& root,
                    const RecordRow& row, const std::string& checkpointId,
                    LoadedRecord<Record>* loaded);

// Reads every open photo into its field as Base64 text, closing it.
template <class Record>
Status ReadPhotoTexts(LoadedRecord<Record>* loaded);

// The checkpoint identifier of the device's config.xml; "" when it cannot be read.
std::string ReadDeviceCheckpointId(const DeviceLayout& device);

// The text before the first space; the whole text when it has none.
std::string CodePart(const std::string& text);
// The text without its 年, 月 and 日 characters.
std::string WithoutDateChars(std::string text);

// Path of a record's photo: number 1–4 ("<id>z<n>.jpg"), or 0 for a person's ("<id>.jpg"), in
// the day folder "20" + characters 12–17 of the id. Empty for an id that could leave the
// photo folder ('/') or cut the path short (NUL).
std::string PhotoPath(const DeviceLayout& device, const std::string& id, int number);

}  // namespace tavrel
