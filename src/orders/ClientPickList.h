#pragma once
// The order entry window's list of the branch's clients ("number<TAB>name", in
// ClientNo order), read a batch at a time as the list is scrolled, so that
// opening the window costs the same in a branch of 2,000 clients as in one of
// 20,000. Typed numbers are looked up by prefix (matching).
#include <QAbstractListModel>
#include <QStringList>
#include <functional>

class GenConnectionClass;

class ClientPickList : public QAbstractListModel {
public:
    // connection gives the window's connection when a batch is read.
    explicit ClientPickList(std::function<GenConnectionClass &()> connection, QObject *parent = nullptr);

    // Empties the list and reads the first batch of the branch's clients.
    // Throws VbError when they cannot be read.
    void load(const QString &sortCode);
    // The items of the branch's clients whose number begins with prefix, at most
    // limit of them. Throws VbError when they cannot be read.
    QStringList matching(const QString &prefix, int limit) const;

    static constexpr int kBatch = 200;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    // Appends the next batch after the last client read; false when none was read.
    void readBatch();

    std::function<GenConnectionClass &()> connection_;
    QString sortCode_;
    QStringList items_;
    QString lastClientNo_;
    bool more_ = false;
};
