// A small XML reader: indexes the elements of a document with their positions in the text,
// checks that the document is well formed, and navigates by element name. Offsets count
// characters (code points) from the start of the text. Reads only; never writes XML.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

// Reads a whole file and decodes it from UTF-8 (invalid bytes become U+FFFD; a byte-order mark
// stays as a leading U+FEFF). `status`, when given, receives "<bytes> bytes to <chars> wide
// chars". False when the file cannot be opened or is too large to be a configuration file.
bool ReadFileAsText(const std::string& path, std::u32string* text, std::string* status = nullptr);

class XmlDocument {
 public:
  // Replaces the text, builds the element index and answers whether the document is well
  // formed. The position is reset to the document level.
  bool Parse(std::u32string text);

  // Moves to the next element named `name` on the current level.
  bool FindElement(const std::string& name);
  // Makes the current element the parent of the next search.
  bool EnterElement();
  // Decoded value of attribute `name` of the current element; empty when there is none.
  std::string ReadAttribute(const std::string& name) const;

  // The first parse error, as a sentence; empty when none.
  const std::string& ErrorText() const { return m_error; }

 private:
  struct Element {
    std::size_t start = 0;        // offset of the start tag's '<'
    std::size_t length = 0;       // whole element, '<' to the end of its end tag
    std::size_t startTagLength = 0;
    std::size_t endTagLength = 0;
    int depth = 0;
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
  std::u32string NameAt(std::size_t offset) const;
  std::uint32_t AppendChild(std::uint32_t parent, std::size_t start, std::size_t tagLength,
                            int depth);
  void EndImplicitly(std::uint32_t element);
  void SetError(const std::string& text);

  std::u32string m_text;
  std::vector<Element> m_elements;  // [0] is the document itself
  std::string m_error;
  bool m_illFormed = false;
  std::uint32_t m_parent = 0;
  std::uint32_t m_current = 0;
  std::uint32_t m_child = 0;
};

// The `id` of the first `checkpoint` child of the `config` root in the file at `path`;
// the empty text on any failure.
std::string ReadCheckpointId(const std::string& path);

}  // namespace tavrel
