// Arbitrary bytes as an ini settings file: reading never fails, options loaded from it stay in
// their ranges, and the ini file the program writes for them reads back as the same options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzOptionsCheck.h"
#include "app/CarefullIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  qm::TCarefullIniFile raw("/dev/null/fuzz.ini", qm::TCarefullIniFile::TMode::Read);
  raw.LoadFromText(text);
  qm::fuzz::LoadAndCheck(raw);

  // A line of the written file cannot hold CR, LF or NUL; without them every value must survive.
  std::string clean;
  for (char c : text)
    if (c != '\r' && c != '\0') clean += c;
  qm::TCarefullIniFile in("/dev/null/fuzz.ini", qm::TCarefullIniFile::TMode::Read);
  in.LoadFromText(clean);
  qm::TOptions loaded = qm::fuzz::LoadAndCheck(in);

  // A path that can never be created, so that nothing is ever written.
  qm::TCarefullIniFile out("/dev/null/fuzz.ini", qm::TCarefullIniFile::TMode::Write);
  qm::TCarefullIniFile back("/dev/null/fuzz.ini", qm::TCarefullIniFile::TMode::Read);
  qm::TOptionsHolder holder(qm::fuzz::FuzzSystem());
  holder.Options() = loaded;
  holder.Options().PageNum.Changed = true;
  holder.SaveOptions(out);
  back.LoadFromText(out.Text());
  holder.LoadOptions(back);
  qm::TOptions expected = loaded;
  if (expected.Internal.RunCount < INT32_MAX) ++expected.Internal.RunCount;
  qm::fuzz::Check(holder.Options() == expected);
  return 0;
}
