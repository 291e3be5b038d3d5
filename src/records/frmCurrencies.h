#pragma once
// The older currency editor: a grid over every currency, boxes bound to the
// current row, a glyph preview and context help. No command opens it.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QDataWidgetMapper;
class QLineEdit;
class QSqlTableModel;
class QTableView;
class QToolBar;

class frmCurrencies : public QWidget {
    Q_OBJECT
public:
    explicit frmCurrencies(QWidget *parent = nullptr);
    ~frmCurrencies() override;

    QTableView *grid() const { return dtgCurrency; }
    QLineEdit *box(const QString &name) const;

public slots:
    void Form_Load();
    void tblCurrency_ButtonClick(const QString &key);
    void cmdGetFont_Click();
    void txtFontName_Change();
    void txtName_LostFocus();
    void cmdClose_Click() { close(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetCurrencyToolbarButtons(bool add, bool edit, bool update, bool cancel, bool deleteCurrency, bool search,
                                   bool refresh);
    // Writes the pending changes; the database's refusal as a VbError.
    void submitChanges();

    std::unique_ptr<GenConnectionClass> connection_;
    QSqlTableModel *adoCurrency = nullptr;
    QDataWidgetMapper *mapper_ = nullptr;
    QTableView *dtgCurrency = nullptr;
    QToolBar *tblCurrency = nullptr;
};
