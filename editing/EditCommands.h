// The editing entry points that keys and menu commands call. Each runs one operation (or one
// undo step) and answers whether the document changed.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

class TDocument;

// Typing: text at the caret or over the selection; overwrite replaces the next character.
bool TypeChar(TDocument& doc, char c, bool overwrite = false);
// A typed character of any script: in the typing font when its code page holds it, else in the same
// font registered with the charset of a code page that does; false (nothing typed) when none does.
bool TypeUnicodeChar(TDocument& doc, char32_t c, bool overwrite = false);
bool TypeText(TDocument& doc, std::string_view text);
bool NewParagraph(TDocument& doc);
// Backspace and Delete: the selection, else the character before or after the caret (a paragraph
// end joins the paragraphs).
bool DeleteBack(TDocument& doc);
bool DeleteForward(TDocument& doc);
// Ctrl+Backspace and Ctrl+Delete: to the previous or next word start.
bool DeleteWordBack(TDocument& doc);
bool DeleteWordForward(TDocument& doc);
// Bold, italic, underline, strike: on when the selection does not have it throughout, else off.
bool ToggleCharAttr(TDocument& doc, int slot);
bool SetCharAttr(TDocument& doc, int slot, int32_t value);
// Font size steps: -2/+2 by one point, -2000/+2000 to the previous or next standard size.
bool StepFontSize(TDocument& doc, int32_t delta);
// Paragraph alignment (0 left, 1 centred, 2 right, 3 justified).
bool SetAlignment(TDocument& doc, int32_t alignment);
bool Undo(TDocument& doc);
bool Redo(TDocument& doc);
bool UndoAll(TDocument& doc);
bool RedoAll(TDocument& doc);

}  // namespace qm
