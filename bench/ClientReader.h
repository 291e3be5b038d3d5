#pragma once
// The reference reader of the benchmarks: the client library alone, on one
// connection kept open across rounds (no process to start), streaming a
// statement's rows as the mariadb client does and touching every value.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTextStream>
#include <mysql.h>

class ClientReader {
public:
    // The account of the test server's admin.cnf (PELQUIN_TEST_DB_CNF), on database.
    explicit ClientReader(const QString &database)
    {
        mysql_ = mysql_init(nullptr);
        const QByteArray cnf = qgetenv("PELQUIN_TEST_DB_CNF");
        if (!cnf.isEmpty())
            mysql_options(mysql_, MYSQL_READ_DEFAULT_FILE, cnf.constData());
        mysql_options(mysql_, MYSQL_READ_DEFAULT_GROUP, "client");
        const QByteArray db = database.toUtf8();
        if (!mysql_real_connect(mysql_, nullptr, nullptr, nullptr, db.constData(), 0, nullptr, CLIENT_MULTI_STATEMENTS)) {
            QTextStream(stderr) << "bench: the reference reader could not connect: " << mysql_error(mysql_) << "\n";
            mysql_close(mysql_);
            mysql_ = nullptr;
        } else {
            mysql_set_character_set(mysql_, "utf8mb4");
        }
    }
    ~ClientReader()
    {
        if (mysql_)
            mysql_close(mysql_);
    }
    ClientReader(const ClientReader &) = delete;
    ClientReader &operator=(const ClientReader &) = delete;

    bool ok() const { return mysql_ != nullptr; }

    // Milliseconds from sending the statements to their last row; -1 on failure.
    // *rows, when given, gets the rows of the last result.
    double readMs(const QString &statements, qint64 *rows = nullptr)
    {
        if (!mysql_)
            return -1;
        const QByteArray sql = statements.toUtf8();
        QElapsedTimer t;
        t.start();
        if (mysql_real_query(mysql_, sql.constData(), sql.size()) != 0)
            return fail();
        qint64 count = 0;
        size_t bytes = 0;
        do {
            MYSQL_RES *res = mysql_use_result(mysql_);
            if (!res) {
                if (mysql_field_count(mysql_) != 0)
                    return fail();
                continue;
            }
            count = 0;
            const unsigned columns = mysql_num_fields(res);
            while (MYSQL_ROW row = mysql_fetch_row(res)) {
                const unsigned long *lengths = mysql_fetch_lengths(res);
                for (unsigned c = 0; c < columns; ++c)
                    bytes += row[c] ? lengths[c] : 0;
                ++count;
            }
            const bool broken = mysql_errno(mysql_) != 0;
            mysql_free_result(res);
            if (broken)
                return fail();
        } while (mysql_next_result(mysql_) == 0);
        const double ms = t.nsecsElapsed() / 1e6;
        sink_ += bytes;
        if (rows)
            *rows = count;
        return ms;
    }

private:
    double fail()
    {
        QTextStream(stderr) << "bench: the reference reader failed: " << mysql_error(mysql_) << "\n";
        return -1;
    }
    MYSQL *mysql_ = nullptr;
    size_t sink_ = 0; // keeps the touched lengths from being thrown away
};
