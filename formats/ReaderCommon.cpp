/*
 * Small steps shared by the document readers: turning exceptions into a message, and appending
 * attributes, special characters and pictures to a paragraph. A special character or picture goes
 * into Content as a code and into PlainText as one byte, and the two must stay in step; attribute
 * codes go into Content only.
 */
#include "formats/ReaderCommon.h"

#include <exception>
#include <new>

#include "base/ResConst.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/PictureImages.h"
#include "services/FontManager.h"

namespace qm {

// Out of memory is caught first, since it derives from std::exception.
bool RunReader(const std::function<void()>& parse, const std::string& fileName, std::string& errorMessage) {
  std::string error;
  try {
    parse();
    return true;
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  try {
    errorMessage = AnsiStrResManager().FormatMsg(440, error, fileName);
  } catch (const std::exception&) {
    // Building the message can throw as well; then the bare error text has to do.
    errorMessage = error;
  }
  return false;
}

void AppendAttrChanges(TParagraph& par, const TCharAttrs& attrs, TCharAttrs& shown) {
  for (int slot = 0; slot < caCount; ++slot)
    if (attrs[slot] != shown[slot]) AppendCode(par.Content, static_cast<uint8_t>(slot), attrs[slot]);
  shown = attrs;
}

void AppendSpecialChar(TParagraph& par, uint8_t kind) {
  AppendCode(par.Content, fcSpecial, kind);
  par.PlainText.AppendByte(kind);
}

bool AppendPicture(TDocument& doc, TParagraph& par, TEmbeddedData picture) {
  // Checked before the picture is moved away.
  const bool sound = PictureDataSound(picture);
  doc.Embedded.push_back(std::move(picture));
  // The code holds a number counted from 1: the first picture is 1, at index 0.
  AppendCode(par.Content, fcPicture, static_cast<int32_t>(doc.Embedded.size()));
  par.PlainText.AppendByte(skPicture);
  return sound;
}

TTextDefaults TemplateTextDefaults(const TDocument* tmpl, TFontManager* fonts, TDocument& doc) {
  TTextDefaults d{ProgramDefaultCharAttrs(), ProgramDefaultParAttrs()};
  if (!tmpl || tmpl->ParagraphCount() == 0) return d;
  const TParagraph& first = tmpl->GetParagraphs(0);
  d.Chars = first.CharAttrsAtConst(0);
  d.Pars = first.Attrs;
  const int32_t font = d.Chars[caFont];
  if (fonts && font >= 0 && font < fonts->RegisteredFontCount())
    d.Chars[caFont] = fonts->FontWithCharSet(fonts->GetRegisteredFonts(font).FontNumber, fonts->DefaultCharSet());
  // A template language of 0 means none is set: the text then takes the program's language, while
  // the document keeps the 0.
  d.Chars[caLanguage] = tmpl->DefaultLanguage != 0 ? tmpl->DefaultLanguage : ProgramDefaultCharAttrs()[caLanguage];
  doc.DefaultLanguage = tmpl->DefaultLanguage;
  return d;
}

}  // namespace qm
