/*
 * Works out what a style amounts to and puts it into words. ResolveAttrs follows the BasedOn links
 * upwards, then lays each style's attributes over the program defaults from the base down. NONE in
 * a slot means the style does not set it, so the value beneath shows through. Describe resolves
 * the chain only for a style without a usable base; otherwise it gives the base's name and the
 * style's own settings. The wording comes from numbered messages.
 */
#include "engine/Style.h"

#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/StyleList.h"
#include "base/ResConst.h"

namespace qm {

namespace {

bool IsSet(int32_t v) { return v != NONE; }
// NONE is tested first so that the marker is never used as an amount.
int32_t NegPart(int32_t v) { return v != NONE && v < 0 ? v : 0; }
int32_t OrZero(int32_t v) { return v == NONE ? 0 : v; }

// A point has 20 twips, so 250 gives "12.5".
std::string Points(int64_t twips) { return FormatDecimal(static_cast<double>(twips) / 20.0); }

std::pair<std::string, std::string> DefaultLength(int32_t twips) { return {Points(twips), Msg(3440)}; }

}  // namespace

std::string FormatDecimal(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  // Two decimals are always printed, so the zeros stripped next stand behind the point: "12.50"
  // becomes "12.5", and "100.00" ends as "100".
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A small negative value such as -0.001 prints as "-0.00" and would otherwise be left as "-0".
  if (s == "-0") s = "0";
  return s;
}

std::string DefaultHotKeyText(THotKey key) {
  std::string s;
  if (key & hkShift) s += "Shift+";
  if (key & hkCtrl) s += "Ctrl+";
  if (key & hkAlt) s += "Alt+";
  // Without the modifier bits only the key code remains. Letters and digits show as themselves,
  // other codes as a number, such as "#112".
  const int code = key & ~hkModifiers;
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
    s += static_cast<char>(code);
  else
    s += "#" + std::to_string(code);
  return s;
}

TStyle::TStyle() : CharAttrs(NoCharAttrs()), ParAttrs(NoParAttrs()) {}

void TStyle::AssignFrom(const TStyle& other) {
  // The assignment overwrites all fields, so the list and number this style belongs to are saved
  // and put back.
  TStyleList* const owner = Owner;
  const int32_t number = Number;
  *this = other;
  Owner = owner;
  Number = number;
}

int32_t TStyle::Index() const {
  if (!Owner) return -1;
  // The paStyle slot is tried first as a shortcut. It is believed only if the list holds this very
  // object there; otherwise the list is searched.
  const int32_t own = ParAttrs[paStyle];
  if (own >= 0 && own < Owner->Count() && &Owner->GetStyles(own) == this) return own;
  for (int32_t i = 0; i < Owner->Count(); ++i)
    if (&Owner->GetStyles(i) == this) return i;
  return -1;
}

void MergeCharAttrs(TCharAttrs& a, const TCharAttrs& b) {
  for (int i = 0; i < caCount; ++i)
    if (IsSet(b[i])) a[i] = b[i];
}

// The left indent applies to the lines after the first, and a negative first-line indent hangs out
// from it. With a at left 720 and first -360 the outer edge is 360; if b sets only left 1000, the
// result is 1360, which puts the outer edge at 1000.
void MergeParAttrs(TParAttrs& a, const TParAttrs& b) {
  const bool bLeft = IsSet(b[paLeftIndent]), bFirst = IsSet(b[paFirstIndent]);
  const bool aNone = !IsSet(a[paLeftIndent]) && !IsSet(a[paFirstIndent]);
  // The two indents are taken as a pair when b sets both or a has neither, so no correction is
  // needed.
  if ((bLeft && bFirst) || aNone) {
    a[paLeftIndent] = b[paLeftIndent];
    a[paFirstIndent] = b[paFirstIndent];
  } else if (bLeft) {
    // b's left indent is the outer edge; a's hanging first line stays.
    a[paLeftIndent] = b[paLeftIndent] - NegPart(a[paFirstIndent]);
  } else if (bFirst) {
    // Keeps the outer edge when only the first line changes: left 720 with first -360, given first
    // -200, becomes 720 - 360 + 200 = 560, and the edge stays at 360.
    a[paLeftIndent] = OrZero(a[paLeftIndent]) + NegPart(a[paFirstIndent]) - NegPart(b[paFirstIndent]);
    a[paFirstIndent] = b[paFirstIndent];
  }
  for (int i = 0; i < paCount; ++i)
    if (i != paLeftIndent && i != paFirstIndent && IsSet(b[i])) a[i] = b[i];
}

void TStyle::ResolveAttrs(TCharAttrs& charAttrs, TParAttrs& parAttrs, int32_t stop) const {
  std::vector<const TStyle*> chain{this};
  if (Owner) {
    const int32_t n = Owner->Count();
    // Marks the styles already visited, so styles based on each other in a circle end the walk
    // instead of looping forever.
    std::vector<bool> seen(static_cast<size_t>(n), false);
    const int32_t own = Index();
    if (own >= 0) seen[static_cast<size_t>(own)] = true;
    int32_t base = BasedOn;
    while (base >= 0 && base < n && !seen[static_cast<size_t>(base)]) {
      seen[static_cast<size_t>(base)] = true;
      const TStyle& s = Owner->GetStyles(base);
      chain.push_back(&s);
      // The stop style itself is still included; only its bases are left out.
      if (base == stop) break;
      base = s.BasedOn;
    }
  }
  charAttrs = ProgramDefaultCharAttrs();
  // Script and widow control do not start from the program defaults: unless a style in the chain
  // sets them, they come out as NONE and 0.
  charAttrs[caScript] = NONE;
  parAttrs = ProgramDefaultParAttrs();
  parAttrs[paWidowControl] = 0;
  // The chain runs from this style to its furthest base, so it is merged backwards and the nearer
  // style wins.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    MergeCharAttrs(charAttrs, (*it)->CharAttrs);
    MergeParAttrs(parAttrs, (*it)->ParAttrs);
  }
  // Cleared after the merge, so language and bullet come out unset whatever the styles hold.
  charAttrs[caLanguage] = NONE;
  parAttrs[paBullet] = NONE;
}

std::string DescribeAttrs(const TCharAttrs& c, const TParAttrs& p, const TStyleDescribeEnv& env) {
  std::vector<std::string> items;
  const auto add = [&](std::string s) { items.push_back(std::move(s)); };
  const auto length = [&](int32_t twips) { return env.Length ? env.Length(twips) : DefaultLength(twips); };
  // An unset attribute adds nothing, while one switched off has a text of its own.
  const auto onOff = [&](int32_t v, int32_t onId, int32_t offId) {
    if (IsSet(v)) add(Msg(v ? onId : offId));
  };
  const std::string pt = Msg(3440);

  if (IsSet(c[caFont])) add(FormatMsg(5070, env.FontName ? env.FontName(c[caFont]) : std::to_string(c[caFont])));
  // The size is in half points: 24 shows as 12.
  if (IsSet(c[caSize])) add(FormatMsg(5080, c[caSize] / 2, pt));
  onOff(c[caBold], 5090, 5100);
  onOff(c[caItalic], 5120, 5140);
  onOff(c[caStrike], 5160, 5180);
  onOff(c[caUnderline], 5200, 5220);
  if (IsSet(c[caColor])) {
    // The sum is made in 64 bits so that a large colour value cannot overflow. A colour without a
    // message shows as its number.
    const int64_t id = 3060 + static_cast<int64_t>(c[caColor]);
    const bool named = c[caColor] >= 0 && id <= INT32_MAX && AnsiStrResManager().HasResString(static_cast<int32_t>(id));
    add(FormatMsg(5240, named ? Msg(static_cast<int32_t>(id)) : std::to_string(c[caColor])));
  }
  if (IsSet(c[caScript]) && c[caScript] >= 0 && c[caScript] <= 2) add(Msg(5260 + 20 * c[caScript]));
  if (IsSet(c[caExpansion]))
    add(c[caExpansion] == 0 ? Msg(5340) : FormatMsg(5320, Points(c[caExpansion]), pt));
  if (IsSet(c[caVertOffset])) {
    const int64_t v = c[caVertOffset];
    add(v == 0 ? Msg(5400) : FormatMsg(v > 0 ? 5360 : 5380, v > 0 ? v : -v, pt));
  }
  if (IsSet(c[caKerning])) add(c[caKerning] == 0 ? Msg(5440) : FormatMsg(5420, c[caKerning] / 2, pt));

  if (IsSet(p[paFirstIndent])) {
    const int64_t f = p[paFirstIndent];
    // A negative indent is shown by its amount with a different message. The limit is for
    // INT32_MIN, whose negation does not fit 32 bits.
    const auto [value, suffix] = length(static_cast<int32_t>(f < 0 ? std::min<int64_t>(-f, INT32_MAX) : f));
    add(FormatMsg(f < 0 ? 5500 : 5460, value, suffix));
  }
  if (IsSet(p[paLeftIndent])) {
    // Shows the outer edge, the same measure MergeParAttrs preserves: left 720 with first -360
    // reads as 360.
    const int64_t outer = static_cast<int64_t>(p[paLeftIndent]) + NegPart(p[paFirstIndent]);
    const auto [value, suffix] = length(static_cast<int32_t>(std::max<int64_t>(outer, INT32_MIN + 1)));
    add(FormatMsg(5520, value, suffix));
  }
  if (IsSet(p[paLineSpacing]) && IsSet(p[paLineSpacingMult])) {
    const int32_t v = p[paLineSpacing];
    // In this mode the value is in 240ths of a line, so 300 shows as 1.25. Otherwise it is a
    // length in twips whose sign picks the message.
    if (p[paLineSpacingMult] == 1) {
      if (v == 240) add(Msg(5540));
      else if (v == 360) add(Msg(5580));
      else if (v == 480) add(Msg(5600));
      else add(FormatMsg(5620, FormatDecimal(v / 240.0)));
    } else if (v == 0) {
      add(Msg(5540));  // 0 in this mode is single spacing, not "exactly 0"
    } else {
      add(FormatMsg(v < 0 ? 5640 : 5660, Points(std::abs(static_cast<int64_t>(v))), pt));
    }
  }
  if (IsSet(p[paRightIndent])) {
    const auto [value, suffix] = length(p[paRightIndent]);
    add(FormatMsg(5680, value, suffix));
  }
  if (IsSet(p[paAlignment]) && p[paAlignment] >= 0 && p[paAlignment] <= 3) add(Msg(5700 + 20 * p[paAlignment]));
  onOff(p[paKeepWithNext], 5780, 5800);
  onOff(p[paKeepIntact], 5820, 5840);
  onOff(p[paPageBreakBefore], 5860, 5880);
  onOff(p[paWidowControl], 6000, 6020);
  if (IsSet(p[paSpaceBefore])) add(FormatMsg(6040, Points(p[paSpaceBefore]), pt));
  if (IsSet(p[paSpaceAfter])) add(FormatMsg(6060, Points(p[paSpaceAfter]), pt));

  std::string text;
  for (const std::string& s : items) {
    if (!text.empty()) text += "; ";
    text += s;
  }
  return text;
}

std::string TStyle::Describe(const TStyleDescribeEnv& env) const {
  // An index out of range, or a style based on itself, counts as having no base.
  const bool hasBase = Owner && BasedOn >= 0 && BasedOn < Owner->Count() && BasedOn != Index();
  std::string text;
  if (!hasBase) {
    TCharAttrs c;
    TParAttrs p;
    ResolveAttrs(c, p);
    text = DescribeAttrs(c, p, env);
  } else {
    const std::string own = DescribeAttrs(CharAttrs, ParAttrs, env);
    text = Owner->GetStyles(BasedOn).DisplayName;
    // A style that sets nothing of its own is described by its base's name alone.
    if (!own.empty()) text += " + " + own;
  }
  text += "\n";
  text += FormatMsg(2460, HotKey ? (env.HotKeyText ? env.HotKeyText(HotKey) : DefaultHotKeyText(HotKey)) : Msg(2480));
  return text;
}

}  // namespace qm
