// One loaded record per kind: plain texts, one field per JSON member, copied by value.
#pragma once

#include <string>

namespace tavrel {

// Every member starts as an empty string, with no null state, so a JSON member that was never set
// and one set to "" look the same here. The defaulted == compares member by member and exactly:
// "1" and "01" differ, and a field added later joins the comparison by itself.
struct CarRecord {
  std::string carId, companyId, deviceNum, terminalType, plateType, carType, brand, color,
      carNumber, engineId, vin, useNature, owner, carProperty, checkPointId, policeName, policeId,
      addTime, operateId, operateTime, photo1, photo2, photo3, photo4;

  bool operator==(const CarRecord&) const = default;
};

struct ArticleRecord {
  std::string companyId, deviceNum, terminalType, articleId, carId, articleType, drugType, memo,
      number, unit, checkPointId, policeName, policeId, addTime, operateId, operateTime, photo1,
      photo2, photo3, photo4;

  bool operator==(const ArticleRecord&) const = default;
};

struct PersonRecord {
  std::string companyId, deviceNum, terminalType, personId, carId, personType, name, bName, sex,
      birthday, nation, cardId, homeRegion, homeAddress, nowAddress, tel, workPlace, bodyMemo,
      checkPointId, policeName, policeId, addTime, operateId, operateTime, photo;

  bool operator==(const PersonRecord&) const = default;
};

// Unlike the three records above, a default-made one is not all empty, because two flags start
// with text.
struct CheckCarRecord {
  std::string id, hostName, carKind, brand, color, carCode, engineCode, frameCode, userName,
      checkTime, terminalType, checkPointId;
  // Flags are kept as text like the other fields, so code testing them compares with "0" or "1".
  std::string isAlarm = "0";
  std::string isReader = "1";

  bool operator==(const CheckCarRecord&) const = default;
};

struct CheckPersonRecord {
  std::string id, cardId, name, sex, birthday, nation, address, userName, checkTime, terminalType,
      checkPointId;
  // Same starting flags as CheckCarRecord.
  std::string isAlarm = "0";
  std::string isReader = "1";

  bool operator==(const CheckPersonRecord&) const = default;
};

}  // namespace tavrel
