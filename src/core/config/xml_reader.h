// A small XML reader: indexes the elements of a document with their positions in the text,
// checks that the document is well formed, and navigates by element name. Offsets count
// characters (code points) from the start of the text. Reads only; never writes XML.
// The text is kept as UTF-8 (invalid sequences replaced by U+FFFD) and the index in 32-bit
// fields, so a parsed document costs a few times its file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Reads a whole file as UTF-8 text (each invalid sequence becomes U+FFFD; a byte-order mark
// stays as a leading U+FEFF). `status`, when given, receives "<bytes> bytes to <chars> wide
// chars". False when the file cannot be opened, is not a regular file, lies outside
// `confineTo` (when given), or is too large to be a configuration file. Never blocks.
bool ReadFileAsText(const std::string& path, std::string* text, std::string* status = nullptr,
                    const std::string& confineTo = {});

// Characters (code points) in valid UTF-8 text.
std::size_t CountChars(std::string_view utf8);

class XmlDocument {
 public:
  // Replaces the text, builds the element index and answers whether the document is well
  // formed. The position is reset to the document level.
  bool Parse(std::string text);

  // Moves to the next element named `name` on the current level.
  bool FindElement(const std::string& name);
  // Makes the current element the parent of the next search.
  bool EnterElement();
  // Decoded value of attribute `name` of the current element; empty when there is none.
  std::string ReadAttribute(const std::string& name) const;

  // The first parse error, as a sentence; empty when none.
  const std::string& ErrorText() const { return m_error; }

 private:
  // Byte offsets and lengths; the reader refuses files that 32 bits could not address.
  struct Element {
    std::uint32_t start = 0;  // offset of the start tag's '<'
    std::uint32_t length = 0;  // whole element, '<' to the end of its end tag
    std::uint32_t startTagLength = 0;
    std::uint32_t endTagLength = 0;
    std::uint16_t depth = 0;
    bool endedImplicitly = false;
    bool hasError = false;
    std::uint32_t parent = 0;
    std::uint32_t firstChild = 0;
    std::uint32_t lastChild = 0;
    std::uint32_t nextSibling = 0;
    std::uint32_t prevSibling = 0;
  };

  struct Node;
  Node NextNode(std::size_t offset) const;
  std::string NameAt(std::size_t offset) const;
  std::string_view NameView(std::size_t offset) const;
  std::size_t CharOffset(std::size_t byteOffset) const;
  std::uint32_t AppendChild(std::uint32_t parent, std::size_t start, std::size_t tagLength,
                            int depth);
  void EndImplicitly(std::uint32_t element);
  template <class MakeText>
  void SetError(MakeText&& makeText);

  std::string m_text;
  std::vector<Element> m_elements;  // [0] is the document itself
  std::string m_error;
  bool m_illFormed = false;
  std::uint32_t m_parent = 0;
  std::uint32_t m_current = 0;
  std::uint32_t m_child = 0;
};

// The `id` of the first `checkpoint` child of the `config` root in the file at `path`;
// the empty text on any failure. With `confineTo` (the device root) the file must lie on the
// device.
std::string ReadCheckpointId(const std::string& path, const std::string& confineTo = {});

}  // namespace tavrel
