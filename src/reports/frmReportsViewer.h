#pragma once
// The shared report viewer window: other windows print a list here by naming a
// report file of the reports folder and handing over the statement to show.
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <memory>

class Report;
class ReportApplication;
class ReportViewer;

class frmReportsViewer : public QWidget {
    Q_OBJECT
public:
    explicit frmReportsViewer(QWidget *parent = nullptr);
    ~frmReportsViewer() override;

    // The one window every caller uses, made on first use.
    static frmReportsViewer *shared();

    // Shows "<program folder>/reports/<reportName>.rpt" over statement, with values
    // bound to its "?" marks in order. Failures (a missing or faulty report file,
    // a statement the report cannot run) are VbErrors for the caller's own error
    // trap; the window then stays open with an empty viewer.
    void load_Reports(const QString &reportName, const QString &statement, const QVariantList &values);

    ReportViewer *viewer() const { return CRViewer; }

public slots:
    void Form_Resize();

    // The viewer is placed by hand as the window resizes, so no layout gives the
    // window its size: without these the main window would open it as a bare title bar.
    QSize sizeHint() const override { return {900, 640}; }
    QSize minimumSizeHint() const override { return {400, 300}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ReportViewer *CRViewer = nullptr;
    std::unique_ptr<ReportApplication> application_;
    std::shared_ptr<Report> report_;
};

namespace Reports {
// How every window prints a list: the shared viewer shows the named report over
// the statement and its bound values. VbError when it cannot, for the caller's
// own error trap.
void load_Reports(const QString &reportName, const QString &statement, const QVariantList &values);
// Tests put a recorder in the viewer's place; an empty one restores the viewer.
using ReportsLauncher =
    std::function<void(const QString &reportName, const QString &statement, const QVariantList &values)>;
void setReportsLauncher(ReportsLauncher launcher);
} // namespace Reports
