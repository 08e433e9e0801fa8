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
const ServiceOperation& UploadCarOperation() { return Operations()[1]; }
const ServiceOperation& UploadPersonOperation() { return Operations()[2]; }
const ServiceOperation& UploadArticleOperation() { return Operations()[3]; }
const ServiceOperation& UploadCheckCarOperation() { return Operations()[4]; }
const ServiceOperation& UploadCheckPersonOperation() { return Operations()[5]; }

const ServiceOperation* FindServiceOperation(const std::string& name) {
  for (const auto& op : Operations()) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace tavrel
