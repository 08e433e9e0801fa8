// Any bytes as a device's config.xml: the reader must not crash, hang or leak, answers valid
// UTF-8, and reading the file gives the same checkpoint identifier as parsing its text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/xml_reader.h"
#include "fuzz_support.h"

namespace tavrel {
namespace {

// The same steps as ReadCheckpointId, on text already in memory.
std::string CheckpointIdOf(const std::string& text) {
  XmlDocument document;
  if (!document.Parse(text)) return {};
  if (!document.FindElement("config")) return {};
  document.EnterElement();
  if (!document.FindElement("checkpoint")) return {};
  return document.ReadAttribute("id");
}

// Finds, reads and enters elements of that name as deep as they nest, in whatever index an
// ill-formed document left.
void Explore(XmlDocument& document, const std::string& name, int depth) {
  for (int found = 0; found < 8 && document.FindElement(name); ++found) {
    for (const char* attribute : {"id", "a", "", name.c_str()}) {
      FUZZ_CHECK(fuzz::IsValidUtf8(document.ReadAttribute(attribute)));
    }
    if (depth < 3 && document.EnterElement()) Explore(document, name, depth + 1);
  }
}

// A name taken from the input, so the walk also finds elements the input named itself.
std::string FirstTagName(const std::string& text) {
  const std::size_t lt = text.find('<');
  if (lt == std::string::npos) return "config";
  std::size_t end = lt + 1;
  while (end < text.size() && end - lt < 16 && text[end] != ' ' && text[end] != '>' &&
         text[end] != '/') {
    ++end;
  }
  return text.substr(lt + 1, end - lt - 1);
}

}  // namespace
}  // namespace tavrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string id = CheckpointIdOf(bytes);
  FUZZ_CHECK(fuzz::IsValidUtf8(id));

  XmlDocument document;
  const bool wellFormed = document.Parse(bytes);
  FUZZ_CHECK(wellFormed == document.ErrorText().empty());
  FUZZ_CHECK(fuzz::IsValidUtf8(document.ErrorText()));
  Explore(document, FirstTagName(bytes), 0);
  XmlDocument again;
  again.Parse(bytes);
  Explore(again, "config", 0);

  // The file path costs a write per input; one input in four is enough to keep both in step.
  if ((size + (size ? data[0] : 0)) % 4 == 0) {
    const std::string path = fuzz::ScratchDir() + "config.xml";
    fuzz::WriteWholeFile(path, bytes);
    FUZZ_CHECK(ReadCheckpointId(path) == id);
    FUZZ_CHECK(ReadCheckpointId(path, fuzz::ScratchDir()) == id);
  }
  return 0;
}
