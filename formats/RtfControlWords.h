// The RTF control words the reader understands and the writer emits, in three alphabetically
// sorted tables. A word's enumerator is its index in its table, so reader and writer agree on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

// X(enumerator, text). Sorted by text; enumerators differ from the text only where the text is a
// C++ keyword.
#define QM_RTF_VALUE_WORDS(X)                                                                        \
  X(alt, "alt") X(blue, "blue") X(cpg, "cpg") X(ctrl, "ctrl") X(dibitmap, "dibitmap") X(ds, "ds") X(dskcharnr, "dskcharnr")  \
  X(dsklefttopx, "dsklefttopx") X(dsklefttopy, "dsklefttopy") X(dskparnr, "dskparnr") X(dy, "dy")    \
  X(emfblip, "emfblip") X(f, "f") X(fcharset, "fcharset") X(fdecor, "fdecor") X(fmodern, "fmodern") \
  X(fn, "fn") X(fnil, "fnil") X(fprq, "fprq") X(froman, "froman") X(fscript, "fscript")              \
  X(fswiss, "fswiss") X(green, "green") X(hr, "hr") X(jpegblip, "jpegblip") X(keycode, "keycode")   \
  X(min, "min") X(mo, "mo") X(nofpages, "nofpages") X(objautlink, "objautlink")                      \
  X(objemb, "objemb") X(objh, "objh") X(objhtml, "objhtml") X(objicemb, "objicemb")                  \
  X(objlink, "objlink") X(objocx, "objocx") X(objpub, "objpub") X(objsub, "objsub") X(objw, "objw") \
  X(pich, "pich") X(pichgoal, "pichgoal") X(picscalex, "picscalex") X(picscaley, "picscaley")        \
  X(picw, "picw") X(picwgoal, "picwgoal") X(pngblip, "pngblip") X(preview, "preview")                \
  X(red, "red") X(sbasedon, "sbasedon") X(sec, "sec") X(shift, "shift") X(snext, "snext")            \
  X(version, "version") X(wbitmap, "wbitmap") X(wbmbitspixel, "wbmbitspixel")  \
  X(wbmplanes, "wbmplanes") X(wbmwidthbytes, "wbmwidthbytes") X(wmetafile, "wmetafile") X(yr, "yr")

// An enumerator is its entry's position, ansicpg being 0, b 1 and bullet 2, so a new word goes in
// at its sorted place and shifts the numbers of all after it; keep no such number outside the
// program. The order is by characters, and a word comes before a longer one that begins with it:
// f, fi, fs. The same text may stand in another table too, as f does in the value words, so an
// index means something only with its table. Words the reader has no case for, such as intbl, fall
// to its default and change nothing.
#define QM_RTF_FORMATTING_WORDS(X)                                                                   \
  X(ansicpg, "ansicpg") X(b, "b") X(bullet, "bullet") X(cell, "cell") X(cellx, "cellx") X(cf, "cf")                      \
  X(deff, "deff") X(deflang, "deflang") X(deflangcoding, "deflangcoding") X(deftab, "deftab") X(deleted, "deleted") \
  X(dn, "dn") X(emdash, "emdash") X(emspace, "emspace") X(endash, "endash") X(enspace, "enspace") X(expnd, "expnd") X(expndtw, "expndtw")        \
  X(f, "f") X(fi, "fi") X(fs, "fs") X(i, "i") X(intbl, "intbl") X(keep, "keep") X(keepn, "keepn")   \
  X(kerning, "kerning") X(lang, "lang") X(ldblquote, "ldblquote") X(li, "li") X(line, "line")        \
  X(lndscpsxn, "lndscpsxn") X(lquote, "lquote") X(margb, "margb") X(margl, "margl")                  \
  X(margr, "margr") X(margt, "margt") X(nosupersub, "nosupersub") X(nowidctlpar, "nowidctlpar")     \
  X(nowidowctrl, "nowidowctrl") X(page, "page") X(pagebb, "pagebb") X(paperh, "paperh")              \
  X(paperw, "paperw") X(par, "par") X(pard, "pard") X(plain, "plain") X(pnf, "pnf")                  \
  X(pnlvlblt, "pnlvlblt") X(qc, "qc") X(qj, "qj") X(ql, "ql") X(qmspace, "qmspace") X(qr, "qr") X(rdblquote, "rdblquote") \
  X(ri, "ri") X(row, "row") X(rquote, "rquote") X(s, "s") X(sa, "sa") X(sb, "sb") X(sl, "sl")       \
  X(slmult, "slmult") X(strike, "strike") X(sub, "sub") X(super, "super") X(tab, "tab") X(tb, "tb") \
  X(tldot, "tldot") X(tlhyph, "tlhyph") X(tlul, "tlul") X(tqc, "tqc") X(tqdec, "tqdec")              \
  X(tqr, "tqr") X(trowd, "trowd") X(tx, "tx") X(u, "u") X(uc, "uc") X(ul, "ul") X(uld, "uld")       \
  X(uldash, "uldash") X(uldashd, "uldashd") X(uldashdd, "uldashdd") X(uldb, "uldb")                  \
  X(ulnone, "ulnone") X(ulth, "ulth") X(ulw, "ulw") X(ulwave, "ulwave") X(up, "up")                  \
  X(viewscale, "viewscale") X(viewzk, "viewzk") X(widctlpar, "widctlpar") X(widowctrl, "widowctrl")

// "private1" is read as the word "private" with the parameter 1.
#define QM_RTF_DESTINATION_WORDS(X)                                                                  \
  X(aftncn, "aftncn") X(aftnsep, "aftnsep") X(aftnsepc, "aftnsepc") X(annotation, "annotation")     \
  X(atnauthor, "atnauthor") X(atnicn, "atnicn") X(atnid, "atnid") X(atnref, "atnref")                \
  X(atntime, "atntime") X(atrfend, "atrfend") X(atrfstart, "atrfstart") X(author, "author")          \
  X(autosavedorigfmt, "autosavedorigfmt") X(autosavedorigname, "autosavedorigname")                  \
  X(bkmkend, "bkmkend") X(bkmkstart, "bkmkstart") X(buptim, "buptim") X(colortbl, "colortbl")        \
  X(comment, "comment") X(company, "company") X(creatim, "creatim") X(datafield, "datafield")        \
  X(do_, "do") X(doccomm, "doccomm") X(dptxbxtext, "dptxbxtext") X(falt, "falt") X(field, "field")   \
  X(file, "file") X(filetbl, "filetbl") X(fldinst, "fldinst") X(fldrslt, "fldrslt")                  \
  X(fnetwork, "fnetwork") X(fontemb, "fontemb") X(fontfile, "fontfile") X(fonttbl, "fonttbl")        \
  X(footer, "footer") X(footerf, "footerf") X(footerl, "footerl") X(footerr, "footerr")              \
  X(footnote, "footnote") X(ftncn, "ftncn") X(ftnsep, "ftnsep") X(ftnsepc, "ftnsepc")                \
  X(header, "header") X(headerf, "headerf") X(headerl, "headerl") X(headerr, "headerr")              \
  X(info, "info") X(keywords, "keywords") X(levelnumbers, "levelnumbers") X(leveltext, "leveltext")   \
  X(list, "list") X(listlevel, "listlevel") X(listname, "listname") X(listoverride, "listoverride")  \
  X(listoverridetable, "listoverridetable") X(listpicture, "listpicture") X(listtable, "listtable")  \
  X(listtext, "listtext") X(nextfile, "nextfile") X(nonshppict, "nonshppict")                          \
  X(objalias, "objalias") X(objclass, "objclass") X(objdata, "objdata") X(object, "object")          \
  X(objname, "objname") X(objsect, "objsect") X(objtime, "objtime") X(operator_, "operator")         \
  X(pict, "pict") X(pn, "pn") X(pnseclvl, "pnseclvl") X(pntext, "pntext") X(pntxta, "pntxta")        \
  X(pntxtb, "pntxtb") X(printim, "printim") X(private_, "private") X(result, "result")               \
  X(revtbl, "revtbl") X(rxe, "rxe") X(shppict, "shppict") X(stylesheet, "stylesheet")               \
  X(subject, "subject") X(tc, "tc")                                                                  \
  X(template_, "template") X(title, "title") X(txe, "txe") X(ud, "ud") X(upr, "upr") X(xe, "xe")

// Turns each entry into its enumerator and a comma. The last comma lets Count follow directly in
// the enums below, which makes Count the number of entries.
#define QM_RTF_ENUMERATOR(id, text) id,
// Numbers of the value words, the parameters inside font, colour, style, picture, object, info and
// date groups. alt is 0 and blue 1; Count equals the table size, which RtfControlWords.cpp checks
// at compile time. A failed lookup gives -1, which matches no enumerator after the cast and so
// lands in a switch's default.
enum class TRtfValueWord : int16_t { QM_RTF_VALUE_WORDS(QM_RTF_ENUMERATOR) Count };
// Numbers of the formatting words. f is here for choosing a font in text, and among the value
// words for numbering an entry of the font table; as scoped enums the two cannot be mixed without
// a cast.
enum class TRtfFormattingWord : int16_t { QM_RTF_FORMATTING_WORDS(QM_RTF_ENUMERATOR) Count };
// Numbers of the words that open a destination group. do_, operator_, private_ and template_ carry
// an underscore because the bare words are C++ keywords; the text in the table has none, and
// lookups go by the text.
enum class TRtfDestinationWord : int16_t { QM_RTF_DESTINATION_WORDS(QM_RTF_ENUMERATOR) Count };
#undef QM_RTF_ENUMERATOR

// Says which table an index belongs to. Index 5, for example, is ds among the value words, cf
// among the formatting words and atnicn among the destinations.
enum class TRtfTable : uint8_t { Value, Formatting, Destination };

// The longest control word the reader collects; longer ones are cut there.
constexpr size_t kMaxRtfWordLength = 32;

// Number of words in a table.
int32_t RtfWordCount(TRtfTable table);
// The text of word `index` of a table (without backslash); empty outside the table.
std::string_view RtfWordText(TRtfTable table, int32_t index);
// Index of a word (lower-case letters) in a table, or -1.
int32_t FindRtfWord(TRtfTable table, std::string_view word);

// The overloads for the enums take the table from the argument's type, so a word cannot be looked
// up in the wrong table. Passing Count gives an empty text, as it lies one past the last index.
inline std::string_view RtfWordText(TRtfValueWord w) { return RtfWordText(TRtfTable::Value, static_cast<int32_t>(w)); }
// For a formatting word such as b, index 1, the text is the word without its backslash.
inline std::string_view RtfWordText(TRtfFormattingWord w) {
  return RtfWordText(TRtfTable::Formatting, static_cast<int32_t>(w));
}
// Here enumerator and text can differ: do_ gives the text do, without the underscore.
inline std::string_view RtfWordText(TRtfDestinationWord w) {
  return RtfWordText(TRtfTable::Destination, static_cast<int32_t>(w));
}

}  // namespace qm
