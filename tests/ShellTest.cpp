/*
 * Checks how a typed address becomes an openable URL, how a shell without a display records what
 * it opens, and how shortcut codes turn into text. PrepareAddress classifies and completes the
 * address; OpenAddress returns 0 or the number of a failure message. SetShell swaps the shared
 * object behind Shell(), so a test that sets it has to put the default back.
 */
#include <gtest/gtest.h>

#include "platform/HeadlessShell.h"
#include "platform/KeyNames.h"
#include "platform/ShellAddress.h"

namespace qm {

// Outer blanks go before the checks, so " --help" is refused for its dash, while a line break
// inside an address refuses it. Attachments are refused by field name, not value: "subject=attach"
// passes, "&Attachment=" does not. Byte E9 comes out as the UTF-8 pair C3 A9.
TEST(Shell, OnlyWebAndMailAddressesPass) {
  using K = TAddressKind;
  struct Case {
    const char* address;
    K kind;
    const char* url;
    int failure;
  } cases[] = {
      {"www.example.com", K::Browser, "http://www.example.com", 900},
      {"  https://x.org/a b\t", K::Browser, "https://x.org/a b", 900},
      {"HTTP://X.ORG", K::Browser, "HTTP://X.ORG", 900},
      {"ftp://files.org/f", K::Browser, "ftp://files.org/f", 900},
      {"www.x.org:8080/p", K::Browser, "http://www.x.org:8080/p", 900},
      {"http://user@host/", K::Browser, "http://user@host/", 900},
      {"http://x.org/caf\xe9", K::Browser, "http://x.org/caf\xc3\xa9", 900},
      {"john@example.com", K::Mail, "mailto:john@example.com", 920},
      {"MailTo:john@example.com", K::Mail, "MailTo:john@example.com", 920},
      {"mailto:a@b?subject=attach", K::Mail, "mailto:a@b?subject=attach", 920},
      {"", K::Refused, "", 900},
      {"-oProxyCommand=x", K::Refused, "", 900},
      {" --help", K::Refused, "", 900},
      {"-x@y", K::Refused, "", 920},
      {"file:///etc/passwd", K::Refused, "", 900},
      {"javascript:alert(1)", K::Refused, "", 900},
      {"smb://host/share", K::Refused, "", 900},
      {"http://a\nb", K::Refused, "", 900},
      {"mailto:a@b?attach=/etc/passwd", K::Refused, "", 920},
      {"a@b?subject=x&Attachment=~/.ssh/id_rsa", K::Refused, "", 920},
  };
  for (const Case& c : cases) {
    const TShellAddress a = PrepareAddress(c.address);
    EXPECT_EQ(a.Kind, c.kind) << c.address;
    EXPECT_EQ(a.Url, c.url) << c.address;
    EXPECT_EQ(a.FailureMessage, c.failure) << c.address;
  }
}

TEST(Shell, HeadlessShellChecksAndRecords) {
  THeadlessShell shell;
  EXPECT_EQ(shell.OpenAddress("example.org"), 0);
  EXPECT_EQ(shell.OpenAddress("file:///etc/passwd"), 900);
  // The refused address must leave no entry, so the list holds just the first one, completed with
  // its scheme.
  EXPECT_EQ(shell.OpenedUrls(), std::vector<std::string>{"http://example.org"});
  shell.SetOpenFails(true);
  EXPECT_EQ(shell.OpenAddress("me@example.org"), 920);
  EXPECT_FALSE(shell.IsKeyHeld(0x10));
  EXPECT_EQ(shell.MouseKeyState(), 0);

  EXPECT_NE(dynamic_cast<THeadlessShell*>(&Shell()), nullptr);
  SetShell(&shell);
  EXPECT_EQ(&Shell(), &shell);
  // The shell is a local object: without this reset Shell() would refer to it after the test has
  // ended.
  SetShell(nullptr);
  EXPECT_NE(&Shell(), &shell);
}

TEST(Shell, StyleKeyTexts) {
  // The low byte is the key and the high bits are modifiers: 0x6000 is 0x4000 (Ctrl) plus 0x2000
  // (Shift). A key without a name gives an empty text even with Shift.
  struct Case {
    uint16_t shortcut;
    const char* text;
  } cases[] = {{0x4000 | 'B', "Ctrl+B"},          {0x6000 | 0x70, "Ctrl+Shift+F1"},
               {0xE000 | 0x21, "Ctrl+Shift+Alt+Page Up"}, {0x8000 | 0x65, "Alt+Num 5"},
               {0x2000 | 0xBA, "Shift+;"},        {0x87, "F24"},
               {0x2000 | 0xFF, ""},               {0, ""}};
  THeadlessShell shell;
  for (const Case& c : cases) EXPECT_EQ(shell.StyleKeyText(c.shortcut), c.text) << std::hex << c.shortcut;
}

}  // namespace qm
