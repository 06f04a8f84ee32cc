// What the document readers share: the message of a failed read, the way a picture enters the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/Attrs.h"

namespace qm {

class TDocument;
class TFontManager;
class TParagraph;
struct TEmbeddedData;

// Runs parse(); when it throws, message 440 with the exception's text and the file name goes to
// errorMessage (out of memory is reported as such) and the result is false.
bool RunReader(const std::function<void()>& parse, const std::string& fileName, std::string& errorMessage);

// Codes at the end of par's content for the attributes of attrs that differ from shown, the
// attributes in force there; shown becomes attrs.
void AppendAttrChanges(TParagraph& par, const TCharAttrs& attrs, TCharAttrs& shown);
// A special character (skTab, skParagraphEnd...) at the end of par.
void AppendSpecialChar(TParagraph& par, uint8_t kind);

// Adds the picture to the document's objects and refers to it at the end of par's content. False
// when its data is damaged: it is kept as it came but will only show as a frame.
bool AppendPicture(TDocument& doc, TParagraph& par, TEmbeddedData picture);

// The attributes text starts with when the open routine loaded a default template for it: the
// template's first character attributes, its font in the system default charset and its default
// language (which becomes the document's), and its first paragraph's attributes. Without a
// template (null) the program defaults.
struct TTextDefaults {
  TCharAttrs Chars;
  TParAttrs Pars;
};
TTextDefaults TemplateTextDefaults(const TDocument* tmpl, TFontManager* fonts, TDocument& doc);

}  // namespace qm
