// A readable notation for content streams, for the model's tests.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/ContentStream.h"
#include "base/FlexibleString.h"

namespace qm::test {

// Content streams written readably: text as itself, codes in braces.
//   {b1} attribute code, slot by letter: f s b i k u c x e v n l (font .. language)
//   {P} paragraph end  {L} line break  {G} page break  {T} tab  {N} nonbreaking space
//   {O} optional hyphen  {H} nonbreaking hyphen  {M} long dash  {S} short dash
//   {pic7} picture 7  {obj9} object 9
inline constexpr const char* kSlotLetters = "fsbikucxevnl";

inline TFlexibleString Stream(std::string_view notation) {
  TFlexibleString s;
  for (size_t i = 0; i < notation.size();) {
    if (notation[i] != '{') {
      s.AppendByte(static_cast<uint8_t>(notation[i++]));
      continue;
    }
    const size_t close = notation.find('}', i);
    const std::string body(notation.substr(i + 1, close - i - 1));
    i = close + 1;
    if (body.rfind("pic", 0) == 0) {
      AppendCode(s, fcPicture, std::stoi(body.substr(3)));
    } else if (body.rfind("obj", 0) == 0) {
      AppendCode(s, fcObject, std::stoi(body.substr(3)));
    } else if (body.size() == 1 && std::isupper(static_cast<unsigned char>(body[0]))) {
      const std::string kinds = "PLGT";
      const size_t k = kinds.find(body[0]);
      uint8_t kind = uint8_t{skOptionalHyphen};
      if (body[0] == 'N') kind = skNonbreakingSpace;
      if (body[0] == 'H') kind = skNonbreakingHyphen;
      if (body[0] == 'M') kind = skLongDash;
      if (body[0] == 'S') kind = skShortDash;
      if (k != std::string::npos) kind = static_cast<uint8_t>(skParagraphEnd + k);
      AppendCode(s, fcSpecial, kind);
    } else {
      const auto slot = static_cast<uint8_t>(std::strchr(kSlotLetters, body[0]) - kSlotLetters);
      AppendCode(s, slot, std::stoi(body.substr(1)));
    }
  }
  return s;
}

inline std::string Dump(const TFlexibleString& s) {
  std::string out;
  TContentWalker w(s);
  TContentItem it;
  while (w.Next(it)) {
    if (!it.IsCode) {
      out.append(reinterpret_cast<const char*>(s.Data()) + it.Offset, it.Size);
    } else if (IsAttrCode(it.Code.Code)) {
      out += std::string("{") + kSlotLetters[it.Code.Code] + std::to_string(it.Code.Value) + "}";
    } else if (it.Code.Code == fcPicture) {
      out += "{pic" + std::to_string(it.Code.Value) + "}";
    } else if (it.Code.Code == fcObject) {
      out += "{obj" + std::to_string(it.Code.Value) + "}";
    } else if (it.Code.Code == fcSpecial && it.Code.Value >= skParagraphEnd && it.Code.Value <= skTab) {
      out += std::string("{") + "PLGT"[it.Code.Value - skParagraphEnd] + "}";
    } else {
      out += "{#" + std::to_string(it.Code.Code) + ":" + std::to_string(it.Code.Value) + "}";
    }
  }
  if (w.Truncated()) out += "{cut}";
  return out;
}

inline std::string Plain(const TFlexibleString& s) {
  TFlexibleString p;
  ContentToPlain(s.Data(), s.Length(), p);
  return std::string(p.View());
}

}  // namespace qm::test
