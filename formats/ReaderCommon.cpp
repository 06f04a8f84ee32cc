#include "formats/ReaderCommon.h"

#include <exception>
#include <new>

#include "base/ResConst.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/PictureImages.h"

namespace qm {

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
    errorMessage = error;
  }
  return false;
}

bool AppendPicture(TDocument& doc, TParagraph& par, TEmbeddedData picture) {
  const bool sound = PictureDataSound(picture);
  doc.Embedded.push_back(std::move(picture));
  AppendCode(par.Content, fcPicture, static_cast<int32_t>(doc.Embedded.size()));
  par.PlainText.AppendByte(skPicture);
  return sound;
}

}  // namespace qm
