// Reading and writing the "error" element.
#include "model/TarvexExceptions.h"

void ReadErrorElement(TVQXMLReader& Reader, TTarvexErrorType& ErrorType, std::u16string& Text) {
  if (!Reader.ReadAttribute() || !Reader.Prefix.empty() || Reader.Name != u"type")
    RaiseXMLMissingAttribute(u"type", u"Error");
  std::u16string Token;
  Reader.ValueAsToken(Token);
  // ErrorType is assigned before the rest of the element is checked, so it may already have
  // changed when a later step raises.
  ErrorType = StrToErrorType(Token);
  if (Reader.ReadAttribute()) RaiseXMLInvalidAttribute(Reader.Name, u"Error");
  Reader.ReadTextElement(u"error", Text);
}

void WriteErrorElement(TVQXMLWriter& Writer, TTarvexErrorType ErrorType, std::u16string_view Text) {
  Writer.WriteOpeningTag("error");
  Writer.WriteRawAttribute("type", ErrorTypeTable.Word(ErrorType));
  // An empty message ends the element within its opening tag, so only the other branch writes a
  // closing tag.
  if (Text.empty())
    Writer.CloseEmptyTag();
  else {
    Writer.WriteText(Text);
    Writer.WriteClosingTag("error");
  }
}
