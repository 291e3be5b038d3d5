/*
 * Packs report rows into byte blocks and unpacks them on demand. The put functions write a tag
 * byte and then the value's own bytes, and readValue is the single place that decodes them, so
 * both sides must agree on each layout. A block notes where each row starts; columns have no
 * index, so a cell is reached by walking the values before it. ReportRows strings blocks together
 * by the number of their first row and finds a row's block by search, helped by a remembered
 * guess.
 */
#include "reports/ReportRows.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>

namespace {

// Written as one byte ahead of each value. Invalid has no case of its own in readValue and carries
// no payload; it ends in the default branch.
enum Tag : char { Null, Int, UInt, Real, Latin1, Utf8, Bytes, LocalDateTime, Date, Time, Bool, Other, Invalid };

// Copies the value in the machine's own byte order, with no padding or alignment, which is why
// getRaw uses memcpy instead of a cast.
template <typename T> void putRaw(QByteArray &out, T v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }

template <typename T> T getRaw(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// Seven bits a byte, lowest first, with the top bit set while more follow. 300 becomes 0xAC 0x02,
// and a length below 128 takes one byte.
void putLength(QByteArray &out, quint32 n)
{
    while (n >= 0x80) {
        out.append(char(n | 0x80));
        n >>= 7;
    }
    out.append(char(n));
}

// Reverses putLength: 0xAC gives 44, then 0x02 shifted by 7 adds 256, which makes 300.
quint32 getLength(const char *&p)
{
    quint32 n = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 b = quint8(*p++);
        n |= quint32(b & 0x7f) << shift;
        if (!(b & 0x80))
            return n;
    }
}

// Moves past one value; gives it when `out` is set.
void readValue(const char *&p, const std::vector<QVariant> &others, QVariant *out)
{
    // The pointer must stand on a tag. Each case moves past the whole payload even when nothing is
    // wanted, or the next value would be read from the middle of this one.
    const char tag = *p++;
    switch (tag) {
    case Null: {
        const auto type = getRaw<quint16>(p);
        // A null keeps its type, so it comes back as a null of that type and not as an invalid
        // QVariant.
        if (out)
            *out = QVariant(QMetaType(type));
        return;
    }
    case Int: {
        const auto type = getRaw<quint16>(p);
        const auto v = getRaw<qint64>(p);
        if (out) {
            if (type == QMetaType::Int)
                *out = QVariant(int(v));
            else if (type == QMetaType::LongLong)
                *out = QVariant(qlonglong(v));
            else {
                // Narrower types such as Short were widened to 64 bits when packed; converting
                // here gives back the stored type.
                QVariant wide = QVariant::fromValue(qlonglong(v));
                wide.convert(QMetaType(type));
                *out = wide;
            }
        }
        return;
    }
    case UInt: {
        const auto type = getRaw<quint16>(p);
        const auto v = getRaw<quint64>(p);
        if (out) {
            if (type == QMetaType::ULongLong)
                *out = QVariant(qulonglong(v));
            else {
                QVariant wide = QVariant::fromValue(qulonglong(v));
                wide.convert(QMetaType(type));
                *out = wide;
            }
        }
        return;
    }
    case Real: {
        const auto type = getRaw<quint16>(p);
        const auto v = getRaw<double>(p);
        if (out)
            *out = type == QMetaType::Float ? QVariant(float(v)) : QVariant(v);
        return;
    }
    case Latin1:
    case Utf8:
    case Bytes: {
        // The length counts bytes, not characters: "é" is one byte under Latin1 and two under
        // Utf8.
        const quint32 n = getLength(p);
        if (out)
            *out = tag == Latin1 ? QVariant(QString::fromLatin1(p, qsizetype(n)))
                   : tag == Utf8 ? QVariant(QString::fromUtf8(p, qsizetype(n)))
                                 : QVariant(QByteArray(p, qsizetype(n)));
        p += n;
        return;
    }
    case LocalDateTime: {
        const auto day = getRaw<qint64>(p);
        const auto ms = getRaw<qint32>(p);
        if (out)
            *out = QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms));
        return;
    }
    case Date: {
        const auto day = getRaw<qint64>(p);
        if (out)
            *out = QDate::fromJulianDay(day);
        return;
    }
    case Time: {
        const auto ms = getRaw<qint32>(p);
        if (out)
            *out = QTime::fromMSecsSinceStartOfDay(ms);
        return;
    }
    case Bool: {
        const char b = *p++;
        if (out)
            *out = QVariant(b != 0);
        return;
    }
    case Other: {
        const auto i = getRaw<quint32>(p);
        if (out)
            *out = others[i];
        return;
    }
    default:
        if (out)
            *out = QVariant();
        return;
    }
}

} // namespace

void ReportRows::Block::putNull(int metaType)
{
    data_.append(char(Null));
    putRaw(data_, quint16(metaType));
}

void ReportRows::Block::putInt(int metaType, qint64 v)
{
    data_.append(char(Int));
    putRaw(data_, quint16(metaType));
    putRaw(data_, v);
}

void ReportRows::Block::putUInt(int metaType, quint64 v)
{
    data_.append(char(UInt));
    putRaw(data_, quint16(metaType));
    putRaw(data_, v);
}

void ReportRows::Block::putReal(double v)
{
    data_.append(char(Real));
    putRaw(data_, quint16(QMetaType::Double));
    putRaw(data_, v);
}

// Pure ASCII reads the same in both encodings, so it is tagged Latin1 without conversion. Other
// text keeps its UTF-8 bytes as given, while put() may pack the same text as Latin-1.
void ReportRows::Block::putText(const char *utf8, qsizetype length)
{
    const bool ascii = std::all_of(utf8, utf8 + length, [](char c) { return quint8(c) < 0x80; });
    data_.append(char(ascii ? Latin1 : Utf8));
    putLength(data_, quint32(length));
    data_.append(utf8, length);
}

void ReportRows::Block::putBytes(const char *bytes, qsizetype length)
{
    data_.append(char(Bytes));
    putLength(data_, quint32(length));
    data_.append(bytes, length);
}

void ReportRows::Block::putDate(qint64 julianDay)
{
    data_.append(char(Date));
    putRaw(data_, julianDay);
}

void ReportRows::Block::putLocalDateTime(qint64 julianDay, int msecsOfDay)
{
    data_.append(char(LocalDateTime));
    putRaw(data_, julianDay);
    putRaw(data_, qint32(msecsOfDay));
}

void ReportRows::Block::put(const QVariant &v)
{
    if (!v.isValid()) {
        data_.append(char(Invalid));
        return;
    }
    const int type = v.metaType().id();
    // The type is kept in two bytes. A null whose type id is larger goes on to others_ below,
    // where the QVariant is kept whole.
    if (v.isNull() && type <= 0xffff) {
        data_.append(char(Null));
        putRaw(data_, quint16(type));
        return;
    }
    switch (type) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Long:
    case QMetaType::SChar: case QMetaType::Char:
        data_.append(char(Int));
        putRaw(data_, quint16(type));
        putRaw(data_, qint64(v.toLongLong()));
        return;
    case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::ULong:
    case QMetaType::UChar:
        data_.append(char(UInt));
        putRaw(data_, quint16(type));
        putRaw(data_, quint64(v.toULongLong()));
        return;
    case QMetaType::Double: case QMetaType::Float:
        data_.append(char(Real));
        putRaw(data_, quint16(type));
        putRaw(data_, v.toDouble());
        return;
    case QMetaType::QString: {
        const QString s = v.toString();
        // One character from U+0100 up, such as "€", sends the whole text to UTF-8; otherwise each
        // character takes one byte.
        const bool narrow = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x100; });
        const QByteArray b = narrow ? s.toLatin1() : s.toUtf8();
        data_.append(char(narrow ? Latin1 : Utf8));
        putLength(data_, quint32(b.size()));
        data_.append(b);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        data_.append(char(Bytes));
        putLength(data_, quint32(b.size()));
        data_.append(b);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // The packed form holds no zone, so a time in UTC or another zone, like an invalid one, is
        // kept whole in others_.
        if (dt.isValid() && dt.timeSpec() == Qt::LocalTime) {
            data_.append(char(LocalDateTime));
            putRaw(data_, qint64(dt.date().toJulianDay()));
            putRaw(data_, qint32(dt.time().msecsSinceStartOfDay()));
            return;
        }
        break;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid()) {
            data_.append(char(Date));
            putRaw(data_, qint64(d.toJulianDay()));
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid()) {
            data_.append(char(Time));
            putRaw(data_, qint32(t.msecsSinceStartOfDay()));
            return;
        }
        break;
    }
    case QMetaType::Bool:
        data_.append(char(Bool));
        data_.append(char(v.toBool() ? 1 : 0));
        return;
    default:
        break;
    }
    // Only the index into others_ goes into the bytes, so entries there must never be moved or
    // removed.
    data_.append(char(Other));
    putRaw(data_, quint32(others_.size()));
    others_.push_back(v);
}

void ReportRows::Block::append(const QVariant *values, int count)
{
    // Must come before the row's values, as it marks their first byte. The offset has 32 bits,
    // which bounds a block's data at 4 GiB.
    starts_.push_back(quint32(data_.size()));
    for (int i = 0; i < count; ++i)
        put(values[i]);
}

void ReportRows::Block::append(const QVector<QVariant> &row) { append(row.constData(), int(row.size())); }

// Skips `column` values from the start of the row, so later columns cost more. A row or column out
// of range gives an invalid QVariant.
QVariant ReportRows::Block::value(size_t row, int column) const
{
    if (column < 0 || row >= starts_.size())
        return QVariant();
    const char *p = data_.constData() + starts_[row];
    // A row ends where the next begins, and the last row at the end of the data.
    const char *end = data_.constData() + (row + 1 < starts_.size() ? starts_[row + 1] : quint32(data_.size()));
    for (int c = 0; c < column && p < end; ++c)
        readValue(p, others_, nullptr);
    if (p >= end)
        return QVariant();
    QVariant v;
    readValue(p, others_, &v);
    return v;
}

// Reads the day and time straight from the bytes without building a QDateTime. When it returns
// false, the two outputs are left untouched.
bool ReportRows::Block::wallClock(size_t row, int column, QDate *day, QTime *time) const
{
    if (column < 0 || row >= starts_.size())
        return false;
    const char *p = data_.constData() + starts_[row];
    const char *end = data_.constData() + (row + 1 < starts_.size() ? starts_[row + 1] : quint32(data_.size()));
    for (int c = 0; c < column && p < end; ++c)
        readValue(p, others_, nullptr);
    if (p >= end || (*p != LocalDateTime && *p != Date))
        return false;
    const bool withTime = *p++ == LocalDateTime;
    *day = QDate::fromJulianDay(getRaw<qint64>(p));
    *time = withTime ? QTime::fromMSecsSinceStartOfDay(getRaw<qint32>(p)) : QTime();
    return true;
}

// Counts by walking the row, since no count is stored and rows may differ in length. The row must
// exist; unlike value(), this does not check.
int ReportRows::Block::columns(size_t row) const
{
    const char *p = data_.constData() + starts_[row];
    const char *end = data_.constData() + (row + 1 < starts_.size() ? starts_[row + 1] : quint32(data_.size()));
    int n = 0;
    for (; p < end; ++n)
        readValue(p, others_, nullptr);
    return n;
}

QVector<QVariant> ReportRows::Row::toVector() const
{
    QVector<QVariant> out;
    const int n = size();
    out.reserve(n);
    for (int c = 0; c < n; ++c)
        out.append(value(c));
    return out;
}

// The row must be below size(). With firsts_ of 0, 4096 and 5000, row 4500 falls in the second
// block as its row 404.
ReportRows::Row ReportRows::operator[](size_t row) const
{
    // Only a guess, checked before use, so relaxed order is enough: a stale value from another
    // thread costs one search.
    size_t b = lastBlock_.load(std::memory_order_relaxed);
    if (b >= blocks_.size() || row < firsts_[b] || row >= firsts_[b] + blocks_[b]->size()) {
        b = size_t(std::upper_bound(firsts_.begin(), firsts_.end(), row) - firsts_.begin()) - 1;
        lastBlock_.store(b, std::memory_order_relaxed);
    }
    return Row(blocks_[b].get(), row - firsts_[b]);
}

// Compares unpacked values, because equal texts can be packed differently by putText() and put().
bool ReportRows::operator==(const ReportRows &o) const
{
    if (count_ != o.count_)
        return false;
    for (size_t r = 0; r < count_; ++r)
        if ((*this)[r].toVector() != o[r].toVector())
            return false;
    return true;
}

// The open block is also listed in blocks_, so a row can be read as soon as it is added. After
// 4096 rows a new block begins.
void ReportRows::push_back(const QVector<QVariant> &row)
{
    if (!open_ || open_->size() >= 4096) {
        open_ = std::make_shared<Block>();
        firsts_.push_back(count_);
        blocks_.push_back(open_);
    }
    open_->append(row);
    ++count_;
}

void ReportRows::append(std::shared_ptr<const Block> block)
{
    // An empty block would give two blocks the same first row.
    if (!block || block->size() == 0)
        return;
    // Ends the block being filled, so that rows pushed later come after this one and not before
    // it.
    open_.reset();
    firsts_.push_back(count_);
    count_ += block->size();
    blocks_.push_back(std::move(block));
}

// Lets go of the blocks only here; copies that share them keep theirs.
void ReportRows::clear() { *this = ReportRows(); }

size_t ReportRows::bytes() const
{
    // Values kept in others_ are not counted, and blocks shared between copies count in each.
    size_t n = 0;
    for (const auto &b : blocks_)
        n += b->bytes();
    return n;
}

ReportRows ReportRows::from(const std::vector<QVector<QVariant>> &rows)
{
    ReportRows out;
    for (const auto &r : rows)
        out.push_back(r);
    return out;
}
