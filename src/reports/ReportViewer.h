#pragma once
// The report viewer control: shows a report's pages one under another (scrolled,
// or page by page with the toolbar), zooms, prints through the system's print
// dialog and exports PDF. Screen, printer and PDF get the same pages.
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class Report;
class ReportFeed;
class ReportLayout;
class ReportPageView;

class ReportViewer : public QWidget {
    Q_OBJECT
public:
    // The viewer's switchable parts. Callers switch the first four off before a
    // report is loaded; the export button is the further one the print windows
    // switch on. All are on in a new viewer.
    enum DisplayOption {
        GroupTree,     // side panel listing the report's groups; a click shows the group's page
        SearchBox,     // find box on the toolbar
        RefreshButton, // re-runs the report's query
        StatusBar,     // page, row count and zoom below the pages
        ExportButton,  // "Export to PDF" on the toolbar
    };

    explicit ReportViewer(QWidget *parent = nullptr);
    ~ReportViewer() override;

    void setDisplayOption(DisplayOption option, bool on);
    // The set-up of the print windows: the four first options off, in their
    // order, then the export button on.
    void usePrintWindowOptions();
    bool displayOption(DisplayOption option) const;

    void setReportSource(std::shared_ptr<Report> report);
    std::shared_ptr<Report> reportSource() const { return source_; }
    // Runs the source's query and lays out its pages; VbError when it cannot, and
    // the viewer is then empty. Without a source the viewer is emptied. It returns
    // once the first page can show; a large report's later rows are read and laid
    // out while the window goes on (printing, exporting, finding and the last
    // page wait for them). A read that ends early, now or later, empties the
    // viewer and is told (see setReadEndTeller).
    void viewReport();
    void clear();
    // True while a report is being run (up to its first page), laid out,
    // printed or exported.
    bool isBusy() const { return busy_; }

    // A chosen zoom holds until another is chosen; fitting to the width (what a
    // new viewer does) follows the viewer's width as it is resized.
    void zoom(int percent);
    void fitToWidth();
    bool fitsWidth() const { return fitWidth_; }
    int zoomPercent() const { return zoom_; }

    // A Close button on the toolbar that closes the window holding the viewer.
    void setCloseButtonVisible(bool on);

    const ReportLayout *layout() const { return layout_.get(); }
    int pageCount() const;
    int currentPage() const; // 0-based
    void showPage(int page);

    // Writes every page as PDF; false when the file cannot be written, when
    // progress stops it, or when the read ended early (no file is left, and
    // the viewer is emptied after an early end).
    bool exportPdf(const QString &path, const std::function<bool(int rowsDone, int rowsRead)> &progress = {});
    // Prints the printer's page range (all pages when it has none); false as
    // exportPdf. progress is told the pages done before each page and at the
    // end; false from it stops the printing there.
    bool print(QPrinter &printer, const std::function<bool(int pagesDone, int pages)> &progress = {});

    // Who tells the user that a report's read ended early (stopped as too large,
    // or failed): the viewer then shows nothing of it, as a part would pass for
    // the whole. By default the viewer's own box, tellReadEnded(); a window
    // holding several reads sets its own, to tell once.
    using ReadEndTeller = std::function<void(const QString &why, bool tooLarge)>;
    void setReadEndTeller(ReadEndTeller teller) { teller_ = std::move(teller); }
    // An information box for a report stopped as too large, else a warning.
    static void tellReadEnded(const QString &why, bool tooLarge);

    // What asks the user for a printer; tests replace it. An empty runner
    // restores the system's print dialog.
    using PrintDialogRunner = std::function<bool(QPrinter &printer, int pageCount, QWidget *parent)>;
    static void setPrintDialogRunner(PrintDialogRunner runner);

public slots:
    void printReport();
    void exportReport();
    void refreshReport();
    void findNext();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

private:
    void fillGroupTree();
    void rowsArrived(ReportFeed *feed);
    void finishLayout();
    // A read that ended early: the viewer is emptied and the user told. True then.
    bool endedShort();
    void layoutFinished(); // every row laid out: the page count, size and group tree follow
    void updatePageInfo();
    void onZoomText(const QString &text);
    void applyFit();
    void setZoom(int percent);
    void onGroupClicked(QTreeWidgetItem *item);

    struct Busy;
    std::shared_ptr<Report> source_;
    std::unique_ptr<ReportLayout> layout_;
    ReadEndTeller teller_;
    bool busy_ = false;
    bool lastWanted_ = false; // the last page shows as the rows come
    bool moreQueued_ = false; // rows left for the next turn of the event loop
    int zoom_ = 100;
    bool fitWidth_ = true;
    int foundRow_ = -1;
    bool options_[5] = {true, true, true, true, true};

    QToolBar *toolBar_ = nullptr;
    QAction *actPrint_ = nullptr, *actExport_ = nullptr, *actRefresh_ = nullptr, *actSearch_ = nullptr;
    QAction *searchBoxAction_ = nullptr;
    QAction *actClose_ = nullptr;
    QLineEdit *txtSearch_ = nullptr;
    QComboBox *cboZoom_ = nullptr;
    QLabel *lblPage_ = nullptr;
    QLabel *lblStatus_ = nullptr;
    QTreeWidget *trvGroups_ = nullptr;
    ReportPageView *pages_ = nullptr;

    friend class ReportPageView;
};
