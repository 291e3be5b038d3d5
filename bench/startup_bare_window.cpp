// The reference of bench_startup: a plain Qt program that opens a window of the
// login's kind (labels, two fields, a list, two buttons) and tells when it is on
// the screen, the way the program tells it (QT_LOGGING_RULES="pelquin.startup.info=true").
// It makes no database connection, as the program makes none before its login
// window; bench_startup checks that.
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

namespace {

Q_LOGGING_CATEGORY(lcStartup, "pelquin.startup", QtWarningMsg)

class FirstExposure : public QObject {
public:
    explicit FirstExposure(QObject *parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose)
            return false;
        watched->event(event);
        if (static_cast<QWindow *>(watched)->isExposed()) {
            qCInfo(lcStartup, "login window shown");
            watched->removeEventFilter(this);
            deleteLater();
        }
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Login"));
    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("User Name")), 0, 0);
    fields->addWidget(new QLineEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Password")), 1, 0);
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    fields->addWidget(password, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Group")), 2, 0);
    auto *group = new QComboBox;
    group->setEditable(true);
    fields->addWidget(group, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("OK")));
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel")));
    auto *layout = new QVBoxLayout(&w);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    w.resize(440, 180);
    if (lcStartup().isInfoEnabled()) {
        w.winId();
        w.windowHandle()->installEventFilter(new FirstExposure(&w));
    }
    w.show();
    return QApplication::exec();
}
