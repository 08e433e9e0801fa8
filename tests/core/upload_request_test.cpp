/*
 * Checks that UploadRequestWriter, which builds a car upload in one pass, gives the same bytes and
 * digest as a slow reference path. Each round stores a car row and four photo files in a temporary
 * device, loads the record, and lets the writer read the photos while it writes. A second load
 * goes through ReadPhotoTexts, BuildCarJson and BuildSoapRequest for comparison. The other test
 * changes a photo between loading and writing, and expects an error.
 */
#include "upload/upload_request.h"

#include <gtest/gtest.h>

#include "util/document_digest.h"

#include "config/device_layout.h"
#include "config/settings.h"
#include "devicedb/record_kind.h"
#include "devicedb/record_loaders.h"
#include "sample_device.h"
#include "service/soap_envelope.h"
#include "support/temp_dir.h"
#include "upload/payload_json.h"

namespace tavrel {
namespace {

// The operation a car record goes up with, found as an upload run finds it.
const ServiceOperation& UploadCar() {
  return *FindServiceOperation(FactsOf(RecordKind::Car).operation);
}

// The request written in one pass equals the plain rendering: the document from the record with
// its photo texts, then the envelope around it, whatever the texts and photo sizes hold.
TEST(UploadRequestTest, WriterAgreesWithThePlainRendering) {
  test::ScopedSettings settings;
  EnsureDefaultSettings();
  test::TempDir device;
  sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  const DeviceLayout layout = MakeDeviceLayout(device.path());
  const std::string id = "320100000001261215080001000001";
  // The folder is 20 followed by 261215, the six digits at offset 12 of the id. The short id P1 in
  // the later test has no such digits, so its photo lies in plain 20.
  const std::string day = sample::DeviceLayout(device.path()).photoDir + "20261215/";
  test::MakeDirs(day);
  // The control text needs its explicit length, or the string would stop at the inner NUL; 33 also
  // takes in the literal's closing NUL. The bad UTF-8 covers a stray byte, a cut sequence, a
  // surrogate, a value above U+10FFFF and an overlong form.
  const std::string texts[] = {
      "",
      "plain ASCII",
      "quote \" backslash \\ slash / amp & lt < gt >",
      std::string("controls \x01\x1F\x7F\t\r\n\b\f and NUL \0 here", 33),
      "中文 䶮 😀 \u3000",
      "bad UTF-8 \xFF \xE8\xBD \xED\xA0\x80 \xF4\x90\x80\x80 \xC0\xAF end",
      "&#x0041; &amp; \\u0041",
  };
  const std::size_t photoSizes[] = {0, 1, 2, 3, 56, 57, 58, 114, 115, 57 * 2048 + 5};
  UploadRequestWriter writer;  // reused, as an upload run does
  for (std::size_t t = 0; t < std::size(texts); ++t) {
    std::vector<std::string> row(21, texts[t]);
    row[0] = id;
    row[19] = "0";
    sample::ExecSql(layout.dezDb, "DELETE FROM T_DEZ_CJCAR");
    sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
    for (int n = 1; n <= 4; ++n) {
      // Stepping by three spreads the sizes: text 0 takes indexes 3, 6, 9 and 2, so 3, 58, 116741
      // and 2 bytes. The first three texts together already use every size.
      const std::size_t size = photoSizes[(t + static_cast<std::size_t>(n) * 3) % std::size(photoSizes)];
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + t);
      test::WriteFile(day + id + "z" + std::to_string(n) + ".jpg", bytes);
    }

    LoadedRecord<CarRecord> loaded;
    ASSERT_TRUE(LoadRecord(layout, id, texts[t], &loaded).ok());
    ASSERT_TRUE(writer.Write(UploadCar(), texts[t], texts[t], &loaded).ok());

    // Loaded afresh because Write gets a pointer to its record, so the reference must not depend
    // on what it left there.
    LoadedRecord<CarRecord> reference;
    ASSERT_TRUE(LoadRecord(layout, id, texts[t], &reference).ok());
    ASSERT_TRUE(ReadPhotoTexts(&reference).ok());
    EXPECT_EQ(writer.envelope(),
              BuildSoapRequest(UploadCar(), {texts[t], texts[t], BuildCarJson(reference.record)}))
        << "text " << t;
    EXPECT_EQ(writer.digest(), DocumentDigest(writer.envelope())) << "text " << t;
  }
}

TEST(UploadRequestTest, APhotoThatChangesWhileReadFailsTheRecord) {
  test::ScopedSettings settings;
  EnsureDefaultSettings();
  test::TempDir device;
  sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  const DeviceLayout layout = MakeDeviceLayout(device.path());
  std::vector<std::string> row(21);
  row[0] = "P1";
  row[19] = "0";
  sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
  const std::string photo = sample::DeviceLayout(device.path()).photoDir + "20/P1z1.jpg";
  test::MakeDirs(sample::DeviceLayout(device.path()).photoDir + "20");
  test::WriteFile(photo, std::string(1000, 'x'));
  LoadedRecord<CarRecord> loaded;
  // Must come before the file is rewritten, so that the record is loaded while the photo still has
  // 1000 bytes.
  ASSERT_TRUE(LoadRecord(layout, "P1", "", &loaded).ok());
  test::WriteFile(photo, std::string(10, 'x'));  // cut short after it was found
  UploadRequestWriter writer;
  const Status status = writer.Write(UploadCar(), "", "", &loaded);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.path(), photo);
}

}  // namespace
}  // namespace tavrel
