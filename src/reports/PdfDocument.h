#pragma once
// A PDF writer for what reports draw: single lines of text in a few TrueType
// faces, straight lines and filled boxes. Pages go to the file as they are
// finished (drawn and packed on several threads if the caller wishes); each face is embedded once, cut down to the glyphs the pages used,
// with its character map so that viewers can search and copy the text.
// Widths come from the face's own metrics, the ones the PDF viewer uses, so a
// text measured here takes the room the viewer gives it. Glyphs are placed by
// the face's advances and kerning pairs (no ligatures, no other shaping): a
// text this cannot show is reported, for the caller to choose another writer.
// Coordinates are in points from the top-left corner of the page.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

class PdfDocument {
public:
    explicit PdfDocument(QIODevice *out);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    void setTitle(const QString &title) { title_ = title; }
    void setCreator(const QString &creator) { creator_ = creator; }

    // A face to draw with, by its QFont (its size is not taken: each text names
    // its own); -1 when the font has no scalable face to embed.
    int addFont(const QFont &font);
    // A text's glyphs in a face, and the characters they show (line breaks and
    // tabs as spaces).
    struct Glyphs {
        std::vector<quint16> ids;
        std::vector<char32_t> chars;
        std::vector<qint16> kerns; // before each glyph, from the pair it ends; font units
        bool kerned = false;
        bool complete = true; // false when the face lacks a character or the text needs shaping
    };
    // Fills `out` and gives the text's width at `size` points.
    double glyphs(int font, QStringView text, double size, Glyphs *out) const;
    // The room glyph `index` of a run takes, with its kerning.
    double advance(int font, const Glyphs &run, int index, double size) const;

    // One page's drawing. Pages may be drawn on several threads at once, each
    // with a Page of its own (reused page after page); the document takes them
    // in order.
    class Page {
    public:
        // Text with its baseline's left end at `at`: the first `count` glyphs of `run`.
        void text(int font, double size, const QPointF &at, const Glyphs &run, int count);
        void line(const QPointF &from, const QPointF &to, double width, const QColor &color);
        void fill(const QRectF &box, const QColor &color);
        // A text drawn on it (now or before) was not complete: this writer
        // cannot show it as Qt's painter does.
        bool missedGlyphs() const { return missed_; }
        // Draws the page's form, written later (see addForm) and named when
        // the page is added.
        void drawForm();

    private:
        friend class PdfDocument;
        void endText();
        const PdfDocument *doc_ = nullptr;
        QSizeF size_;
        QByteArray content_;
        std::vector<std::vector<char32_t>> shown_; // by face and glyph: the character it showed
        int currentFont_ = -1;
        double currentSize_ = 0;
        bool inText_ = false;
        bool missed_ = false;
    };
    // Starts a new page on `page`; safe on any thread once the faces are added.
    void beginPage(Page &page, const QSizeF &points) const;
    // The page's drawing, packed; on the page's own thread.
    static QByteArray pack(Page &page);
    // Writes a packed page after the ones before; one thread, in page order.
    // `form`: the object its drawForm() draws, if it drew one.
    void addPage(const QSizeF &points, const QByteArray &packed, int form = 0);
    // A number for an object written later; a form drawn over a page whose
    // texts were not known when it was written.
    int reserveObject();
    void addForm(int object, const QSizeF &points, const QByteArray &packed);
    // Takes note of the glyphs a Page drew, for the faces' embedding.
    void takeGlyphs(const Page &page);

    // Writes the faces, the page tree and the cross-reference table; false when
    // the device refused a write at any time.
    bool finish();

private:
    struct Face;
    qint64 startObject(int number);
    void endObject();
    void writeStream(int number, const QByteArray &packed, const QByteArray &dictionary = QByteArray());
    int newObject();
    void write(const QByteArray &bytes);
    void writeFace(Face &face);

    QIODevice *out_;
    qint64 written_ = 0;
    bool failed_ = false;
    QString title_, creator_;
    std::vector<qint64> offsets_; // by object number - 1
    std::vector<int> pages_;
    std::vector<std::unique_ptr<Face>> faces_;
    int resources_ = 0;
};
