#include "formats/TextFormats.h"

#include "formats/CodingManager.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "formats/TextReader.h"
#include "formats/TextWriter.h"

namespace qm {

void RegisterTextFormatIo() {
  TCodingManager& codings = TCodingManager::InstallDefault();
  TFormatIo io;
  io.Read = [](TInputWindow& in, TDocument& doc, TDocOpeningOptions& options) {
    TTextReadOptions ro;
    ro.Coding = TextCodingOf(doc.Format);
    if (ro.Coding < 0) ro.Coding = 0;
    ro.Template = options.Template;
    const TTextReadResult r = ReadText(in, doc, ro);
    if (r.DataLoss) doc.SetStateFlag(dsDataLoss, true);
    options.ParagraphCount = r.ParagraphCount;
    options.CharactersRead = r.CharCount;
    return true;
  };
  io.Write = [](TDocument& doc, std::string& out, const TDocSavingOptions& options) {
    TTextWriteOptions wo;
    wo.Coding = TextCodingOf(options.Format);
    if (wo.Coding < 0) wo.Coding = 0;
    wo.WholeDocument = options.WholeDocument;
    wo.Range = options.Range;
    wo.OneLine = (options.Flags & svTextOneLine) != 0;
    wo.FileTarget = options.Target == 0;
    WriteText(doc, wo, out);
    return true;
  };
  for (int k = 0; k < codings.CodingCount(); ++k) RegisterFormatIo(TCodingManager::CodingToFormat(k), io);
}

int TextFormatOfCodingName(std::string_view name) {
  const TCodingManager* codings = TCodingManager::Instance();
  if (!codings) return fmtNone;
  const int k = codings->FindCoding(name);
  return k < 0 ? fmtNone : TCodingManager::CodingToFormat(k);
}

}  // namespace qm
