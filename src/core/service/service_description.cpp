#include "service/service_description.h"

#include <array>

namespace tavrel {

namespace {

// Never destroyed: a worker still finishing a call while the process exits may read it.
const std::array<ServiceOperation, 6>& Operations() {
  static const auto* operations = new std::array<ServiceOperation, 6>{{
      {"getServiceInfo", {}},
      {"uploadCar", {"companyId", "deviceId", "carJson"}},
      {"uploadPerson", {"companyId", "deviceId", "personJson"}},
      {"uploadArticle", {"companyId", "deviceId", "goodsJson"}},
      {"uploadCheckCar", {"companyId", "deviceId", "checkCarJson"}},
      {"uploadCheckPerson", {"companyId", "deviceId", "checkPersonJson"}},
  }};
  return *operations;
}

}  // namespace

const ServiceOperation& GetServiceInfoOperation() { return Operations()[0]; }

const ServiceOperation* FindServiceOperation(const std::string& name) {
  for (const auto& op : Operations()) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace tavrel
