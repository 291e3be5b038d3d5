#pragma once
// The print preview of the pending orders: the report "SendAnOrder" over the
// statement that the main window hands over.
#include <QVariantList>
#include <QWidget>
#include <functional>

class frmOrderPrinting : public QWidget {
    Q_OBJECT
public:
    explicit frmOrderPrinting(QWidget *parent = nullptr);

    // Opens the report over sql, with values bound to its "?" marks in order, and
    // puts it into the viewer; the caller shows the window afterwards. A failure
    // shows "Report Error" and leaves the viewer as it is.
    void loadReport(const QString &sql, const QVariantList &values);

    // How the report engine opens a report file, replaces its query by sql and its
    // values and shows it inside viewer; it throws VbError when it cannot. Tests
    // replace it; an empty loader restores the engine.
    using ReportLoader = std::function<void(QWidget *viewer, const QString &reportPath, const QString &sql,
                                            const QVariantList &values)>;
    static void setReportLoader(ReportLoader loader);

    QWidget *viewer() const { return CRViewer; }

    // The viewer is placed by hand as the window resizes, so no layout gives the
    // window its size: without these the main window would open it as a bare title bar.
    QSize sizeHint() const override { return {900, 640}; }
    QSize minimumSizeHint() const override { return {400, 300}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Resize();
    QWidget *CRViewer = nullptr;
};
