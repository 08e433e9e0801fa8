// What an upload run says about a record beside its count: one settled without a second send,
// one sent again after a run was cut off, a wait for another upload of the same device.
#pragma once

#include <optional>
#include <string>

#include "devicedb/record_kind.h"
#include "translate.h"
#include "upload/record_upload.h"

namespace tavrel {

// The sentence about `outcome`: a record settled from the journal (an earlier run was ended
// before its mark, or the device's database came back from a copy), or one the server may now
// hold twice; "" for any other outcome.
std::string UploadNoteText(const UploadOutcome& outcome, const Translate& tr);

// Another upload of the same device holds its database while a record of `other` is on its way.
std::string WaitingForUploadText(std::optional<RecordKind> other, const Translate& tr);

// The journal's mark of an attempt the server may hold twice: "可能重复".
std::string MaybeTwiceText(const Translate& tr);

}  // namespace tavrel
