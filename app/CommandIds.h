// The command ids: a constant for every row of the command table (app/CommandTable.cpp), then the
// ids outside the table that the code names (bases of numbered ranges, menu places).
#pragma once

#include <cstdint>

// The commands the document window's controller runs, under its names: cmPreview, cmZoomOut,
// cmZoomIn, cmHideAll, cmOpenLink, cmZoomStep, and cmOutsidePageDoubleClick (cmPageSettings),
// cmFormatByTemplate (cmPasteFontFormat), cmObjectDefault (cmPictureFormat).
#include "engine/ViewHost.h"

namespace qm {

// Every row of the table, sorted by id: X(constant, id) is declared here, V(constant, id) comes from
// engine/ViewHost.h. A named row's constant is "cm" and its name in CamelCase.
#define QM_COMMAND_IDS(X, V)                                                                   \
  X(cmNewDoc, 100)                                                                             \
  X(cmCreateFromTemplate, 105)                                                                 \
  X(cmOpenDoc, 120)                                                                            \
  X(cmDocumentTemplates, 125)                                                                  \
  X(cmCloseDoc, 140)                                                                           \
  X(cmCloseAllDocs, 160)                                                                       \
  X(cmSaveDoc, 180)                                                                            \
  X(cmSaveDocAs, 200)                                                                          \
  X(cmSaveAsTemplate, 205)                                                                     \
  X(cmSaveAllDocs, 220)                                                                        \
  X(cmDocumentProperties, 240)                                                                 \
  X(cmPageSettings, 260)                                                                       \
  X(cmPrintDoc, 280)                                                                           \
  V(cmPreview, 290)                                                                            \
  X(cmEmailDoc, 300)                                                                           \
  X(cmEmailAllDocs, 320)                                                                       \
  X(cmRemoveObsoleteRecentDocs, 340)                                                           \
  X(cmRemoveAllRecentDocs, 343)                                                                \
  X(cmRemoveObsoleteInsertFileFolders, 345)                                                    \
  X(cmRemoveAllInsertFileFolders, 346)                                                         \
  X(cmRemoveObsoleteSaveAsFolders, 347)                                                        \
  X(cmRemoveAllSaveAsFolders, 348)                                                             \
  X(cmRemoveObsoletePictureFolders, 349)                                                       \
  X(cmRemoveAllPictureFolders, 350)                                                            \
  X(cmRemoveObsoleteOpenFolders, 351)                                                          \
  X(cmRemoveAllOpenFolders, 352)                                                               \
  X(cmExit, 360)                                                                               \
  X(cmDocStatistics, 600)                                                                      \
  X(cmPageNumbering, 620)                                                                      \
  X(cmSettings, 640)                                                                           \
  X(cmSounds, 641)                                                                             \
  X(cmFormatsAndTemplates, 643)                                                                \
  X(cmAssociateWithDocumentType, 650)                                                          \
  X(cmCreatePersonalSettings, 660)                                                             \
  X(cmEasyHand, 701)                                                                           \
  X(cmFormatByTemplateMode, 702) /* FORMATBYTEMPLATE; cmFormatByTemplate: the paste it runs */ \
  X(cmMagnifyingGlass, 703)                                                                    \
  X(cmSwapPreviewMouseMode, 750) /* Magnifying Glass <-> Easy Hand in preview */               \
  X(cmSpellCheck, 800)                                                                         \
  X(cmParagraphEndMark, 3000)                                                                  \
  X(cmPageBreak, 3001)                                                                         \
  X(cmTabChar, 3002)                                                                           \
  X(cmCopyrightSign, 3003)                                                                     \
  X(cmRegisteredSign, 3004)                                                                    \
  X(cmTrademarkSign, 3005)                                                                     \
  X(cmNonbreakingSpace, 3006)                                                                  \
  X(cmNonbreakingHyphen, 3007)                                                                 \
  X(cmOptionalHyphen, 3008)                                                                    \
  X(cmDots, 3009)                                                                              \
  X(cmLongDash, 3010)                                                                          \
  X(cmShortDash, 3011)                                                                         \
  X(cmLeftQuote, 3013)                                                                         \
  X(cmRightQuote, 3014)                                                                        \
  X(cmLeftDoubleQuote, 3015)                                                                   \
  X(cmRightDoubleQuote, 3016)                                                                  \
  X(cmLeftFrenchQuote, 3017)                                                                   \
  X(cmRightFrenchQuote, 3018)                                                                  \
  X(cmLeftCrossoverQuote, 3019)                                                                \
  X(cmRightCrossoverQuote, 3020)                                                               \
  X(cmLineBreak, 3100)                                                                         \
  X(cmDelete, 3200)                                                                            \
  X(cmDeleteCharBefore, 3220)                                                                  \
  X(cmDeletePreviousWord, 3240)                                                                \
  X(cmDeleteNextWord, 3260)                                                                    \
  X(cmDeleteLine, 3280)                                                                        \
  X(cmDeleteToLineStart, 3300)                                                                 \
  X(cmDeleteToLineEnd, 3320)                                                                   \
  X(cmCopy, 3340)                                                                              \
  X(cmPaste, 3360)                                                                             \
  X(cmPasteAsPlainText, 3380)                                                                  \
  X(cmPasteSpecial, 3400)                                                                      \
  X(cmCut, 3420)                                                                               \
  X(cmAppendToClippyBank, 3440)                                                                \
  X(cmCutToClippyBank, 3445)                                                                   \
  X(cmClearClippyBank, 3460)                                                                   \
  X(cmPasteClippyBank, 3480)                                                                   \
  X(cmDuplicateSelection, 3500)                                                                \
  X(cmCopyAllFormatting, 3510)                                                                 \
  X(cmPasteAllFormatting, 3511)                                                                \
  X(cmDateAndTime, 3520)                                                                       \
  X(cmQuickDate, 3540)                                                                         \
  X(cmQuickTime, 3560)                                                                         \
  X(cmInsertSymbol, 3580)                                                                      \
  X(cmInsertPicture, 3600)                                                                     \
  X(cmClipartGallery, 3605)                                                                    \
  X(cmInsertFile, 3620)                                                                        \
  X(cmFind, 3640)                                                                              \
  X(cmReplace, 3641)                                                                           \
  X(cmFindNext, 3645)                                                                          \
  X(cmReplaceNext, 3646)                                                                       \
  X(cmRepeatFindReplace, 3647)                                                                 \
  X(cmReplaceAllNext, 3648)                                                                    \
  X(cmRemoveAllFindStrings, 3660)                                                              \
  X(cmRemoveAllReplaceStrings, 3665)                                                           \
  X(cmSaveSelection, 3680)                                                                     \
  X(cmSavePicture, 3700)                                                                       \
  X(cmInsertMode, 3720)                                                                        \
  X(cmSelectAll, 3740)                                                                         \
  X(cmSelectWord, 3760)                                                                        \
  X(cmSelectLine, 3780)                                                                        \
  X(cmSelectSentence, 3785)                                                                    \
  X(cmSelectParagraph, 3800)                                                                   \
  X(cmSelectPage, 3805)                                                                        \
  X(cmRefresh, 3820) /* lines laid out again, repainted */                                     \
  X(cmUndo, 3840)                                                                              \
  X(cmRedo, 3860)                                                                              \
  X(cmUndoAll, 3880)                                                                           \
  X(cmRedoAll, 3900)                                                                           \
  X(cmJoinPars, 3920)                                                                          \
  X(cmSplitPars, 3925)                                                                         \
  X(cmSortAZ, 3930)                                                                            \
  X(cmSortZA, 3931)                                                                            \
  X(cmQuickKeyLayout, 3940)                                                                    \
  X(cmKeyLayout, 3960)                                                                         \
  X(cmCaps, 3980)                                                                              \
  X(cmSmall, 4000)                                                                             \
  X(cmInvertCapitals, 4020)                                                                    \
  X(cmSentenceCase, 4025)                                                                      \
  X(cmHeadingCase, 4030)                                                                       \
  X(cmChangeFontCharset, 4060)                                                                 \
  X(cmChangeTextCoding, 4080)                                                                  \
  X(cmHotCalcIdentList, 4100)                                                                  \
  X(cmCalculate, 4120)                                                                         \
  X(cmScrollStepLeft, 4140) /* Alt+arrows: the view moves a step */                            \
  X(cmScrollStepRight, 4160)                                                                   \
  X(cmScrollStepUp, 4180)                                                                      \
  X(cmScrollStepDown, 4200)                                                                    \
  X(cmCentrePage, 4220) /* the page at the centre centred across */                            \
  X(cmScrollPageUp, 4225)                                                                      \
  X(cmScrollPageDown, 4226)                                                                    \
  X(cmSpecialSymbols, 6000)                                                                    \
  X(cmPageMarginBorders, 6020)                                                                 \
  X(cmStandardToolbar, 6040)                                                                   \
  X(cmFormattingToolbar, 6041)                                                                 \
  X(cmExtendedToolbar, 6042)                                                                   \
  X(cmPreviewToolbar, 6043)                                                                    \
  X(cmRuler, 6060)                                                                             \
  X(cmHorzScrollBar, 6080)                                                                     \
  X(cmVertScrollBar, 6081)                                                                     \
  X(cmScrollBarTop, 6086) /* the vertical scroll bar's menu */                                 \
  X(cmScrollBarBottom, 6087)                                                                   \
  X(cmScrollBarPageUp, 6088)                                                                   \
  X(cmScrollBarPageDown, 6089)                                                                 \
  X(cmScrollBarLineUp, 6090)                                                                   \
  X(cmScrollBarLineDown, 6091)                                                                 \
  X(cmDocumentBar, 6100)                                                                       \
  X(cmDocumentBarTop, 6121)                                                                    \
  X(cmDocumentBarBottom, 6122)                                                                 \
  X(cmDocumentBarLeft, 6123)                                                                   \
  X(cmDocumentBarRight, 6124)                                                                  \
  X(cmDocumentBarFlat, 6130)                                                                   \
  X(cmStatusBar, 6140)                                                                         \
  X(cmView6160, 6160) /* no text; hotkey Ctrl+K, Z */                                          \
  X(cmZoomPageWidth, 6170)                                                                     \
  X(cmZoomTextWidth, 6171)                                                                     \
  X(cmZoomWholePage, 6172)                                                                     \
  X(cmZoomOnePage, 6173)                                                                       \
  X(cmZoomTwoPages, 6174)                                                                      \
  X(cmZoom100, 6175)                                                                           \
  V(cmZoomOut, 6195)                                                                           \
  V(cmZoomIn, 6196)                                                                            \
  X(cmCustomizeToolbars, 6220)                                                                 \
  X(cmToolbarFlat, 6240)                                                                       \
  X(cmToolbarLarge, 6250)                                                                      \
  X(cmMainCommandSet, 6260)                                                                    \
  X(cmAlternativeCommandSet, 6261)                                                             \
  X(cmSwitchToolbarCommandSet, 6263)                                                           \
  X(cmHideAllToolbars, 6265)                                                                   \
  X(cmShowAllToolbars, 6266)                                                                   \
  X(cmDropDownMenus, 6270)                                                                     \
  X(cmComboBoxHints, 6280)                                                                     \
  X(cmViewClippyBank, 6400)                                                                    \
  V(cmHideAll, 7000)                                                                           \
  X(cmParFormat, 9000)                                                                         \
  X(cmCopyParFormat, 9020)                                                                     \
  X(cmPasteParFormat, 9040)                                                                    \
  X(cmParagraph9060, 9060) /* no text; hotkey Ctrl+Shift+S */                                  \
  X(cmLeftAlign, 9080)                                                                         \
  X(cmCenteredAlign, 9081)                                                                     \
  X(cmRightAlign, 9082)                                                                        \
  X(cmJustifiedAlign, 9083)                                                                    \
  X(cmIncreaseLeftIndent, 9100)                                                                \
  X(cmDecreaseLeftIndent, 9120)                                                                \
  X(cmIncreaseOutdent, 9140)                                                                   \
  X(cmDecreaseOutdent, 9160)                                                                   \
  X(cmLineSpacing1, 9180)                                                                      \
  X(cmLineSpacing15, 9200)                                                                     \
  X(cmLineSpacing2, 9220)                                                                      \
  X(cmSpaceBefore, 9240)                                                                       \
  X(cmSpaceAfter, 9243)                                                                        \
  X(cmSpaceBeforeAfter, 9246)                                                                  \
  X(cmDeformatPar, 9260)                                                                       \
  X(cmTabs, 9280)                                                                              \
  X(cmStyleList, 9300)                                                                         \
  X(cmUpdateStyle, 9310)                                                                       \
  X(cmBullet, 9320)                                                                            \
  X(cmFontFormat, 12000)                                                                       \
  X(cmCopyFontFormat, 12020)                                                                   \
  X(cmPasteFontFormat, 12040)                                                                  \
  X(cmFont12060, 12060) /* no text; hotkey Ctrl+Shift+F */                                     \
  X(cmFont12080, 12080) /* no text; hotkey Ctrl+Shift+P */                                     \
  X(cmFont12090, 12090) /* no text; hotkey Ctrl+Shift+K, C */                                  \
  X(cmFont12100, 12100) /* no text; hotkey Ctrl+Shift+Q */                                     \
  X(cmBold, 12120)                                                                             \
  X(cmItalic, 12140)                                                                           \
  X(cmUnderline, 12160)                                                                        \
  X(cmStrikethrough, 12170)                                                                    \
  X(cmSuperscript, 12180)                                                                      \
  X(cmSubscript, 12200)                                                                        \
  X(cmShrinkFontSize, 12220)                                                                   \
  X(cmGrowFontSize, 12240)                                                                     \
  X(cmShrinkToStandardSize, 12260) /* the next smaller size of the standard list */            \
  X(cmGrowToStandardSize, 12280)                                                               \
  X(cmProportionalFontScaling, 12300)                                                          \
  X(cmShrinkPageCount, 12310)                                                                  \
  X(cmDeformatFont, 12320)                                                                     \
  X(cmCompressText, 12340)                                                                     \
  X(cmExpandText, 12360)                                                                       \
  X(cmOffsetUp, 12380)                                                                         \
  X(cmOffsetDown, 12400)                                                                       \
  X(cmLanguageCoding, 12440)                                                                   \
  X(cmDefaultLanguageCoding, 12445)                                                            \
  X(cmPictureFormat, 15000)                                                                    \
  X(cmApplyDocumentTemplate, 15500)                                                            \
  X(cmCascade, 90000)                                                                          \
  X(cmTileHor, 90020)                                                                          \
  X(cmTileVer, 90040)                                                                          \
  X(cmMinimizeAll, 90060)                                                                      \
  X(cmUndoMinimizeAll, 90080)                                                                  \
  X(cmOtherWindow, 90100)                                                                      \
  X(cmWindow1, 90105)                                                                          \
  X(cmWindow2, 90106)                                                                          \
  X(cmWindow3, 90107)                                                                          \
  X(cmWindow4, 90108)                                                                          \
  X(cmWindow5, 90109)                                                                          \
  X(cmWindow6, 90110)                                                                          \
  X(cmWindow7, 90111)                                                                          \
  X(cmWindow8, 90112)                                                                          \
  X(cmWindow9, 90113)                                                                          \
  X(cmMinimizeToTray, 90120)                                                                   \
  X(cmRestoreFromTray, 90140)                                                                  \
  X(cmRestoreWindow, 90160)                                                                    \
  X(cmMinimizeWindow, 90161)                                                                   \
  X(cmMaximizeWindow, 90162)                                                                   \
  X(cmHelpContents, 100000)                                                                    \
  X(cmKeywordSearch, 100020)                                                                   \
  X(cmHowToUseHelp, 100060)                                                                    \
  X(cmHotKeysHelp, 100070)                                                                     \
  X(cmHowToGetSupport, 100090)                                                                 \
  X(cmTips, 101100)                                                                            \
  X(cmBrowseUrl, 101120)                                                                       \
  X(cmWebNews, 101121)                                                                         \
  X(cmWebDownloads, 101122)                                                                    \
  X(cmWebTips, 101123)                                                                         \
  X(cmWebFaq, 101124)                                                                          \
  X(cmWebForum, 101125)                                                                        \
  X(cmAbout, 101220)                                                                           \
  X(cmOpenFromFolder, 200500) /* data: the folder */                                           \
  V(cmOpenLink, 202500)                                                                        \
  X(cmEdit203500, 203500) /* no text */                                                        \
  X(cmEdit204000, 204000) /* no text */                                                        \
  X(cmEdit204500, 204500) /* no text */                                                        \
  X(cmSetZoom, 206100) /* data: a TZoomPreset */                                               \
  V(cmZoomStep, 206200)                                                                        \
  X(cmSetStyle, 209050)                                                                        \
  X(cmParagraph209100, 209100) /* no text */                                                   \
  X(cmSetFont, 212100)                                                                         \
  X(cmSetFontSize, 212200)                                                                     \
  X(cmSetFontColor, 212300)

// For rows declared here: X(cmNewDoc, 100) becomes "cmNewDoc = 100,". The comma belongs to the
// macro because the rows follow each other without a separator; after the last row,
// "cmSetFontColor = 212300,", it lets the constants written by hand go on in the same enum. Each
// row carries its own number, so adding or removing one leaves the ids of the others as they were.
#define QM_COMMAND_ID(constant, id) constant = id,
// For rows whose constant comes from engine/ViewHost.h: V(cmPreview, 290) expands to nothing,
// neither a name nor a stray comma, so the enum does not declare cmPreview a second time. Six rows
// go this way: cmPreview, cmZoomOut, cmZoomIn, cmHideAll, cmOpenLink and cmZoomStep. An expansion
// that needs the whole table can pass the same macro for both X and V.
#define QM_COMMAND_ID_ELSEWHERE(constant, id)
// The enum is unscoped, so its constants are used without a prefix inside qm and convert to
// integers by themselves. The fixed type has room for ids such as 212300, which need more than 16
// bits. It also makes each int32_t value a valid TCommandId, which the numbered ranges rely on:
// cmFirstNewDocumentItem + 5 is 1005, a number without a constant of its own, yet
// static_cast<TCommandId>(1005) is well defined. The cast is needed because the sum is a plain
// integer.
enum TCommandId : int32_t {
  QM_COMMAND_IDS(QM_COMMAND_ID, QM_COMMAND_ID_ELSEWHERE)

  // Outside the table.
  cmMouseMode = 700,  // + the mouse mode (1 cmEasyHand .. 3 cmMagnifyingGlass); 700 itself: editing
  // Base of a range whose members have no constants: format 3 gives 1003, and 1003 -
  // cmFirstNewDocumentItem gives the format back. The table has no row between cmSpellCheck (800)
  // and cmParagraphEndMark (3000), so these ids meet no other command. A new row numbered 1000 to
  // 1099 would collide with a format without any compile error.
  cmFirstNewDocumentItem = 1000,  // File > New: 1000 + the format
  // Inclusive, so the range has room for the formats 0 to 99. A test for it needs "<=" at this
  // end; with "<" the item for format 99 would fall out.
  cmLastNewDocumentItem = 1099,
  // Has the same value as cmParagraphEndMark, so the two cannot both be case labels of one switch.
  // The distance from here numbers the characters: cmTabChar is 3002 and gives 2.
  cmFirstSpecialChar = 3000,  // cmParagraphEndMark .. cmRightCrossoverQuote
  // Inclusive, and equal to cmRightCrossoverQuote. The range spans 21 numbers but has 20 rows, as
  // 3012 is not in the table; code that walks from first to last, or indexes an array by the
  // distance, has to allow for that gap. cmLineBreak (3100) lies outside, so a range test does not
  // catch it. A further character numbered 3021 would need this bound raised.
  cmLastSpecialChar = 3020,
  // A base, not a command: 6120 has no row in the table. Position 3 gives 6123, cmDocumentBarLeft,
  // and subtracting the base turns the id back into the position. The four rows must keep
  // consecutive numbers in the order top, bottom, left, right, or the sum picks the wrong command.
  // cmDocumentBarFlat (6130) is no position, although its number is close.
  cmDocumentBarPosition = 6120,  // + the position (1 cmDocumentBarTop .. 4 cmDocumentBarRight)
  // The presets follow each other without a gap: page width 6170, text width 6171, whole page
  // 6172, one page 6173, two pages 6174 and 100 percent 6175. The distance from this constant
  // therefore runs from 0 to 5, with cmZoomOnePage giving 3. Moving a row or putting a new one in
  // between changes the distances of those after it.
  cmFirstZoomPreset = 6170,  // cmZoomPageWidth .. cmZoom100
  // Inclusive and equal to cmZoom100. The other zoom commands stay outside the range: cmZoomOut
  // and cmZoomIn are 6195 and 6196, while cmSetZoom and cmZoomStep lie above cmFirstDataCommand. A
  // preset added as 6176 is not covered until this bound moves with it.
  cmLastZoomPreset = 6175,
  // Menu places: the ids of separators and submenu headers that generated items go to.
  cmPlaceWindowList = 90095,
  // Start of a block kept for places: the table goes from cmAbout (101220) straight to
  // cmOpenFromFolder (200500), so no command has an id between 150000 and 150999. That lets a test
  // against cmFirstPlace and cmLastPlace tell these places from commands. The bound itself names
  // no place.
  cmFirstPlace = 150000,
  // A place id is not an item id. This one names a spot in the menu, while the items of File > New
  // are numbered from cmFirstNewDocumentItem; subtracting that base from a place would give
  // 149070, far beyond the 99 the range allows.
  cmPlaceNewDocumentItems = 150070,
  cmPlaceRecentDocuments = 150120,
  // A place of its own, 20 above cmPlaceRecentDocuments. Both are fixed ids inside the place
  // block, so they can be told apart by value and neither is computed from the other; changing one
  // does not move its partner.
  cmPlaceRecentDocumentsEnd = 150140,
  cmPlacePictureHistory = 150315,
  // Pairs with cmPlacePictureHistory in the same way, here only 5 apart. The two distances differ,
  // so code must use the constants and not assume a common offset from a place to its end.
  cmPlacePictureHistoryEnd = 150320,
  // Inside the place block, unlike cmPlaceWindowList: that one is 90095, between cmUndoMinimizeAll
  // (90080) and cmOtherWindow (90100). A test for cmFirstPlace to cmLastPlace accepts 150500 but
  // not 90095, so code that has to recognise all the places must check for cmPlaceWindowList
  // separately.
  cmPlaceWindowMenu = 150500,
  // Inclusive upper end, which gives the block 1000 numbers. A new place needs an unused number up
  // to this one; a larger number fails the range test and, from 200000 on, would count as a data
  // command.
  cmLastPlace = 150999,
  // A lower bound with no row of its own; the first row above it is cmOpenFromFolder (200500) and
  // the last is cmSetFontColor (212300). A test is "id >= cmFirstDataCommand", with no upper end.
  // The number alone puts a command in this group, so a new command that takes data needs an id
  // from 200000 up, and one that takes none has to stay below. The rows marked "no text" from
  // 203500 to 209100 fall in the group as well.
  cmFirstDataCommand = 200000  // commands run with data (RegisterWithData, ExecuteWithData)
};
#undef QM_COMMAND_ID
#undef QM_COMMAND_ID_ELSEWHERE

// The engine's constants have the table's ids.
#define QM_COMMAND_ID_CHECK(constant, id) static_assert(constant == id);
// The counterpart of QM_COMMAND_ID_ELSEWHERE for the second pass: rows declared in the enum above
// expand to nothing, because their constants took their values from these same rows and a
// comparison could not fail.
#define QM_COMMAND_ID_DECLARED(constant, id)
// Runs through the table again with the roles exchanged, so that just the six V rows produce
// something, such as static_assert(cmPreview == 290). The semicolon comes from the check macro,
// which is why none follows here. If an id changes in engine/ViewHost.h but not in the table, or
// the other way round, the build stops instead of a command being sent under a number the other
// side does not know. The pass creates no code or data. Constants without a row under their own
// name, such as cmFormatByTemplate, are not reached by it and need the separate assertion below.
QM_COMMAND_IDS(QM_COMMAND_ID_DECLARED, QM_COMMAND_ID_CHECK)
#undef QM_COMMAND_ID_CHECK
#undef QM_COMMAND_ID_DECLARED
static_assert(int32_t{cmOutsidePageDoubleClick} == cmPageSettings && int32_t{cmFormatByTemplate} == cmPasteFontFormat &&
              int32_t{cmObjectDefault} == cmPictureFormat);

}  // namespace qm
