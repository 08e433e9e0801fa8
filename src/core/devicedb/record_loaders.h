// Loading one whole record by its id, with its checkpoint identifier and photos.
// `deviceRoot` is the device's root folder (ending with '/'); `dbPath` the full path of the
// kind's database on it. A record that cannot be read comes back with its initial values
// (all empty; isAlarm "0" and isReader "1" for the check kinds). Never reports a failure.
#pragma once

#include <string>

#include "devicedb/records.h"

namespace tavrel {

CarRecord LoadCarRecord(const std::string& deviceRoot, const std::string& dbPath,
                        const std::string& id);
ArticleRecord LoadArticleRecord(const std::string& deviceRoot, const std::string& dbPath,
                                const std::string& id);
PersonRecord LoadPersonRecord(const std::string& deviceRoot, const std::string& dbPath,
                              const std::string& id);
CheckCarRecord LoadCheckCarRecord(const std::string& deviceRoot, const std::string& dbPath,
                                  const std::string& id);
CheckPersonRecord LoadCheckPersonRecord(const std::string& deviceRoot, const std::string& dbPath,
                                        const std::string& id);

// The text before the first space; the whole text when it has none.
std::string CodePart(const std::string& text);
// The text without its 年, 月 and 日 characters.
std::string WithoutDateChars(std::string text);

// Path of a record's photo: number 1–4 ("<id>z<n>.jpg"), or 0 for a person's ("<id>.jpg"), in
// the day folder "20" + characters 12–17 of the id. Empty for an id that could leave the
// photo folder ('/', '\\' or "..").
std::string PhotoPath(const std::string& deviceRoot, const std::string& id, int number);

}  // namespace tavrel
