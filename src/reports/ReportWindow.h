#pragma once
// The report windows of the Reports menu: one family, each member showing a
// report file in a viewer on one tab and rows of the database in a grid on the
// other. Members differ only by their row of the table in ReportWindow.cpp.
// They read the database and never write it.
#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>

class DataGrid;
class GenConnectionClass;
class QTabWidget;
class Report;
struct ReportData;
class ReportApplication;
class ReportViewer;
class ReportWindow;

struct ReportWindowMember {
    // The steps of Form_Load after the caption and the viewer's options.
    enum Step {
        Settings,    // sortCode read again from configs.ini
        Grid,        // the grid statement (or the report's own query) into the grid
        Dialog,      // the report file chosen in a file dialog
        Open,        // the report file opened
        View,        // the viewer shows the report
        Wait,        // events run while the viewer is busy
        Zoom,        // 94 per cent
        ViewerShown, // the report tab in front
        SavedData,   // rows saved with the file dropped
        Title,       // the caption becomes the report's title
    };

    QString window;         // class and objectName
    QString captionPrefix;  // empty: the design caption stays
    QString designCaption;
    QString reportFile;     // below the reports folder; empty: chosen in the dialog
    QString gridName;
    QString gridStatement;  // empty: the report's own query
    QVector<Step> loadOrder;
    QString failureTitle;
    int failureStyle = 0;
};

namespace ReportWindows {
const QVector<ReportWindowMember> &members();
// VbError when there is no member of that name.
const ReportWindowMember &member(const QString &window);
// A new window of the named member (which loads at once); nullptr for no member.
ReportWindow *make(const QString &window);
} // namespace ReportWindows

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    ~ReportWindow() override;

    const ReportWindowMember &member() const { return member_; }
    QTabWidget *tabs() const { return tbTab; }
    ReportViewer *viewer() const { return CRViewer; }
    DataGrid *grid() const { return grid_; }
    std::shared_ptr<Report> report() const { return report_; }
    QSize sizeHint() const override { return {960, 640}; }

public slots:
    void Form_Load();
    void Form_Resize();
    // previousTab: the tab that was current before the click.
    void tbTab_Click(int previousTab);

protected:
    ReportWindow(const QString &window, QWidget *parent);
    void resizeEvent(QResizeEvent *event) override;

private:
    void runStep(ReportWindowMember::Step step);
    void showViewer(bool viewer);
    GenConnectionClass &connection();
    // Grid and report may each read past a limit; the user is told once a load.
    void tellReadEnded(const QString &why, bool tooLarge);

    const ReportWindowMember &member_;
    QTabWidget *tbTab = nullptr;
    ReportViewer *CRViewer = nullptr;
    DataGrid *grid_ = nullptr;
    int currentTab_ = 1;
    bool toldReadEnded_ = false;
    QString chosenFile_;
    std::unique_ptr<GenConnectionClass> connection_;
    std::unique_ptr<ReportApplication> application_;
    std::shared_ptr<Report> report_;
    std::shared_ptr<const ReportData> gridRows_;
};

// The members, by the names the main window opens them with.
#define PELQUIN_REPORT_WINDOW(Name)                                                                                    \
    class Name : public ReportWindow {                                                                                 \
    public:                                                                                                            \
        explicit Name(QWidget *parent = nullptr) : ReportWindow(QStringLiteral(#Name), parent) {}                      \
    };

PELQUIN_REPORT_WINDOW(frmAllOrders)
PELQUIN_REPORT_WINDOW(frmAuditReport)
PELQUIN_REPORT_WINDOW(frmRptAccountTypes)
PELQUIN_REPORT_WINDOW(frmRptAllCachedOrders)
PELQUIN_REPORT_WINDOW(frmRptAllSentOrders)
PELQUIN_REPORT_WINDOW(frmRptClientDetails)
PELQUIN_REPORT_WINDOW(frmRptClientOrdering)
PELQUIN_REPORT_WINDOW(frmRptCustomReport)
PELQUIN_REPORT_WINDOW(frmRptGroups)
PELQUIN_REPORT_WINDOW(frmRptUsers)

#undef PELQUIN_REPORT_WINDOW
