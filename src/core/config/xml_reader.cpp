/*
 * Turns the text of an XML file into a flat index of elements and answers look-ups by element and
 * attribute name. Parse makes the text valid UTF-8, asks NextNode for one construct after another,
 * and keeps a stack of open elements to link each tag to its parent and siblings. All links are
 * indices into one vector, where 0 is the document and also means "none". FindElement,
 * EnterElement and ReadAttribute then move over or read that index, so Parse has to come first. An
 * ill-formed document is still indexed, and only Parse's answer tells the caller so.
 */
#include "config/xml_reader.h"

#include <algorithm>
#include <unordered_map>

#include "util/file_reader.h"
#include "util/text.h"

namespace tavrel {

namespace {

// Far larger than any configuration file; beyond it the reader refuses instead of eating
// memory (text and index together cost a few times the file).
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

constexpr std::size_t npos = std::string::npos;

// Every byte of a multi-byte character is above 0x60, so non-ASCII names start a tag too.
bool IsTagNameStart(char c) {
  // Without the cast, where char is signed, bytes from 0x80 up would be negative and fail the last
  // test.
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || b == ':' || b == '_' || b > 0x60;
}

bool IsBlankByte(char c) { return IsBlank(static_cast<unsigned char>(c)); }


// The text with every invalid sequence turned into U+FFFD, so the reader can work on bytes
// and still count characters.
std::string ValidUtf8(std::string text) {
  if (IsValidUtf8(text)) return text;
  std::string out;
  out.reserve(text.size());
  // The loop has no step of its own: DecodeNextUtf8 moves i past what it read.
  for (std::size_t i = 0; i < text.size();) AppendUtf8(out, DecodeNextUtf8(text, &i));
  return out;
}

// Fills "%s" with a and "%d" with n, so "Incorrect %s at offset %d" with "tag" and 12 gives
// "Incorrect tag at offset 12". Looking at p[1] stays inside the text, because the closing zero
// follows the last character.
std::string Describe(const char* format, const std::string& a, std::size_t n) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += a;
      ++p;
    } else if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(n);
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

bool IsDigit(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Entity and character-reference decoding of an attribute value.
std::string DecodeAttributeValue(std::string_view v) {
  // The value is decoded in one pass and output is never read again, so "&amp;lt;" gives "&lt;"
  // and not "<".
  static const struct {
    std::string_view entity;
    char character;
  } kEntities[] = {{"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out.push_back(v[i]);
      continue;
    }
    bool done = false;
    for (const auto& e : kEntities) {
      if (v.substr(i, e.entity.size()) == e.entity) {
        out.push_back(e.character);
        // One less than the entity's length, since the loop's own ++i takes the last step.
        i += e.entity.size() - 1;
        done = true;
        break;
      }
    }
    if (done) continue;
    if (i + 1 < v.size() && v[i + 1] == '#') {
      const bool hex = i + 2 < v.size() && v[i + 2] == 'x';
      const std::size_t first = i + (hex ? 3 : 2);
      // ";" among the next eight characters; the digits before it are ASCII, one byte each.
      std::size_t semicolon = v.find(';', first);
      // The limit leaves room for six decimal or five hexadecimal digits, so code cannot overflow.
      // "&#x41;" at i = 0 has first = 3 and the semicolon at 5, and gives 0x41, "A". The last test
      // refuses a reference without digits.
      if (semicolon != npos && semicolon <= i + 8 && semicolon > first) {
        char32_t code = 0;
        bool digits = true;
        for (std::size_t k = first; k < semicolon; ++k) {
          if (!IsDigit(v[k], hex)) {
            digits = false;
            break;
          }
          // IsDigit has passed the character, so setting bit 0x20 only turns A-F into a-f: "F"
          // becomes "f", then 15.
          const char32_t d = (v[k] <= '9') ? v[k] - '0' : ((v[k] | 0x20) - 'a' + 10);
          code = code * (hex ? 16 : 10) + d;
        }
        // A reference to no character (0, a surrogate, past U+10FFFF) stays as written.
        if (digits && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
          AppendUtf8(out, code);
          i = semicolon;
          continue;
        }
      }
    }
    // An "&" that starts nothing known is kept, and the characters after it are copied by the next
    // rounds: "&foo;" stays "&foo;".
    out.push_back(v[i]);
  }
  return out;
}

}  // namespace

bool ReadFileAsText(const std::string& path, std::string* text, std::string* status,
                    const std::string& confineTo) {
  std::string bytes;
  if (ReadFileBounded(path, kMaxFileBytes, &bytes, confineTo) != FileError::kNone) return false;
  // Taken before the move below gives the bytes away; the status reports the file's size, not that
  // of the repaired text.
  const std::size_t byteCount = bytes.size();
  *text = ValidUtf8(std::move(bytes));
  if (status) {
    *status = std::to_string(byteCount) + " bytes to " + std::to_string(CountChars(*text)) +
              " wide chars";
  }
  return true;
}

std::size_t CountChars(std::string_view utf8) {
  std::size_t chars = 0;
  // Continuation bytes have the form 10xxxxxx, so counting all others counts characters: C3 A9 is
  // one, because only C3 passes.
  for (char c : utf8) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return chars;
}

// One construct of the text as NextNode saw it. Text, comments, processing instructions, CDATA and
// doctypes are all kOther, which Parse skips. format and construct are set only for kError and
// kUnterminated.
struct XmlDocument::Node {
  enum Kind { kEnd, kStartTag, kEmptyTag, kEndTag, kOther, kError, kUnterminated };
  Kind kind = kEnd;
  std::size_t start = 0;  // offset of '<' (or of the text)
  std::size_t next = 0;   // offset after the node
  // For errors: the sentence's format and the construct it names; the offset is `start`.
  const char* format = nullptr;
  const char* construct = nullptr;
};

// Classifies the construct at byte o without changing the document. Except at the end of the text,
// next is greater than o in every outcome, which is what makes Parse's loop end.
XmlDocument::Node XmlDocument::NextNode(std::size_t o) const {
  const std::string& t = m_text;
  const std::size_t n = t.size();
  Node node;
  node.start = o;
  if (o >= n) return node;
  // Answers 0 past the end, so looking ahead needs no bounds check of its own.
  auto at = [&](std::size_t i) -> char { return i < n ? t[i] : 0; };
  auto unterminated = [&](const char* construct) {
    node.kind = Node::kUnterminated;
    node.format = "%s at offset %d unterminated";
    node.construct = construct;
    // Nothing after an unterminated construct is read: the next call finds the end of the text.
    node.next = n;
    return node;
  };
  auto incorrect = [&](const char* what) {
    node.kind = Node::kError;
    node.format = "Incorrect %s at offset %d";
    node.construct = what;
    node.next = o + 1;  // the rest reads as text
    return node;
  };
  auto endingAt = [&](std::string_view terminator, std::size_t from, const char* construct) {
    std::size_t end = t.find(terminator, from);
    if (end == npos) return unterminated(construct);
    node.kind = Node::kOther;
    node.next = end + terminator.size();
    return node;
  };

  // Text is not judged, wherever it stands, so a leading byte-order mark or blanks before the root
  // are no error.
  if (t[o] != '<') {
    std::size_t lt = t.find('<', o);
    node.kind = Node::kOther;
    node.next = (lt == npos) ? n : lt;
    return node;
  }
  if (o + 1 >= n) return unterminated("tag");
  const char c = t[o + 1];
  if (c == '/') {
    std::size_t gt = t.find('>', o + 2);
    if (gt == npos) return unterminated("Element end tag");
    node.kind = Node::kEndTag;
    node.next = gt + 1;
    return node;
  }
  if (c == '?') return endingAt("?>", o + 2, "Processing instruction");
  if (c == '!') {
    const char d = at(o + 2);
    if (o + 2 >= n) return unterminated("Doctype");
    if (d == '-') {
      if (o + 3 >= n) return unterminated("Comment");
      if (at(o + 3) != '-') return incorrect("comment tag");
      return endingAt("-->", o + 4, "Comment");
    }
    if (d == '[') {
      if (o + 3 >= n) return unterminated("CDATA Section");
      if (at(o + 3) != 'C') return incorrect("tag");
      return endingAt("]]>", o + 4, "CDATA Section");
    }
    if (d == 'D') {
      // Declarations inside the doctype have their own ">", which must not end it. In "<!DOCTYPE a
      // [<!ELEMENT b ANY>]>" the scan jumps from the inner "<!" to its ">", and the last ">"
      // closes the doctype. Starting at the "D" keeps the outer "<!" from being taken for an inner
      // one.
      for (std::size_t i = o + 2; i < n; ++i) {
        if (t[i] == '<' && at(i + 1) == '!') {
          std::size_t gt = t.find('>', i + 2);
          if (gt == npos) break;
          i = gt;
        } else if (t[i] == '>') {
          node.kind = Node::kOther;
          node.next = i + 1;
          return node;
        }
      }
      return unterminated("Doctype");
    }
    if (d != 'E' && d != 'A' && d != 'N') return incorrect("! tag");
    return endingAt(">", o + 2, "Doctype");
  }
  if (!IsTagNameStart(c)) return incorrect("tag name character");

  std::size_t nameEnd = o + 1;
  while (nameEnd < n && !IsBlankByte(t[nameEnd]) && t[nameEnd] != '/' && t[nameEnd] != '>') {
    ++nameEnd;
  }
  // A ">" within quotes belongs to the value: "<a b="x>y">" ends at its last character.
  char quote = 0;
  std::size_t gt = npos;
  for (std::size_t i = nameEnd; i < n; ++i) {
    if (quote) {
      if (t[i] == quote) quote = 0;
    } else if (t[i] == '"' || t[i] == '\'') {
      quote = t[i];
    } else if (t[i] == '>') {
      gt = i;
      break;
    }
  }
  if (gt == npos) return unterminated("Element tag");
  bool empty = false;
  // The slash makes an empty tag only right after the name, a blank or a quote. In "<a b=c/>" it
  // belongs to the unquoted value, so this is a start tag; ReadAttribute reads "c/" there as well.
  if (t[gt - 1] == '/' && gt - 1 > o + 1) {
    const std::size_t slash = gt - 1;
    const char before = t[slash - 1];
    empty = slash == nameEnd || IsBlankByte(before) || before == '"' || before == '\'';
  }
  node.kind = empty ? Node::kEmptyTag : Node::kStartTag;
  node.next = gt + 1;
  return node;
}

// Counts from the start of the text at every call, so its cost grows with the offset; Parse calls
// it only inside the callables given to SetError.
std::size_t XmlDocument::CharOffset(std::size_t byteOffset) const {
  return CountChars(std::string_view(m_text).substr(0, byteOffset));
}

std::string XmlDocument::NameAt(std::size_t offset) const { return std::string(NameView(offset)); }

// The view points into m_text and is good only until that text changes. An end tag is matched by
// this same function, so both names stop at the same characters.
std::string_view XmlDocument::NameView(std::size_t offset) const {
  std::size_t end = offset;
  while (end < m_text.size() && !IsBlankByte(m_text[end]) && m_text[end] != '/' &&
         m_text[end] != '>') {
    ++end;
  }
  return std::string_view(m_text).substr(offset, end - offset);
}

std::uint32_t XmlDocument::AppendChild(std::uint32_t parent, std::size_t start,
                                       std::size_t tagLength, int depth) {
  const auto index = static_cast<std::uint32_t>(m_elements.size());
  Element e;
  e.start = static_cast<std::uint32_t>(start);
  // The length covers just the start tag until Parse finds the end tag; an empty or implicitly
  // ended element keeps this value.
  e.length = e.startTagLength = static_cast<std::uint32_t>(tagLength);
  e.depth = static_cast<std::uint16_t>(depth);  // the low 16 bits, as the index keeps them
  e.parent = parent;
  // This reference must not be used after the push_back below, which may move the elements; that
  // is why all linking comes first.
  Element& p = m_elements[parent];
  if (p.lastChild) {
    e.prevSibling = p.lastChild;
    m_elements[p.lastChild].nextSibling = index;
  } else {
    p.firstChild = index;
  }
  p.lastChild = index;
  m_elements.push_back(e);
  return index;
}

// An element whose end tag is missing: its children become its following siblings.
void XmlDocument::EndImplicitly(std::uint32_t index) {
  // With "<a><b><c></a>", c is first a child of b; ending b makes c the sibling after b, under a.
  // The depth recorded for c stays as it was.
  Element& e = m_elements[index];
  e.endedImplicitly = true;
  if (!e.firstChild) return;
  // Kept aside because the lines below overwrite these links.
  const std::uint32_t first = e.firstChild, last = e.lastChild, after = e.nextSibling;
  for (std::uint32_t c = first; c; c = m_elements[c].nextSibling) m_elements[c].parent = e.parent;
  e.nextSibling = first;
  m_elements[first].prevSibling = index;
  m_elements[last].nextSibling = after;
  if (after) m_elements[after].prevSibling = last;
  else m_elements[e.parent].lastChild = last;
  e.firstChild = e.lastChild = 0;
}

// Takes a callable instead of a text, so the sentence is built only when it will be kept.
template <class MakeText>
void XmlDocument::SetError(MakeText&& makeText) {
  m_illFormed = true;
  // Only the first error is kept; counting characters for every later one would be quadratic.
  if (m_error.empty()) m_error = makeText();
}

bool XmlDocument::Parse(std::string text) {
  m_text = ValidUtf8(std::move(text));
  // Element 0 stands for the document and must exist before the first AppendChild, which links to
  // its parent.
  m_elements.assign(1, Element{});
  m_elements.reserve(m_text.size() / 64 + 8);
  m_error.clear();
  m_illFormed = false;
  m_parent = m_current = m_child = 0;
  if (m_text.empty()) {
    SetError([] { return std::string("Empty document"); });
    // Leaves before the root check below, which would put its own sentence in place of this one.
    return false;
  }

  std::vector<std::uint32_t> open;
  open.reserve(6);
  // The keys are views into m_text, which therefore must not change while the loop runs. Counts
  // are kept rather than flags because elements of one name can nest.
  std::unordered_map<std::string_view, std::size_t> openByName;
  std::size_t offset = 0;
  for (;;) {
    Node node = NextNode(offset);
    if (node.kind == Node::kEnd) break;
    offset = node.next;
    switch (node.kind) {
      case Node::kStartTag:
      case Node::kEmptyTag: {
        const std::uint32_t parent = open.empty() ? 0 : open.back();
        const std::uint32_t index = AppendChild(parent, node.start, node.next - node.start,
                                                static_cast<int>(open.size()));
        if (node.kind == Node::kStartTag) {
          open.push_back(index);
          ++openByName[NameView(node.start + 1)];
        }
        break;
      }
      case Node::kEndTag: {
        const std::string name = NameAt(node.start + 2);
        // Counting open elements by name answers a stray end tag without searching the stack,
        // which a file of many open tags and many stray ones would make quadratic.
        const auto counted = openByName.find(name);
        // Becomes the one-based stack position of the innermost open element with this name; 0
        // means there is none, and the end tag then changes no element.
        std::size_t k = 0;
        if (counted != openByName.end() && counted->second > 0) {
          k = open.size();
          while (k > 0 && NameView(m_elements[open[k - 1]].start + 1) != name) --k;
        }
        if (k == 0) {
          SetError([&] {
            return "No start tag for end tag '" + name + "' at offset " +
                   std::to_string(CharOffset(node.start));
          });
          break;
        }
        // Elements opened after the matching one lack an end tag. With a, b and c open, "</a>"
        // gives k = 1: b and c are ended implicitly, the stack shrinks to a, and a is closed
        // below.
        if (k < open.size()) {
          const Element& top = m_elements[open.back()];
          SetError([&] {
            return "End tag '" + name + "' at offset " +
                   std::to_string(CharOffset(node.start + 1)) + " does not match start tag '" +
                   NameAt(top.start + 1) + "' at offset " + std::to_string(CharOffset(top.start));
          });
          // Outermost first, so that each element's children move once.
          for (std::size_t j = k; j < open.size(); ++j) {
            EndImplicitly(open[j]);
            --openByName[NameView(m_elements[open[j]].start + 1)];
          }
          open.resize(k);
        }
        --openByName[NameView(m_elements[open.back()].start + 1)];
        Element& closed = m_elements[open.back()];
        // For "<a>x</a>" at offset 0 the end tag runs from 4 to 8, so length is 8 and endTagLength
        // 4.
        closed.length = static_cast<std::uint32_t>(node.next - closed.start);
        closed.endTagLength = static_cast<std::uint32_t>(node.next - node.start);
        open.pop_back();
        break;
      }
      case Node::kError:
        SetError([&] { return Describe(node.format, node.construct, CharOffset(node.start)); });
        m_elements[open.empty() ? 0 : open.back()].hasError = true;
        break;
      case Node::kUnterminated:
        SetError([&] { return Describe(node.format, node.construct, CharOffset(node.start)); });
        m_elements[open.empty() ? 0 : open.back()].hasError = true;
        break;
      default:
        break;
    }
  }
  // What is still open has no end tag. The stack is walked from the outermost element, so that one
  // is named if no error came before.
  for (std::uint32_t index : open) {
    const Element& e = m_elements[index];
    SetError([&] {
      return "Element '" + NameAt(e.start + 1) + "' at offset " +
             std::to_string(CharOffset(e.start)) + " not ended";
    });
    EndImplicitly(index);
  }

  // These two checks set m_error directly and so replace a sentence kept earlier. In "<a><b/>" the
  // unended a makes b its sibling, and the text becomes "Root element has sibling".
  const std::uint32_t root = m_elements[0].firstChild;
  if (!root) {
    m_illFormed = true;
    m_error = "No root element";
  } else if (m_elements[root].nextSibling) {
    m_illFormed = true;
    m_error = "Root element has sibling";
  }
  return !m_illFormed;
}

// Searches after the current element, or from the parent's first child when there is none, so
// repeated calls walk through siblings of the same name. When nothing matches the position stays
// where it was.
bool XmlDocument::FindElement(const std::string& name) {
  if (m_elements.size() <= 1) return false;
  const std::string& wanted = name;
  std::uint32_t candidate =
      m_current ? m_elements[m_current].nextSibling : m_elements[m_parent].firstChild;
  for (; candidate; candidate = m_elements[candidate].nextSibling) {
    const std::size_t begin = m_elements[candidate].start + 1;
    std::size_t end = begin;
    while (end < m_text.size() && !IsBlankByte(m_text[end]) &&
           std::string_view("<>=\\/?!").find(m_text[end]) == npos) {
      ++end;
    }
    const std::string_view elementName(m_text.data() + begin, end - begin);
    if (wanted.compare(0, elementName.size(), elementName) != 0 ||
        wanted.size() < elementName.size()) {
      continue;
    }
    // The element name is known to be a prefix of the wanted text; what follows must be nothing or
    // a delimiter. "config[1]" finds "config", but "config" does not find "conf", because "i"
    // comes next.
    const bool atEnd = wanted.size() == elementName.size() ||
                       std::string_view(" =/[]").find(wanted[elementName.size()]) != npos;
    if (!atEnd) continue;
    m_current = candidate;
    m_parent = m_elements[candidate].parent;
    m_child = 0;
    return true;
  }
  return false;
}

bool XmlDocument::EnterElement() {
  if (!m_current) return false;
  m_parent = m_current;
  // With no current element, the next FindElement starts at the first child of the new parent.
  m_current = m_child = 0;
  return true;
}

std::string XmlDocument::ReadAttribute(const std::string& name) const {
  if (!m_current) return {};
  const Element& e = m_elements[m_current];
  const std::string& wanted = name;
  const std::string_view tag(m_text.data() + e.start, e.startTagLength);
  // Steps over the "<" and the element name to where the attributes begin.
  std::size_t i = 1 + NameAt(e.start + 1).size();

  auto skipBlanks = [&] {
    while (i < tag.size() && IsBlankByte(tag[i])) ++i;
  };
  // Reads the token at i: quoted, or unquoted up to one of `stops`.
  auto readToken = [&](std::string_view stops) {
    if (tag[i] == '"' || tag[i] == '\'') {
      const char quote = tag[i++];
      // A quote that is never closed gives npos, which is cut to the end of the tag.
      const std::size_t end = std::min(tag.find(quote, i), tag.size());
      std::string_view value = tag.substr(i, end - i);
      i = std::min(end + 1, tag.size());
      return value;
    }
    const std::size_t begin = i;
    while (i < tag.size() && !IsBlankByte(tag[i]) && stops.find(tag[i]) == npos) ++i;
    return tag.substr(begin, i - begin);
  };

  for (;;) {
    skipBlanks();
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>' || tag[i] == '?') return {};
    if (tag[i] == '=') {  // a stray '=' names nothing
      ++i;
      continue;
    }
    // The tests above leave no stop character at i, so each token takes at least one character and
    // the loop ends.
    const std::string_view token = readToken("=>/?");
    skipBlanks();
    // An attribute without "=" has its own name as value: "checked" in "<a checked>" reads as
    // "checked".
    std::string_view value = token;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      skipBlanks();
      // Only ">" or a blank ends an unquoted value, so "a/b?c=d" is read whole.
      value = (i < tag.size()) ? readToken(">") : std::string_view();
    }
    // Returns at the first match, so of two attributes with the same name the earlier counts.
    if (token == wanted) return DecodeAttributeValue(value);
  }
}

std::string ReadCheckpointId(const std::string& path, const std::string& confineTo) {
  std::string text;
  if (!ReadFileAsText(path, &text, nullptr, confineTo)) return {};
  XmlDocument document;
  // An ill-formed file gives no id, even when the index holds a checkpoint.
  if (!document.Parse(std::move(text))) return {};
  if (!document.FindElement("config")) return {};
  // Cannot fail here, since the search above has just set the current element; without it the next
  // search would look beside config instead of inside it.
  document.EnterElement();
  if (!document.FindElement("checkpoint")) return {};
  return document.ReadAttribute("id");
}

}  // namespace tavrel
