// Writing one element of the item tree to text and reading it back, for the model tests.
#pragma once

#include <string>

#include "model/TarvexFSItems.h"
#include "model/TarvexTypes.h"
#include "platform/stream.h"

template <class T>
std::string SaveTree(const T& F, TFSSaveScope Scope) {
  TMemoryStream stream;
  TTarvexXMLWriter writer(stream, false);
  F.SaveToXML(writer, Scope);
  writer.Flush();
  return stream.Bytes();
}

// Reads one element of Text into Into; the error message, or "" when it was accepted.
template <class T>
std::u16string LoadTree(const std::string& Text, T& Into) {
  TMemoryStream stream("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Text);
  TTarvexXMLReader reader(stream);
  try {
    reader.ReadHeader();
    reader.ReadTag();
    Into.ReadXML(reader);
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"";
}
