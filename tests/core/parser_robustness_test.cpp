// Outside bytes reach the XML reader (config.xml) and the SOAP response reader (the network):
// random mutations of good documents must never crash or hang them.
#include <random>

#include <gtest/gtest.h>

#include "config/xml_reader.h"
#include "service/soap_envelope.h"
#include "util/text.h"

namespace tavrel {
namespace {

// Takes the text by value, so the caller's good document stays intact for the next round. The
// generator is shared by reference, so successive calls make different changes.
std::string Mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 8);
  static const std::string pieces[] = {"<", ">", "/", "\"", "'", "&", "&#x", "]]>", "<!--",
                                       "<![CDATA[", "<?", "\xFF", "\xE4\xB8", "=", " ", "\0"};
  // An erase can empty the text, and the modulo below would then divide by zero.
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const std::size_t at = random() % text.size();
    switch (random() % 3) {
      // Removes one to four bytes; near the end, erase stops at the last one.
      case 0: text.erase(at, 1 + random() % 4); break;
      case 1: text.insert(at, pieces[random() % std::size(pieces)]); break;
      default: text[at] = static_cast<char>(random() & 0xFF);
    }
  }
  return text;
}

TEST(ParserRobustnessTest, MutatedDocuments) {
  const std::string config =
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY x \"y\">]><config a='1'><!-- c -->"
      "<checkpoint id=\"A&amp;&#66;\"/><x><![CDATA[<y>]]></x></config>";
  const std::string response =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>"
      "<uploadCarResponse xmlns=\"ZELK.PDA.DEZ.WebService\"><uploadCarResult xsi:nil=\"false\">"
      "0&#x8F66;</uploadCarResult></uploadCarResponse></soap:Body></soap:Envelope>";
  // The fixed seed makes the sequence repeatable, so a crash comes back in the same round on the
  // next run.
  std::mt19937 random(20261215);
  for (int i = 0; i < 3000; ++i) {
    XmlDocument doc;
    // Results are ignored on purpose: a mutated document may still be valid. Elements are entered
    // only after a successful search, as a real caller would do.
    if (doc.Parse(Mutate(config, random)) && doc.FindElement("config")) {
      doc.EnterElement();
      if (doc.FindElement("checkpoint")) doc.ReadAttribute("id");
    }
    std::optional<std::string> result;
    ParseSoapResponse(Mutate(response, random), "uploadCarResult", &result);
  }
}

}  // namespace
}  // namespace tavrel
