// Message strings: the message table, type-checked message formatting and indexed text tables.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/FlexibleString.h"

namespace qm {

// One argument of a formatted message: a string, an integer or a floating-point number.
class TMsgArg {
public:
  enum TKind : uint8_t { akString, akSigned, akUnsigned, akFloat };

  TMsgArg(std::string_view s) : FKind(akString), FString(s) {}
  TMsgArg(const std::string& s) : FKind(akString), FString(s) {}
  // A null pointer is refused when the message is formatted.
  TMsgArg(const char* s) : FKind(akString), FString(s ? std::string_view(s) : std::string_view()), FNull(!s) {}
  template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, wchar_t>)
  TMsgArg(T v) : FKind(akSigned), FSigned(v) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
  TMsgArg(T v) : FKind(akUnsigned), FUnsigned(v) {}
  template <std::floating_point T>
  TMsgArg(T v) : FKind(akFloat), FFloat(static_cast<double>(v)) {}

  TKind Kind() const { return FKind; }
  bool IsNull() const { return FNull; }
  std::string_view String() const { return FString; }
  int64_t Signed() const { return FSigned; }
  uint64_t Unsigned() const { return FUnsigned; }
  double Float() const { return FFloat; }

private:
  TKind FKind;
  std::string_view FString;
  bool FNull = false;
  int64_t FSigned = 0;
  uint64_t FUnsigned = 0;
  double FFloat = 0;
};

// Types accepted by FormatMsg; anything else (bool, char, enums, pointers) does not compile.
template <class T>
concept MsgArgument = std::constructible_from<TMsgArg, const T&> && !std::same_as<std::remove_cvref_t<T>, bool> &&
                      !std::same_as<std::remove_cvref_t<T>, char>;

struct TResString {
  int32_t ID;
  std::string Text;
};

class TAnsiStrResManager {
public:
  // Loads nothing; call LoadStringTable / LoadStringTableFrom.
  TAnsiStrResManager() = default;
  // Loads the embedded tables of these names.
  explicit TAnsiStrResManager(std::initializer_list<std::string_view> tableNames);

  // Appends the records of the embedded resource ANSISTRINGTABLE/name and re-sorts. A missing, empty or
  // malformed resource raises "Cannot load ANSI string table <name> - ..." and adds nothing.
  void LoadStringTable(std::string_view name);
  // The same over bytes that the caller holds; name is used in the error text only.
  void LoadStringTableFrom(std::span<const unsigned char> bytes, std::string_view name);

  // Raises "Resource string with ID = <id> absents in ANSI string tables - ..." for an unknown id.
  const std::string& GetResStringByID(int32_t id) const;
  bool HasResString(int32_t id) const { return Find(id) != nullptr; }
  size_t Count() const { return FStrings.size(); }

  // The message `id` filled with the arguments; see FormatMsg.
  template <MsgArgument... TArgs>
  std::string FormatMsg(int32_t id, const TArgs&... args) const {
    const std::array<TMsgArg, sizeof...(TArgs)> list{TMsgArg(args)...};
    return FormatMsgArgs(id, list);
  }
  std::string FormatMsgArgs(int32_t id, std::span<const TMsgArg> args) const;

private:
  const TResString* Find(int32_t id) const;

  std::vector<TResString> FStrings;  // sorted by ID
};

// The program's message manager, created on first use with the table "StrMsg".
TAnsiStrResManager& AnsiStrResManager();
// Creates it now (start-up), so that a missing table fails early.
void CreateAnsiStrResManager();
// Replaces it (tests); returns the previous one, which may be null.
std::unique_ptr<TAnsiStrResManager> SetAnsiStrResManager(std::unique_ptr<TAnsiStrResManager> manager);

std::string Msg(int32_t id);

// Fills the placeholders of message `id`: %s (string), %d (integer), %f (fixed, 2 decimals by default),
// %g (general, 15 significant digits by default), %% (a percent sign); an optional '-' (left-justify),
// width and .precision may stand between '%' and the letter. Each placeholder must get an argument of
// its type and the counts must agree; otherwise EQuillmar with an internal-error text.
template <MsgArgument... TArgs>
std::string FormatMsg(int32_t id, const TArgs&... args) {
  return AnsiStrResManager().FormatMsg(id, args...);
}

// Indexed text table lookup: the text of `id`, or "" when the id is absent or the table is malformed.
std::string LookupIndexedText(std::span<const unsigned char> table, int32_t id);

// An indexed text table resource ("COMMANDHINTS", "EVENTNAMES", "HELPINDEXTABLE"), kept as raw bytes.
class TIndexedTextTable {
public:
  TIndexedTextTable() = default;
  explicit TIndexedTextTable(std::span<const unsigned char> bytes);
  // The embedded resource whose type and name are both `name`; empty when it is absent.
  static TIndexedTextTable FromResource(std::string_view name);

  std::string Lookup(int32_t id) const;
  // Entries, in id order; 0 for a malformed table.
  int32_t Count() const;
  int32_t IdAt(int32_t index) const;
  std::string TextAt(int32_t index) const;
  const TFlexibleString& Bytes() const { return FBytes; }

private:
  std::span<const unsigned char> Span() const { return {FBytes.Data(), FBytes.Length()}; }

  TFlexibleString FBytes;
};

}  // namespace qm
