#pragma once
// The details window family: the boxes of one row and a toolbar told apart by
// its keys, whose buttons follow a mode word ("add", "edit" or "view"). Each
// member describes its boxes in a DetailsDescription and acts on the toolbar keys.
#include "records/RecordsCommon.h"

#include <QDialog>
#include <memory>

class GenConnectionClass;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

struct DetailsField {
    enum Kind { Line, ReadOnlyLine, Combo, Date, Check, Button };
    DetailsField(QString name, QString label, Kind kind = Line, QString frame = QString(),
                 QStringList items = QStringList(), int maxLength = 0)
        : name(std::move(name)), label(std::move(label)), kind(kind), items(std::move(items)),
          frame(std::move(frame)), maxLength(maxLength)
    {
    }
    QString name;
    QString label;
    Kind kind = Line;
    QStringList items; // a combo's list; its text may also be typed
    QString frame;     // the frame it stands in, if any
    int maxLength = 0;
};

struct DetailsDescription {
    QString objectName;
    QString caption;
    QString toolbarName;
    QVector<ToolbarButtonDescription> toolbar;
    QVector<NamedText> frames;
    QVector<DetailsField> fields;
    bool closeButton = true;
    QString statusBarName;
    Records::ErrorTrap trap = Records::ErrorTrap::ignored();        // the load procedures'
    Records::ErrorTrap toolbarTrap = Records::ErrorTrap::ignored(); // the toolbar's
};

class DetailsWindow : public QDialog {
    Q_OBJECT
public:
    ~DetailsWindow() override;

    // The family's ten buttons (1 and 5 are separators) with their tool tips.
    static QVector<ToolbarButtonDescription> familyToolbar(const QStringList &tips = {});

    QString mode() const { return mode_; }
    QAction *toolbarButton(const QString &key) const;

    QLineEdit *line(const QString &name) const;
    QComboBox *combo(const QString &name) const;
    QDateEdit *date(const QString &name) const;
    QCheckBox *check(const QString &name) const;

public slots:
    // Enables the toolbar by the mode word; any other word leaves it as it is.
    void setToolbarState();
    void toolbarButtonClick(const QString &key);
    void cmdClose_Click();

protected:
    explicit DetailsWindow(DetailsDescription description, QWidget *parent = nullptr);

    virtual void onToolbarKey(const QString &key) = 0;

    void setMode(const QString &word) { mode_ = word; }
    GenConnectionClass &connection();
    const DetailsDescription &description() const { return description_; }
    // Runs a load procedure under the window's trap.
    bool trapped(const std::function<void()> &body);

    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();

    DetailsDescription description_;
    QString mode_;
    std::unique_ptr<GenConnectionClass> connection_;
};
