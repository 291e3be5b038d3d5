/*
 * Builds the help window and keeps it in view without disturbing the user's typing. install()
 * hands present() to the help module; present() then finds or creates the single window, takes it
 * into the MDI area once there is one, places it, fills it and gives the focus back. Where it goes
 * takes two steps: placeInCorner() uses the corner read when the window was built, and
 * keepClearOf() moves it off the window being worked in. Inside the area the window to move, show
 * or hide is the QMdiSubWindow around this widget, so the methods look for that frame first.
 */
#include "frame/frmHelpAssistant.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "frame/Twips.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "core/ChildWindows.h"
#include "core/helpAssistantModule.h"
#include "frame/frmMain.h"

#include <QApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// The system colour of tool-tip backgrounds, as the settings window stores it.
constexpr qint64 kToolTipColour = -2147483624; // 0x80000018
} // namespace

frmHelpAssistant::frmHelpAssistant(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmHelpAssistant"));
    setWindowTitle(QStringLiteral("Help Assistant"));
    // Shown beside the login window, it must not keep the program alive once
    // the login window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop);
    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setReadOnly(true);
    QFont bold = txtTitle->font();
    bold.setBold(true);
    txtTitle->setFont(bold);
    rtfMessage = new QTextEdit(this);
    rtfMessage->setObjectName(QStringLiteral("rtfMessage"));
    rtfMessage->setReadOnly(true);
    rtfMessage->setAcceptRichText(false);
    cmdHideMe = new QPushButton(QStringLiteral("Hide me"), this);
    cmdHideMe->setObjectName(QStringLiteral("cmdHideMe"));
    connect(cmdHideMe, &QPushButton::clicked, this, &frmHelpAssistant::cmdHideMe_Click);
    WindowKeys::bind(this, {}, {QStringLiteral("cmdHideMe")});

    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(txtTitle, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdHideMe);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rtfMessage, 1);
    layout->addLayout(bottom);
    // At 15 twips to the pixel this is 320 by 220 pixels.
    resize(Twips::toPixels(4800, this), Twips::toPixels(3300, this));

    Form_Load();
}

// Runs once, from the constructor, so a changed HelpColor or HelpPosition shows only when the
// window is built anew.
void frmHelpAssistant::Form_Load()
{
    const QColor designed = QGuiApplication::palette().color(QPalette::ToolTipBase);
    const QColor back = colorFromSetting(GenModule::ReadIni(QStringLiteral("HelpColor"), QString::number(kToolTipColour)),
                                         designed);
    QPalette p = palette();
    p.setColor(QPalette::Window, back);
    setPalette(p);
    // A child widget does not paint its own background unless this is set, so the colour would not
    // show inside the main window.
    setAutoFillBackground(true);
    position_ = GenModule::ReadIni(QStringLiteral("HelpPosition"), QStringLiteral("Bottom Left"));
}

// The number holds blue in its third byte, so 255 gives pure red and 16711680 (0xFF0000) pure
// blue. Text that is no number ends in the catch and gives the designed colour.
QColor frmHelpAssistant::colorFromSetting(const QString &value, const QColor &designed)
{
    double n = 0;
    try {
        n = VbText::toNumber(value);
    } catch (const VbError &) {
        return designed;
    }
    const auto number = qint64(n);
    // Tested before the range check, which would turn this negative number away.
    if (number == kToolTipColour)
        return QGuiApplication::palette().color(QPalette::ToolTipBase);
    // The last test refuses fractions: 12.5 is cut to 12, which no longer equals n.
    if (number < 0 || number > 0xFFFFFF || double(number) != n)
        return designed;
    return QColor(int(number & 0xFF), int((number >> 8) & 0xFF), int((number >> 16) & 0xFF));
}

// The gaps are in twips and scale with the screen. If px(450) is 30, a help window 320 wide in an
// outer width of 1000 gets x = 1000 - (320 + 30) = 650 at the right. The result can be negative
// when outer is small; placeInCorner() limits it.
QPoint frmHelpAssistant::cornerPosition(const QString &position, const QSize &outer, const QSize &own,
                                        const QWidget *onScreenOf)
{
    auto px = [onScreenOf](double twips) { return Twips::toPixels(twips, onScreenOf); };
    const int bottom1850 = outer.height() - (own.height() + px(1850));
    if (position == QLatin1String("Bottom Left"))
        return {0, bottom1850};
    if (position == QLatin1String("Bottom Right"))
        return {outer.width() - (own.width() + px(450)), bottom1850};
    if (position == QLatin1String("Top Left"))
        return {0, 0};
    if (position == QLatin1String("Top Right"))
        return {outer.width() - (own.width() + px(300)), 0};
    // An unknown position name falls back to the lower left, a little lower than "Bottom Left"
    // because the gap is smaller.
    return {0, outer.height() - (own.height() + px(1650))};
}

void frmHelpAssistant::placeInCorner()
{
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    QSize outer;
    QPoint origin;
    if (frmMain *main = frmMain::instance()) {
        outer = main->frameGeometry().size();
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Before the main window opens (the login), the screen stands in for it.
        outer = screen->availableGeometry().size();
        origin = screen->availableGeometry().topLeft();
    }
    QPoint at = cornerPosition(position_, outer, frame->frameGeometry().size(), this);
    // A corner beyond the top or left edge would hide the window's title.
    at.setX(qMax(0, at.x()));
    at.setY(qMax(0, at.y()));
    frame->move(origin + at);
}

void frmHelpAssistant::keepClearOf(const QWidget *working)
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame || !working || working == frame || !frame->parentWidget()
        || !frame->geometry().intersects(working->geometry()))
        return;
    // Room and busy are both in the coordinates of the frame's parent, so they can be compared
    // directly.
    const QRect room = frame->parentWidget()->rect();
    const QRect busy = working->geometry();
    const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize());
    // Each strip of the area beside the working window.
    QList<QRect> strips{QRect(QPoint(busy.right() + 1, room.top()), room.bottomRight()),
                        QRect(room.topLeft(), QPoint(busy.left() - 1, room.bottom())),
                        QRect(QPoint(room.left(), busy.bottom() + 1), room.bottomRight()),
                        QRect(room.topLeft(), QPoint(room.right(), busy.top() - 1))};
    // One that holds the help as it is first, else the widest one that holds its least size.
    const QSize whole = frame->size();
    auto holds = [](const QRect &strip, const QSize &size) {
        return strip.width() >= size.width() && strip.height() >= size.height();
    };
    // The sort is stable, so strips of equal rank and area keep the order right, left, below,
    // above. The area is reckoned in 64 bits to keep the product from overflowing.
    std::stable_sort(strips.begin(), strips.end(), [&](const QRect &a, const QRect &b) {
        if (holds(a, whole) != holds(b, whole))
            return holds(a, whole);
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    for (const QRect &strip : strips) {
        if (!holds(strip, least))
            continue;
        // The frame shrinks only where the strip is smaller, then moves the shortest way into it.
        // With a room 1000 wide and a working window over x 0 to 599, the right strip runs from
        // 600 to 999; a help window 320 wide keeps its left edge if that lies within 600 to 680,
        // else it takes the nearer limit.
        QRect r(frame->pos(), frame->size().boundedTo(strip.size()));
        r.moveLeft(qBound(strip.left(), r.left(), strip.right() + 1 - r.width()));
        r.moveTop(qBound(strip.top(), r.top(), strip.bottom() + 1 - r.height()));
        frame->setGeometry(r);
        return;
    }
}

void frmHelpAssistant::setValues(const QString &title, const QString &text, const QString &)
{
    txtTitle->setText(title);
    // The texts break their lines with carriage returns alone.
    QString shown = text;
    // Pairs go first; replacing single carriage returns first would turn each pair into two line
    // breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    rtfMessage->setPlainText(shown);
}

void frmHelpAssistant::cmdHideMe_Click()
{
    // The choice goes both to the stored settings and to the value the running program holds.
    GenModule::WriteIni(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    GenModule::ShowHelp = QStringLiteral("No");
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->hide();
    else
        hide();
}

namespace {
// False also when there is no area, so present() then treats the help as a window of its own.
bool inArea(QWidget *w, QMdiArea *area)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    return sub && area && sub->mdiArea() == area;
}
} // namespace

void frmHelpAssistant::install() { helpAssistantModule::setPresenter(&frmHelpAssistant::present); }

void frmHelpAssistant::present(const QString &title, const QString &text, const QString &style)
{
    static bool busy = false; // giving the focus back raises the field's own help call
    if (busy)
        return;
    // Every way out below this point must clear busy, or help would never be shown again.
    busy = true;

    // Guarded pointers, because showing windows runs other code that may delete these before they
    // are used again.
    QPointer<QWidget> focused = QApplication::focusWidget();
    QMdiArea *area = ChildWindows::mdiArea();
    QPointer<QMdiSubWindow> active = area ? area->activeSubWindow() : nullptr;

    auto *help = ChildWindows::findWindow<frmHelpAssistant>(QStringLiteral("frmHelpAssistant"));
    const bool created = !help;
    if (created)
        help = new frmHelpAssistant;
    // Also true for a help window first opened beside the login, which moves into the area at the
    // first call after the main window exists.
    const bool adopt = area && !inArea(help, area);
    if (adopt) {
        QMdiSubWindow *sub = area->addSubWindow(help);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        help->setAttribute(Qt::WA_DeleteOnClose);
    }
    QWidget *frame = inArea(help, area) ? help->parentWidget() : help;
    if (!inArea(help, area))
        help->setAttribute(Qt::WA_ShowWithoutActivating);
    help->show();
    frame->show();
    if (adopt)
        ChildWindows::keepLeastSize(qobject_cast<QMdiSubWindow *>(frame));
    // An existing window is not sent back to its corner, so it stays where the user dragged it
    // unless it covers the active window.
    if (created || adopt)
        help->placeInCorner();
    help->keepClearOf(active);
    help->setValues(title, text, style);

    // Showing a child window activates it; the user goes on typing where he was.
    if (area && active && active != frame)
        area->setActiveSubWindow(active);
    // Focus inside the help itself is left alone, so its text can be selected.
    if (focused && focused != frame && !frame->isAncestorOf(focused) && QApplication::focusWidget() != focused)
        focused->setFocus();
    // Comes last, since activating the other child window has put that one on top.
    frame->raise();
    busy = false;
}
