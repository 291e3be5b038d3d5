/*
 * Writes a PDF to a device from front to back, embedding TrueType fonts cut down to the glyphs
 * used. Fonts are added first; each page is then drawn into its own buffer, packed and handed to
 * addPage, and takeGlyphs merges the glyphs it used into the faces. finish comes last, as only
 * then is it known which outlines to embed and where each object starts. A page whose glyphs were
 * not taken would lose those that no other page used. Callers measure y from the top, PDF from the
 * bottom, so the drawing methods turn it over.
 */
#include "reports/PdfDocument.h"

#include <QIODevice>
#include <QRawFont>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <mutex>

namespace {

// Font tables are big-endian. A read past the end gives 0, so a table cut short yields zeros and
// not stray memory.
quint16 u16(const QByteArray &t, qsizetype at)
{
    return at + 2 <= t.size() ? qFromBigEndian<quint16>(t.constData() + at) : 0;
}

quint32 u32(const QByteArray &t, qsizetype at)
{
    return at + 4 <= t.size() ? qFromBigEndian<quint32>(t.constData() + at) : 0;
}

// A number as PDF writes it: at most two decimals, no exponent. Needs 24 bytes.
char *putNumber(char *w, double v)
{
    // Rounding to whole hundredths first leaves only integer work: -3.456 becomes -346 and is
    // written -3.46, while 2.5 becomes 250 and is written 2.5. The sign is tested after rounding,
    // so -0.001 gives 0 and not -0.
    qint64 hundredths = std::llround(v * 100);
    if (hundredths < 0) {
        *w++ = '-';
        hundredths = -hundredths;
    }
    char digits[24];
    int n = 0;
    qint64 whole = hundredths / 100;
    // The digits come out last one first and are turned round below; the loop runs at least once,
    // so that 0.5 gets its leading 0.
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n)
        *w++ = digits[--n];
    const int frac = int(hundredths % 100);
    if (frac) {
        *w++ = '.';
        *w++ = char('0' + frac / 10);
        if (frac % 10)
            *w++ = char('0' + frac % 10);
    }
    return w;
}

void appendNumber(QByteArray &out, double v)
{
    char buffer[32];
    out.append(buffer, putNumber(buffer, v) - buffer);
}

void appendNumbers(QByteArray &out, std::initializer_list<double> values, const char *op)
{
    for (double v : values) {
        appendNumber(out, v);
        out += ' ';
    }
    out += op;
    out += '\n';
}

QByteArray textString(const QString &s)
{
    // UTF-16 in hex, opened by its byte order mark, needs no escaping. Adding 0x10000 keeps the
    // leading zeros: A is 0x41, gives 10041, and without its first digit 0041.
    QByteArray out("<FEFF");
    for (QChar c : s)
        out += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
    return out + '>';
}

QByteArray deflate(const QByteArray &data)
{
    // qCompress puts the length in front of the zlib stream PDF wants. The
    // fastest level: pages of text shrink nearly as well with it.
    return qCompress(data, 1).mid(4);
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x2028 || c == 0x2029; }

// Characters that are only right once shaped (joined, reordered, combined) or
// that steer the direction of the text: glyphs placed one after another by
// their advances would show them wrongly.
bool needsShaping(char32_t c)
{
    return (c >= 0x0300 && c < 0x0370) || (c >= 0x0483 && c < 0x048A) || (c >= 0x0590 && c < 0x1100)
           || (c >= 0x1700 && c < 0x1C00) || (c >= 0x1DC0 && c < 0x1E00) || (c >= 0x200B && c < 0x2010)
           || (c >= 0x202A && c < 0x202F) || (c >= 0x2066 && c < 0x206A) || (c >= 0x20D0 && c < 0x2100)
           || (c >= 0xA800 && c < 0xABFF) || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE20 && c < 0xFE30)
           || (c >= 0xFE70 && c < 0xFF00);
}

} // namespace

// One embedded font: tables taken from Qt, lookups filled in by addFont, and the record of glyphs
// used. advance and unicode have one entry for each glyph of the font, and writeFace takes the
// glyph count from advance.
struct PdfDocument::Face {
    QRawFont raw;
    QByteArray name;
    QByteArray glyf, loca, head;
    int unitsPerEm = 1000;
    bool longLoca = false;
    std::vector<quint16> advance;  // font units, by glyph
    std::vector<quint16> bmpGlyph; // by UTF-16 code unit outside the surrogates
    std::vector<char32_t> unicode; // the character each used glyph shows; 0 when unused
    int object = 0;                // the Type0 font
    QByteArray resource;           // "/Fn"

    mutable std::mutex rawLock; // pages drawn on several threads share the face

    quint16 glyphOf(char32_t c) const
    {
        if (isControl(c))
            c = U' ';
        // Answered from the table addFont built, with no lock and no call to Qt; a lone surrogate
        // gives 0 there.
        if (c < 0x10000)
            return bmpGlyph[c];
        const char32_t ucs4[1] = {c};
        const QString s = QString::fromUcs4(ucs4, 1);
        // Room for two, as the character is passed as a surrogate pair; its glyph is the first
        // entry.
        quint32 glyph[2] = {0, 0};
        int n = 2;
        std::lock_guard<std::mutex> held(rawLock);
        raw.glyphIndexesForChars(s.constData(), int(s.size()), glyph, &n);
        return n >= 1 ? quint16(glyph[0]) : 0;
    }
    double advanceOf(quint16 g) const { return g < advance.size() ? advance[g] : 0; }

    // The face's kerning pairs, as Qt's shaping applies them: by left glyph,
    // the pairs sorted by right glyph.
    std::vector<quint32> kernFirst;                  // by left glyph: index into kernPairs, and one past
    std::vector<std::pair<quint16, qint16>> kernPairs; // right glyph, adjustment in font units
    qint16 kerning(quint16 left, quint16 right) const
    {
        // kernFirst stays empty when readKerning turned the table down; then, and for glyph
        // numbers beyond the index, there is no kerning.
        if (size_t(left) + 1 >= kernFirst.size())
            return 0;
        const auto from = kernPairs.begin() + kernFirst[left], to = kernPairs.begin() + kernFirst[left + 1];
        const auto it = std::lower_bound(from, to, right, [](const auto &pair, quint16 g) { return pair.first < g; });
        return it != to && it->first == right ? it->second : 0;
    }
    void readKerning(const QByteArray &kern)
    {
        // Version 0, horizontal subtables of format 0 only.
        if (u16(kern, 0) != 0)
            return;
        std::vector<std::tuple<quint16, quint16, qint16>> pairs;
        // The first subtable follows four bytes of version and count. In a subtable of format 0
        // the pairs begin 14 bytes in, after a header of 6 and search fields of 8, and take 6
        // bytes each.
        qsizetype at = 4;
        for (int t = 0, tables = u16(kern, 2); t < tables && at + 6 <= kern.size(); ++t) {
            const quint16 length = u16(kern, at + 2), coverage = u16(kern, at + 4);
            if ((coverage & 0xFF07) == 0x0001) { // horizontal, not minimum or cross-stream, format 0
                const int n = u16(kern, at + 6);
                for (int i = 0; i < n && at + 14 + 6 * i + 6 <= kern.size(); ++i) {
                    const qsizetype pair = at + 14 + 6 * i;
                    pairs.emplace_back(u16(kern, pair), u16(kern, pair + 2), qint16(u16(kern, pair + 4)));
                }
            }
            at += length;
        }
        // Sorts by left and then by right glyph: the running sums below rely on the first, the
        // binary search in kerning on the second.
        std::sort(pairs.begin(), pairs.end());
        // Each pair is counted one place to the right of its left glyph, and the sums then turn
        // counts into starts. Counts of 2, 0 and 3 for glyphs 0 to 2 give 0, 2, 2, 5, so the pairs
        // of glyph 2 are 2 to 4.
        kernFirst.assign(advance.size() + 1, 0);
        for (const auto &[left, right, value] : pairs)
            if (left < advance.size() && value) {
                kernPairs.emplace_back(right, value);
                ++kernFirst[size_t(left) + 1];
            }
        for (size_t g = 1; g < kernFirst.size(); ++g)
            kernFirst[g] += kernFirst[g - 1];
    }
};

PdfDocument::PdfDocument(QIODevice *out) : out_(out)
{
    // 1: catalog, 2: page tree, 3: information, 4: the fonts; written at the end.
    offsets_.assign(4, 0);
    // Page and form dictionaries spell these numbers out, as in 2 0 R and 4 0 R, so the four
    // places must be taken before any other object gets one.
    resources_ = 4;
}

PdfDocument::~PdfDocument() = default;

// Object n keeps its offset at index n - 1. The offset is 0 until startObject sets it, so a number
// handed out must be written before finish lists it.
int PdfDocument::newObject()
{
    offsets_.push_back(0);
    return int(offsets_.size());
}

void PdfDocument::write(const QByteArray &bytes)
{
    // The first failed write stops all further output, and finish reports it.
    if (failed_)
        return;
    // The header is counted in written_, because object offsets are measured from the start of the
    // file. The bytes above 127 in its second line mark the file as binary.
    if (written_ == 0) {
        static const QByteArray header("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        if (out_->write(header) != header.size())
            failed_ = true;
        written_ = header.size();
    }
    if (out_->write(bytes) != bytes.size())
        failed_ = true;
    written_ += bytes.size();
}

qint64 PdfDocument::startObject(int number)
{
    // Without this the first object would be noted at offset 0, where the header goes.
    write(QByteArray()); // the header first
    offsets_[size_t(number - 1)] = written_;
    write(QByteArray::number(number) + " 0 obj\n");
    return written_;
}

void PdfDocument::endObject() { write("\nendobj\n"); }

// packed must already be a zlib stream, as deflate returns it: its size goes into the dictionary
// in front of it.
void PdfDocument::writeStream(int number, const QByteArray &packed, const QByteArray &dictionary)
{
    startObject(number);
    write("<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode " + dictionary + ">>\nstream\n");
    write(packed);
    write("\nendstream");
    endObject();
}

// Returns the index that glyphs and text take, or -1 if the font cannot be embedded. Add the fonts
// before beginPage, which sizes a page's glyph record by the faces present.
int PdfDocument::addFont(const QFont &font)
{
    auto face = std::make_unique<Face>();
    face->raw = QRawFont::fromFont(font);
    if (!face->raw.isValid())
        return -1;
    // A face asked for again at another size is embedded once.
    for (size_t i = 0; i < faces_.size(); ++i) {
        const QRawFont &other = faces_[i]->raw;
        if (other.familyName() == face->raw.familyName() && other.styleName() == face->raw.styleName()
            && other.weight() == face->raw.weight() && other.style() == face->raw.style())
            return int(i);
    }
    face->head = face->raw.fontTable("head");
    const QByteArray hhea = face->raw.fontTable("hhea");
    const QByteArray hmtx = face->raw.fontTable("hmtx");
    const QByteArray maxp = face->raw.fontTable("maxp");
    face->glyf = face->raw.fontTable("glyf");
    face->loca = face->raw.fontTable("loca");
    // Only TrueType outlines are embedded here.
    if (face->head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || face->glyf.isEmpty() || face->loca.isEmpty())
        return -1;
    // The floor keeps a zero in the table out of the divisions by unitsPerEm.
    face->unitsPerEm = qMax(16, int(u16(face->head, 18)));
    face->longLoca = u16(face->head, 50) == 1;
    const int glyphs = u16(maxp, 4);
    const int metrics = qMax(1, int(u16(hhea, 34)));
    // loca needs one entry more than there are glyphs, since an outline ends where the next one
    // starts.
    if (hmtx.size() < metrics * 4 || face->loca.size() < (glyphs + 1) * (face->longLoca ? 4 : 2))
        return -1;
    face->advance.resize(size_t(glyphs));
    // Only the first glyphs have a width entry of their own and the rest share the last: with 3
    // entries and 5 glyphs, glyphs 3 and 4 read entry 2.
    for (int g = 0; g < glyphs; ++g)
        face->advance[size_t(g)] = u16(hmtx, 4 * qMin(g, metrics - 1));
    face->unicode.assign(size_t(glyphs), 0);
    // Has to follow the sizing of advance, whose length bounds the left glyphs.
    face->readKerning(face->raw.fontTable("kern"));

    // All 65536 code units are looked up in one call, so that the glyph of unit c lands at index
    // c. Surrogates are replaced by spaces, because a pair would yield one glyph for two units and
    // shift the rest; their entries are set to 0 afterwards.
    QString all(0x10000, Qt::Uninitialized);
    for (int c = 0; c < 0x10000; ++c)
        all[c] = (c >= 0xD800 && c < 0xE000) ? QChar(u' ') : QChar(char16_t(c));
    std::vector<quint32> indexes(0x10000);
    int n = int(indexes.size());
    face->raw.glyphIndexesForChars(all.constData(), int(all.size()), indexes.data(), &n);
    face->bmpGlyph.assign(0x10000, 0);
    for (int c = 0; c < n && c < 0x10000; ++c)
        face->bmpGlyph[size_t(c)] = indexes[size_t(c)] < quint32(glyphs) ? quint16(indexes[size_t(c)]) : 0;
    for (int c = 0xD800; c < 0xE000; ++c)
        face->bmpGlyph[size_t(c)] = 0;

    // The spaces go because a space would end a PDF name.
    QString family = face->raw.familyName() + QLatin1Char('-') + face->raw.styleName();
    family.remove(QLatin1Char(' '));
    const int index = int(faces_.size());
    // A subset's name starts with six capitals and a plus sign. The last capital follows the
    // index: face 0 gets PELQAA, face 1 PELQAB.
    face->name = QByteArray("PELQA") + char('A' + index % 26) + '+' + family.toLatin1();
    // The number is taken now, but writeFace fills the object only in finish.
    face->object = newObject();
    face->resource = "/F" + QByteArray::number(index + 1);
    faces_.push_back(std::move(face));
    return index;
}

// Fills out with one glyph, character and kerning value for each character and returns the width
// in the unit of size: 1500 font units at size 10 and 1000 units per em make 15. A missing glyph,
// or a character that needs shaping, clears complete but does not stop the run.
double PdfDocument::glyphs(int font, QStringView text, double size, Glyphs *out) const
{
    const Face &f = *faces_[size_t(font)];
    out->ids.clear();
    out->chars.clear();
    out->kerns.clear();
    out->complete = true;
    out->kerned = false;
    double units = 0;
    const int length = int(text.size());
    for (int i = 0; i < length; ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is one character, so the lists can be shorter than the text.
        if (QChar::isHighSurrogate(c) && i + 1 < length && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        const quint16 g = f.glyphOf(c);
        if ((g == 0 && !isControl(c)) || needsShaping(c))
            out->complete = false;
        // A pair's kerning is stored with its right glyph, so it applies before that glyph is
        // drawn; the first glyph has none.
        const qint16 k = out->ids.empty() ? 0 : f.kerning(out->ids.back(), g);
        out->kerned = out->kerned || k;
        out->ids.push_back(g);
        // As control characters become spaces, 0 is not stored here and can mark an unused glyph.
        out->chars.push_back(isControl(c) ? U' ' : c);
        out->kerns.push_back(k);
        units += f.advanceOf(g) + k;
    }
    return units * size / f.unitsPerEm;
}

// Includes the kerning in front of the glyph, so that these values add up to the width glyphs
// returned.
double PdfDocument::advance(int font, const Glyphs &run, int index, double size) const
{
    const Face &f = *faces_[size_t(font)];
    return (f.advanceOf(run.ids[size_t(index)]) + run.kerns[size_t(index)]) * size / f.unitsPerEm;
}

void PdfDocument::beginPage(Page &page, const QSizeF &points) const
{
    page.doc_ = this;
    page.size_ = points;
    page.content_.truncate(0); // keeps its room
    page.content_.reserve(1 << 18);
    page.currentFont_ = -1;
    page.inText_ = false;
    // A Page used again keeps its earlier glyph entries, as resize only adds; taking them a second
    // time changes nothing.
    page.shown_.resize(faces_.size());
    for (size_t f = 0; f < faces_.size(); ++f)
        page.shown_[f].resize(faces_[f]->advance.size(), 0);
}

// Paths and forms may not stand inside a BT and ET pair, so line, fill and drawForm call this
// first.
void PdfDocument::Page::endText()
{
    if (inText_)
        content_ += "ET\n";
    inText_ = false;
}

// Works on the page alone and writes nothing; the page's place in the file is settled by addPage.
QByteArray PdfDocument::pack(Page &page)
{
    page.endText();
    return deflate(page.content_);
}

// addPage gives the name Later to the form passed to it, so a page drawn with this must be added
// with that form's number.
void PdfDocument::Page::drawForm()
{
    endText();
    content_ += "/Later Do\n";
}

// Lets pages refer to a form whose content is not known yet; addForm must be given this number
// before finish.
int PdfDocument::reserveObject() { return newObject(); }

void PdfDocument::addForm(int object, const QSizeF &points, const QByteArray &packed)
{
    QByteArray dict = "/Type /XObject /Subtype /Form /BBox [0 0 ";
    appendNumbers(dict, {points.width(), points.height()}, "]");
    writeStream(object, packed, dict + " /Resources << /ProcSet [/PDF /Text] /Font 4 0 R >> ");
}

void PdfDocument::addPage(const QSizeF &points, const QByteArray &packed, int form)
{
    // Both numbers are taken first, as the page dictionary names the contents that follow it.
    const int page = newObject();
    const int contents = newObject();
    startObject(page);
    QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    appendNumbers(dict, {points.width(), points.height()}, "]");
    dict += " /Resources << /ProcSet [/PDF /Text] /Font 4 0 R ";
    // Object numbers start at 1, so 0 can mean no form.
    if (form)
        dict += "/XObject << /Later " + QByteArray::number(form) + " 0 R >> ";
    dict += ">> /Contents " + QByteArray::number(contents) + " 0 R >>";
    write(dict);
    endObject();
    writeStream(contents, packed);
    // Pages appear in the order in which they were added.
    pages_.push_back(page);
}

// Call it for each page before finish. The first character recorded for a glyph stays, so a glyph
// shared by two characters is copied out of the PDF as the first one seen.
void PdfDocument::takeGlyphs(const Page &page)
{
    for (size_t f = 0; f < faces_.size() && f < page.shown_.size(); ++f) {
        std::vector<char32_t> &mine = faces_[f]->unicode;
        const std::vector<char32_t> &theirs = page.shown_[f];
        for (size_t g = 0; g < mine.size() && g < theirs.size(); ++g)
            if (!mine[g])
                mine[g] = theirs[g];
    }
}

void PdfDocument::Page::text(int font, double size, const QPointF &at, const Glyphs &run, int count)
{
    const Face &f = *doc_->faces_[size_t(font)];
    std::vector<char32_t> &shown = shown_[size_t(font)];
    if (!run.complete)
        missed_ = true;
    count = qMin(count, int(run.ids.size()));
    // Written in place: a page holds thousands of texts.
    const qsizetype start = content_.size();
    // Allows 128 bytes for operators and numbers, and for each glyph two bytes that may both be
    // escaped, or more where kerning can come between. w is not checked against this room, so
    // anything new written below must be counted here.
    content_.resize(start + 128 + f.resource.size() + (run.kerned ? 16 : 4) * qsizetype(count));
    char *const begin = content_.data();
    char *w = begin + start;
    const auto put = [&w](const char *s) {
        while (*s)
            *w++ = *s++;
    };
    if (!inText_) {
        put("BT\n");
        inText_ = true;
        // Makes the next test fail, so each new text object names its font.
        currentFont_ = -1;
    }
    if (font != currentFont_ || size != currentSize_) {
        std::memcpy(w, f.resource.constData(), size_t(f.resource.size()));
        w += f.resource.size();
        *w++ = ' ';
        w = putNumber(w, size);
        put(" Tf\n");
        currentFont_ = font;
        currentSize_ = size;
    }
    // The matrix is absolute, so a text does not depend on where the last one ended. On a page 842
    // high, y 100 is written as 742.
    put("1 0 0 1 ");
    w = putNumber(w, at.x());
    *w++ = ' ';
    w = putNumber(w, size_.height() - at.y());
    put(run.kerned ? " Tm\n[(" : " Tm\n(");
    for (int i = 0; i < count; ++i) {
        const quint16 g = run.ids[size_t(i)];
        if (const qint16 k = run.kerns[size_t(i)]) {
            // Moves the next glyph by the pair's kerning, in thousandths of the size.
            *w++ = ')';
            // TJ subtracts its numbers, hence the minus: a kerning of -100 at 2000 units per em is
            // written as 50 and draws the glyph closer by 0.05 of the size.
            w = putNumber(w, -k * 1000.0 / f.unitsPerEm);
            *w++ = '(';
        }
        // Glyph 0 is left out: writeFace keeps its outline anyway, and it stands for no particular
        // character.
        if (g && !shown[g])
            shown[g] = run.chars[size_t(i)];
        // Each glyph is two bytes, high byte first. Brackets and backslashes would end or alter
        // the string, and a bare carriage return is read as a line feed, which would turn glyph 13
        // into glyph 10.
        for (const char b : {char(g >> 8), char(g & 0xFF)}) {
            if (b == '(' || b == ')' || b == '\\') {
                *w++ = '\\';
                *w++ = b;
            } else if (b == '\r') {
                *w++ = '\\';
                *w++ = 'r';
            } else {
                *w++ = b;
            }
        }
    }
    put(run.kerned ? ")] TJ\n" : ") Tj\n");
    // Gives back the room that was not used.
    content_.resize(w - begin);
}

void PdfDocument::Page::line(const QPointF &from, const QPointF &to, double width, const QColor &color)
{
    endText();
    const double h = size_.height();
    // q and Q confine the colour and width to this line, so text drawn later keeps its own.
    content_ += "q\n";
    appendNumbers(content_, {color.redF(), color.greenF(), color.blueF()}, "RG");
    appendNumbers(content_, {width}, "w");
    appendNumbers(content_, {from.x(), h - from.y()}, "m");
    appendNumbers(content_, {to.x(), h - to.y()}, "l");
    content_ += "S\nQ\n";
}

void PdfDocument::Page::fill(const QRectF &box, const QColor &color)
{
    endText();
    content_ += "q\n";
    appendNumbers(content_, {color.redF(), color.greenF(), color.blueF()}, "rg");
    // re starts from the lower left corner: on a page 800 high, a box at y 100 with height 50
    // starts at 650.
    appendNumbers(content_, {box.x(), size_.height() - box.bottom(), box.width(), box.height()}, "re");
    content_ += "f\nQ\n";
}

// The face cut down to the glyphs used (and the glyphs these are made of); the
// others keep their numbers with no outline.
void PdfDocument::writeFace(Face &f)
{
    const int glyphs = int(f.advance.size());
    const auto offsetOf = [&f](int g) -> quint32 {
        // The short form of loca stores half of each offset.
        return f.longLoca ? u32(f.loca, 4 * g) : quint32(u16(f.loca, 2 * g)) * 2;
    };
    std::vector<bool> keep(size_t(glyphs), false);
    // Glyph 0, shown for missing characters, is always kept. The list also takes in parts of
    // parts, and keep stops a glyph from being handled twice, even if composites name each other.
    std::vector<int> todo = {0};
    for (int g = 0; g < glyphs; ++g)
        if (f.unicode[size_t(g)])
            todo.push_back(g);
    while (!todo.empty()) {
        const int g = todo.back();
        todo.pop_back();
        if (g >= glyphs || keep[size_t(g)])
            continue;
        keep[size_t(g)] = true;
        const quint32 from = offsetOf(g), to = offsetOf(g + 1);
        // Empty, out of range and simple outlines need no more work; a negative contour count
        // marks a composite. The first 10 bytes are that count and the bounding box.
        if (to <= from + 10 || to > quint32(f.glyf.size()) || qint16(u16(f.glyf, from)) >= 0)
            continue;
        // A composite: its parts are glyphs of their own.
        qsizetype at = from + 10;
        for (;;) {
            // A part has flags, a glyph number, two offsets of two bytes or one each, and perhaps
            // one, two or four scale values of two bytes. Bit 0x20 says that another part follows.
            const quint16 flags = u16(f.glyf, at);
            todo.push_back(u16(f.glyf, at + 2));
            at += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
            if (!(flags & 0x20) || at >= to)
                break;
        }
    }
    QByteArray glyf, loca;
    loca.reserve((glyphs + 1) * 4);
    const auto putU32 = [](QByteArray &b, quint32 v) {
        char d[4];
        qToBigEndian(v, d);
        b.append(d, 4);
    };
    for (int g = 0; g < glyphs; ++g) {
        // Written for dropped glyphs too: two equal offsets mean no outline, and glyph numbers
        // already used in the pages stay valid.
        putU32(loca, quint32(glyf.size()));
        const quint32 from = offsetOf(g), to = offsetOf(g + 1);
        if (keep[size_t(g)] && to > from && to <= quint32(f.glyf.size())) {
            glyf.append(f.glyf.constData() + from, to - from);
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    putU32(loca, quint32(glyf.size()));
    QByteArray head = f.head;
    head[8] = head[9] = head[10] = head[11] = '\0'; // the whole file's checksum, unknown to viewers
    head[50] = '\0';
    head[51] = '\1'; // long offsets

    // The map keeps the tags in byte order, as the font's table directory requires.
    std::map<QByteArray, QByteArray> tables = {{"head", head}, {"loca", loca}, {"glyf", glyf}};
    for (const char *tag : {"hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep", "OS/2", "cmap"}) {
        const QByteArray t = f.raw.fontTable(tag);
        if (!t.isEmpty())
            tables[QByteArray(tag)] = t;
    }
    QByteArray file;
    const quint16 count = quint16(tables.size());
    // The directory's search fields rest on the largest power of two not above the count: 11
    // tables give power 8 and exponent 3, written as 128, 3 and 48.
    quint16 power = 1, exponent = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++exponent;
    }
    putU32(file, 0x00010000);
    const auto putU16 = [](QByteArray &b, quint16 v) {
        char d[2];
        qToBigEndian(v, d);
        b.append(d, 2);
    };
    putU16(file, count);
    putU16(file, quint16(power * 16));
    putU16(file, exponent);
    putU16(file, quint16(count * 16 - power * 16));
    // Data starts after a 12-byte header and 16 bytes for each table, at 188 for 11 tables. The
    // loop that appends the data must keep this order and padding, or the offsets no longer fit.
    quint32 offset = 12 + 16 * count;
    for (const auto &[tag, data] : tables) {
        quint32 sum = 0;
        // The checksum adds up big-endian words, with zeros filling a short last one; the sum is
        // meant to wrap.
        for (qsizetype i = 0; i < data.size(); i += 4) {
            quint32 word = 0;
            for (int k = 0; k < 4; ++k)
                word = (word << 8) | (i + k < data.size() ? quint8(data[i + k]) : 0);
            sum += word;
        }
        file.append(tag.constData(), 4);
        putU32(file, sum);
        putU32(file, offset);
        putU32(file, quint32(data.size()));
        offset += quint32((data.size() + 3) / 4 * 4);
    }
    for (const auto &[tag, data] : tables) {
        file += data;
        while (file.size() % 4)
            file.append('\0');
    }

    // PDF gives font measures in thousandths of the em: 1024 of 2048 units become 500.
    const double scale = 1000.0 / f.unitsPerEm;
    const QByteArray hhea = tables.count("hhea") ? tables["hhea"] : QByteArray();
    // These objects name each other, so their numbers are taken before the first is written.
    const int cid = newObject(), descriptor = newObject(), program = newObject(), toUnicode = newObject();

    startObject(f.object);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + f.name + " /Encoding /Identity-H /DescendantFonts ["
          + QByteArray::number(cid) + " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
    endObject();

    QByteArray widths = "[";
    for (int g = 0; g < glyphs; ++g)
        if (keep[size_t(g)]) {
            widths += QByteArray::number(g) + " [";
            appendNumber(widths, f.advance[size_t(g)] * scale);
            widths += "] ";
        }
    widths += ']';
    startObject(cid);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + f.name
          + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
          + QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /W " + widths + " >>");
    endObject();

    QByteArray d = "<< /Type /FontDescriptor /FontName /" + f.name + " /Flags 32 /FontBBox [";
    appendNumbers(d,
                  {qint16(u16(head, 36)) * scale, qint16(u16(head, 38)) * scale, qint16(u16(head, 40)) * scale,
                   qint16(u16(head, 42)) * scale},
                  "]");
    d += " /ItalicAngle 0 /Ascent ";
    appendNumber(d, qint16(u16(hhea, 4)) * scale);
    d += " /Descent ";
    appendNumber(d, qint16(u16(hhea, 6)) * scale);
    d += " /CapHeight ";
    appendNumber(d, qint16(u16(hhea, 4)) * scale);
    d += " /StemV 80 /FontFile2 " + QByteArray::number(program) + " 0 R >>";
    startObject(descriptor);
    write(d);
    endObject();

    // Length1 is the font's size before compression, which a viewer needs besides the packed
    // length.
    writeStream(program, deflate(file), "/Length1 " + QByteArray::number(file.size()) + ' ');

    // Maps glyph numbers back to characters, for searching and copying; drawing does not use it.
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<int> mapped;
    for (int g = 0; g < glyphs; ++g)
        if (f.unicode[size_t(g)])
            mapped.push_back(g);
    // A bfchar block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50.
    for (size_t from = 0; from < mapped.size(); from += 100) {
        const size_t to = qMin(mapped.size(), from + 100);
        cmap += QByteArray::number(int(to - from)) + " beginbfchar\n";
        for (size_t i = from; i < to; ++i) {
            const char32_t c = f.unicode[size_t(mapped[i])];
            const QString s = QString::fromUcs4(&c, 1);
            cmap += '<' + QByteArray::number(mapped[i] + 0x10000, 16).mid(1) + "> <";
            // A character beyond 0xFFFF is written as its two surrogates.
            for (QChar u : s)
                cmap += QByteArray::number(u.unicode() + 0x10000, 16).mid(1);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    writeStream(toUnicode, deflate(cmap));
}

// Call it once, after the last page. writeFace adds objects of its own, so the faces go first and
// the offset table last.
bool PdfDocument::finish()
{
    QByteArray fonts;
    for (auto &f : faces_) {
        writeFace(*f);
        fonts += f->resource + ' ' + QByteArray::number(f->object) + " 0 R ";
    }
    startObject(resources_);
    write("<< " + fonts + ">>");
    endObject();

    QByteArray kids;
    for (int p : pages_)
        kids += QByteArray::number(p) + " 0 R ";
    startObject(2);
    write("<< /Type /Pages /Count " + QByteArray::number(qsizetype(pages_.size())) + " /Kids [" + kids + "] >>");
    endObject();
    startObject(1);
    write("<< /Type /Catalog /Pages 2 0 R >>");
    endObject();
    startObject(3);
    write("<< /Title " + textString(title_) + " /Creator " + textString(creator_) + " /Producer "
          + textString(creator_) + " >>");
    endObject();

    // Taken before the table is written: startxref must point at its first byte.
    const qint64 xref = written_;
    // One more than the objects, for the free entry 0 that opens the table.
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(offsets_.size() + 1)) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, including the space before the line end, because
    // viewers reach an object's entry by multiplying.
    for (qint64 at : offsets_)
        table += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size() + 1))
          + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return !failed_;
}
