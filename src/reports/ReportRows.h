#pragma once
// A report's rows, kept compactly: each value is packed into the bytes of its
// block (text as Latin-1 or UTF-8, numbers and dates in binary), so a million
// audit lines cost their characters rather than a QVariant per cell. Rows come
// back as QVariants of the type they were stored with. Blocks are filled apart
// (by a reader thread) and appended whole.
#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

class ReportRows {
public:
    class Block {
    public:
        void append(const QVector<QVariant> &row);
        void append(const QVariant *values, int count);
        // A row value by value, for a reader that has the server's bytes: no
        // QVariant or QString is made on the way.
        void beginRow() { starts_.push_back(quint32(data_.size())); }
        void putNull(int metaType);
        void putInt(int metaType, qint64 v);
        void putUInt(int metaType, quint64 v);
        void putReal(double v);
        void putText(const char *utf8, qsizetype length);
        void putBytes(const char *bytes, qsizetype length);
        void putDate(qint64 julianDay);
        void putLocalDateTime(qint64 julianDay, int msecsOfDay);
        void put(const QVariant &v);

        size_t size() const { return starts_.size(); }
        size_t bytes() const { return size_t(data_.size()) + starts_.size() * sizeof(quint32); }

    private:
        friend class ReportRows;
        QVariant value(size_t row, int column) const;
        bool wallClock(size_t row, int column, QDate *day, QTime *time) const;
        int columns(size_t row) const;

        QByteArray data_;
        std::vector<quint32> starts_;  // each row's first byte
        std::vector<QVariant> others_; // values of a type with no packed form
    };

    // One row, read in place.
    class Row {
    public:
        int size() const { return block_->columns(index_); }
        QVariant value(int column) const { return block_->value(index_, column); }
        QVariant operator[](int column) const { return value(column); }
        QVector<QVariant> toVector() const;
        // A date or a date and time as stored (a date alone has no valid time),
        // with no time zone applied on the way; false for any other value.
        bool wallClock(int column, QDate *day, QTime *time) const { return block_->wallClock(index_, column, day, time); }

    private:
        friend class ReportRows;
        Row(const Block *block, size_t index) : block_(block), index_(index) {}
        const Block *block_;
        size_t index_;
    };

    class const_iterator {
    public:
        Row operator*() const { return (*rows_)[at_]; }
        const_iterator &operator++()
        {
            ++at_;
            return *this;
        }
        bool operator!=(const const_iterator &o) const { return at_ != o.at_; }
        bool operator==(const const_iterator &o) const { return at_ == o.at_; }

    private:
        friend class ReportRows;
        const_iterator(const ReportRows *rows, size_t at) : rows_(rows), at_(at) {}
        const ReportRows *rows_;
        size_t at_;
    };

    ReportRows() = default;
    // A copy shares the blocks; rows pushed later go to a block of its own.
    ReportRows(const ReportRows &o) : blocks_(o.blocks_), firsts_(o.firsts_), count_(o.count_) {}
    ReportRows &operator=(const ReportRows &o)
    {
        if (this != &o) {
            blocks_ = o.blocks_;
            firsts_ = o.firsts_;
            count_ = o.count_;
            open_.reset();
            lastBlock_ = 0;
        }
        return *this;
    }
    ReportRows(ReportRows &&o) noexcept
        : blocks_(std::move(o.blocks_)), firsts_(std::move(o.firsts_)), open_(std::move(o.open_)), count_(o.count_)
    {
        o.count_ = 0;
    }
    ReportRows &operator=(ReportRows &&o) noexcept
    {
        if (this != &o) {
            blocks_ = std::move(o.blocks_);
            firsts_ = std::move(o.firsts_);
            open_ = std::move(o.open_);
            count_ = o.count_;
            o.count_ = 0;
            lastBlock_ = 0;
        }
        return *this;
    }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Row operator[](size_t row) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count_}; }

    // The same values in the same rows, however they are packed.
    bool operator==(const ReportRows &o) const;
    bool operator!=(const ReportRows &o) const { return !(*this == o); }

    void push_back(const QVector<QVariant> &row);
    void append(std::shared_ptr<const Block> block);
    void clear();
    // Bytes held by the packed values.
    size_t bytes() const;

    static ReportRows from(const std::vector<QVector<QVariant>> &rows);

private:
    std::vector<std::shared_ptr<const Block>> blocks_;
    std::vector<size_t> firsts_; // each block's first row
    std::shared_ptr<Block> open_; // the last block while push_back fills it
    size_t count_ = 0;
    // The block of the last row asked for; pages drawn on several threads ask at once.
    mutable std::atomic<size_t> lastBlock_ = 0;
};
