#pragma once
// The shared help window, inside the main window, in the corner the settings name.
#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class frmHelpAssistant : public QWidget {
    Q_OBJECT
public:
    explicit frmHelpAssistant(QWidget *parent = nullptr);

    void setValues(const QString &title, const QString &text, const QString &style);
    // Moves the window (or its frame inside the main window) to the corner of
    // HelpPosition, as read when the window was loaded.
    void placeInCorner();
    // Inside the main window: moves the help off the window the user works in, to
    // the side of it (or above or below) where the area has room, made smaller
    // down to its least size if need be; with no room anywhere it stays put.
    void keepClearOf(const QWidget *working);
    // Where the window goes for a main window (or screen) of size outer and a
    // help window of size own, in pixels.
    static QPoint cornerPosition(const QString &position, const QSize &outer, const QSize &own,
                                 const QWidget *onScreenOf = nullptr);
    // A HelpColor value (a colour number, red in the lowest byte, or the system
    // colour of tool-tip backgrounds); the designed colour for anything else.
    static QColor colorFromSetting(const QString &value, const QColor &designed);

    QString position() const { return position_; }

    // Shows title and text in the one help window, inside the main window when
    // there is one, without taking the focus from the field being typed in.
    static void present(const QString &title, const QString &text, const QString &style);
    // Makes present() the help module's window.
    static void install();

public slots:
    void cmdHideMe_Click();

private:
    void Form_Load();

    QLabel *Image1 = nullptr;
    QLineEdit *txtTitle = nullptr;
    QTextEdit *rtfMessage = nullptr;
    QPushButton *cmdHideMe = nullptr;
    QString position_;
};
