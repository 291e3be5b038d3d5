/*
 * Shows the currencies table in a grid and edits one row of it in the boxes below. One table model
 * feeds both the grid and a widget mapper, and the mapper's current row, moved by clicking in the
 * grid, is the row that the toolbar works on. Changes stay in memory until Update or a confirmed
 * deletion submits them. Update, Cancel, Deletecurrency and Refresh end in Form_Load, which drops
 * what is pending and reads the table again. An event filter shows help texts for the controls and
 * puts the currency name in capitals.
 */
#include "records/frmCurrencies.h"
#include "core/WindowKeys.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "records/RecordsCommon.h"
#include "core/helpAssistantModule.h"

#include <QAction>
#include <QDataWidgetMapper>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlTableModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One help text and what brings it up: an event of this type on the control with this object name.
struct HelpText {
    const char *control;
    QEvent::Type event;
    const char *title;
    const char *style;
    QString text;
};

// Built once, at the first call. The constructor and eventFilter both walk this table, so a new
// row for an existing box needs no further code. One control may have several rows for different
// events, as dtgCurrency has for entering it and for releasing the mouse on it.
const QVector<HelpText> &helpTexts()
{
    static const QVector<HelpText> texts = {
        {"cmdClose", QEvent::Enter, "Close Button", "Normal",
         QStringLiteral("This button  is used to close the Currency Surported form. Once you click this Button the form "
                        "will close but the whole application will not exit.\r In order to open the form again you "
                        "will have to do it from the menue. This can be achieved by clicking Records on the Menue, "
                        "then click Client Register and the form will open. To close this form just click close. to "
                        "exit this application, click file on the Menue ,the click Exit.")},
        {"dtgCurrency", QEvent::MouseButtonRelease, "currency selected currently", "normal",
         QStringLiteral("Here you are expected to get the currency that you selected")},
        {"dtgCurrency", QEvent::Enter, "Currencies supported currently", "normal",
         QStringLiteral("This grid will show the currencies surported by this system currently.In case one of the "
                        "currencies is not shown in this grid, it mean that it has not been register and hence the "
                        "sytem user will have to do so by clicking the add new button on the tool bar in order to add "
                        "this currency by inputing the following details:- Currency name, Description, suffix, prefix, "
                        "AsciiPosition and font Name. The User will the click the Update button on the tool bar in "
                        "order to save this details. The new currency type will then appear on the grid.")},
        {"txtAppearance", QEvent::MouseButtonPress, "Currency Preview", "Normal",
         QStringLiteral("The currency represented the Ascii Position you added or modified is shown in this text box. "
                        "Always make sure that the currency represented is correct to avoid currency mismatch. Two "
                        "currencies should never have similar Ascii position")},
        {"txtAsciiPosition", QEvent::FocusIn, "Currency Ascii Position", "Normal",
         QStringLiteral("Here you are expected to give an Ascii Position of the currency you want to add or modify eg "
                        "US Dollar Ascii Position is 78. Two diffrent currencies should never have the same Ascii "
                        "postion. Ascii positions are strictly unique for each and every currency.")},
        {"txtDescription", QEvent::FocusIn, "Currency description", "Normal",
         QStringLiteral(" Always give a short description of the currency you want to add or modify. For example Ksh. "
                        "may not be meaningful to a other system users until one comes out clearly and gives it a "
                        "meaningful description as the Kenyan shilling. The same case applies to UGX,US$ etc which "
                        "are Uganda shilling and US dollar as description.\rDescriptions may also include brief "
                        "explanation of what the account is this currency affects eg the dollar, British pound,Euro "
                        "are all foreign currencies. Hence the description can be (foreign currency) and the currency "
                        "itsaelf can be the Euro. ")},
        {"txtFontName", QEvent::FocusIn, "Currency Font Name", "Normal",
         QStringLiteral(" Here you are expected to choose the Font Name of Ascii Position of the currency you want to "
                        "add or modify. Font will always affect how the currency symbol will look like, for example a "
                        "currency symbol in times new roman bold is totally deffrent from the same symbol in arial "
                        "black. Hence the user will always have to determine the font type to use for this symbols "
                        "for themselves according to there preferences or the Banks policy. There is no limt to the "
                        "fonts that they can use in this case.")},
        {"txtName", QEvent::FocusIn, "Currency name", "normal",
         QStringLiteral("This field accepts the name of the currency. Currency names are very important and should "
                        "never be avoided. Currency names can be as long as the user wishes them to be as long as "
                        "they are understand and accepted globally. eg. US Dollar, Kenya Shillings, British pound, "
                        "Uganda shillig etc.\rSome currencies are know with a shorter name than is pronounced, if "
                        "such a case arises, please indicate the shorter name as name and full name as description.")},
        {"txtPrefix", QEvent::FocusIn, "Currency prefix", "normal",
         QStringLiteral("Here you are expected to give a prefix of the currency you want to add or modify if any eg. "
                        "for US dollar the prefix is US$. Always make sure that the right prefix is used to avoid "
                        "compromise on continental standards.\r Please not that some Currency may not have a prefix "
                        "e.g the Euro while others may have e.g the US$ hence be precise always. also chose the right "
                        "Ascii position for this or else you will mix up the currency prefix with suffix.")},
        {"txtSuffix", QEvent::FocusIn, "Currency suffix", "normal",
         QStringLiteral("Give a suffix of the currency you want to add or modify if any eg. Always make sure that the "
                        "right suffix is used to avoid compromise on continental standards.\r Please not that some "
                        "Currencies may not have a Suffix e.g the Euro while others may have. Chose the right Ascii "
                        "position for this or else you will mix up the currency prefix with suffix.")}};
    return texts;
}

// The object name given here is the key by which box() finds the editor later, so it must be
// unique in the window. The host owns the editor.
QLineEdit *addBox(QWidget *host, QFormLayout *form, const char *name, const QString &label)
{
    auto *e = new QLineEdit(host);
    e->setObjectName(QLatin1String(name));
    form->addRow(label, e);
    return e;
}

} // namespace

frmCurrencies::frmCurrencies(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCurrencies"));
    WindowKeys::bind(this, {}, {QStringLiteral("cmdClose")});
    setWindowTitle(QStringLiteral("Surported Currencies"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *outer = new QVBoxLayout(this);
    // The order of these buttons is a contract: the icons below and the flags of
    // SetCurrencyToolbarButtons are matched to them by position. The key is what
    // tblCurrency_ButtonClick compares.
    tblCurrency = Records::makeToolbar(
        this, QStringLiteral("tblCurrency"),
        {{QStringLiteral("Add"), QStringLiteral("Add new Currency")},
         {QStringLiteral("Edit"), QStringLiteral("Edit  Currency")},
         {QStringLiteral("Update"), QStringLiteral("Click the button to update")},
         {QStringLiteral("Cancel"), QStringLiteral("Click to Cancel your Changes")},
         {QStringLiteral("Deletecurrency"), QStringLiteral("Click to delete a Selected Record")},
         {QStringLiteral("Search"), QStringLiteral("Click to Search a Record")},
         {QStringLiteral("Refresh"), QStringLiteral("Refresh the Records")}},
        [this](const QString &key) { tblCurrency_ButtonClick(key); });
    // The buttons carry pictures, no captions.
    tblCurrency->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileIcon,         QStyle::SP_FileDialogDetailedView,
                                            QStyle::SP_DialogSaveButton, QStyle::SP_DialogCancelButton,
                                            QStyle::SP_TrashIcon,        QStyle::SP_FileDialogContentsView,
                                            QStyle::SP_BrowserReload};
    // Icon i goes to button i. The first bound protects the toolbar's list, the second the array
    // of seven icons.
    for (int i = 0; i < tblCurrency->actions().size() && i < 7; ++i)
        tblCurrency->actions()[i]->setIcon(style()->standardIcon(icons[i]));
    outer->addWidget(tblCurrency);

    auto *gridFrame = new QGroupBox(QStringLiteral("Currencies supported currently"), this);
    auto *gridLayout = new QVBoxLayout(gridFrame);
    dtgCurrency = new QTableView(gridFrame);
    dtgCurrency->setObjectName(QStringLiteral("dtgCurrency"));
    dtgCurrency->setSelectionBehavior(QAbstractItemView::SelectRows);
    dtgCurrency->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid cannot be typed into; editing goes through the boxes, so the blank name check of
    // Update cannot be passed by.
    dtgCurrency->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse events of a table view arrive at its viewport, not at the view, so the filter has to
    // sit there. eventFilter translates the viewport back to the grid.
    dtgCurrency->viewport()->installEventFilter(this);
    gridLayout->addWidget(dtgCurrency);
    outer->addWidget(gridFrame, 1);

    auto *form = new QFormLayout;
    addBox(this, form, "txtName", QStringLiteral("Name:"));
    addBox(this, form, "txtDescription", QStringLiteral("Description:"));
    auto *initials = new QGroupBox(QStringLiteral("Initials e.g. US in US$"), this);
    initials->setObjectName(QStringLiteral("fraInitials"));
    auto *initialsForm = new QFormLayout(initials);
    addBox(initials, initialsForm, "txtSuffix", QStringLiteral("Suffix:"));
    addBox(initials, initialsForm, "txtPrefix", QStringLiteral("Prefix:"));
    auto *character = new QGroupBox(QStringLiteral("Character representation"), this);
    character->setObjectName(QStringLiteral("fraCharacter"));
    auto *characterForm = new QFormLayout(character);
    addBox(character, characterForm, "txtFontName", QStringLiteral("FontName:"));
    addBox(character, characterForm, "txtAsciiPosition", QStringLiteral("AsciiPosition:"));
    QLineEdit *preview = addBox(character, characterForm, "txtAppearance", QStringLiteral("Preview"));
    // The preview is output alone, written by txtFontName_Change, and it is not mapped to a
    // column.
    preview->setReadOnly(true);
    auto *getFont = new QPushButton(QStringLiteral("..."), character);
    getFont->setObjectName(QStringLiteral("cmdGetFont"));
    characterForm->addRow(getFont);
    auto *frames = new QHBoxLayout;
    frames->addWidget(initials);
    frames->addWidget(character);
    form->addRow(frames);
    outer->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(close);
    outer->addLayout(buttons);

    // Runs after all boxes exist, because findChild cannot find later ones. The grid is left out
    // since its viewport already has the filter. The capitals for the currency name depend on this
    // loop too: txtName gets its filter because it has a help text, so removing that row would
    // also end the conversion.
    for (const HelpText &h : helpTexts())
        if (QWidget *w = findChild<QWidget *>(QLatin1String(h.control)); w && w != dtgCurrency)
            w->installEventFilter(this);

    connect(close, &QPushButton::clicked, this, &frmCurrencies::cmdClose_Click);
    connect(getFont, &QPushButton::clicked, this, &frmCurrencies::cmdGetFont_Click);
    // Connected before the first load, so that the font of the first row already draws its
    // preview.
    connect(box(QStringLiteral("txtFontName")), &QLineEdit::textChanged, this, &frmCurrencies::txtFontName_Change);
    Form_Load();
}

// Mapper and model have no parent and are deleted here. This has to happen in the body, because
// connection_, whose database the model uses, is destroyed after it. The mapper goes first as it
// refers to the model.
frmCurrencies::~frmCurrencies()
{
    delete mapper_;
    delete adoCurrency;
}

// Searches the whole window, group boxes included. An unknown name gives null, and the callers use
// the result unchecked, so they must pass a name that the constructor has set.
QLineEdit *frmCurrencies::box(const QString &name) const { return findChild<QLineEdit *>(name); }

// The flags follow the order of the toolbar's buttons, so a new button needs a flag at the same
// position here and in each call.
void frmCurrencies::SetCurrencyToolbarButtons(bool add, bool edit, bool update, bool cancel, bool deleteCurrency,
                                              bool search, bool refresh)
{
    const bool on[] = {add, edit, update, cancel, deleteCurrency, search, refresh};
    const QList<QAction *> buttons = tblCurrency->actions();
    for (int i = 0; i < buttons.size() && i < 7; ++i)
        buttons[i]->setEnabled(on[i]);
}

// The first call opens the session and ties model, mapper and grid together; later calls skip that
// and just reload. It is therefore also the way back to a known state after an action.
void frmCurrencies::Form_Load()
{
    if (!connection_) {
        connection_ = std::make_unique<GenConnectionClass>();
        adoCurrency = new QSqlTableModel(nullptr, connection_->database());
        // Inserts, edits and deletions stay in the model until submitAll. With a strategy that
        // writes at once, Cancel would have nothing left to take back.
        adoCurrency->setEditStrategy(QSqlTableModel::OnManualSubmit);
        // The table has to be set before fieldIndex is asked below, as the model learns its
        // columns here.
        adoCurrency->setTable(QStringLiteral("currencies"));
        mapper_ = new QDataWidgetMapper;
        // Typed text reaches the model when submit() is called. Moving to another row before that
        // refills the boxes and loses it.
        mapper_->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
        // Must come before the mappings, because setting a model clears the existing ones.
        mapper_->setModel(adoCurrency);
        // The table names the currency column CurrencyName.
        // The code comes before the font, so the preview that a font change draws shows the row's own code.
        const char *const bound[][2] = {{"txtName", "CurrencyName"},           {"txtDescription", "Description"},
                                        {"txtSuffix", "Suffix"},               {"txtPrefix", "Prefix"},
                                        {"txtAsciiPosition", "AsciiPosition"}, {"txtFontName", "FontName"}};
        // Columns are found by name, so their order in the table does not matter. The mapper fills
        // the boxes in the order in which they are mapped.
        for (const auto &b : bound)
            mapper_->addMapping(box(QLatin1String(b[0])), adoCurrency->fieldIndex(QLatin1String(b[1])));
        dtgCurrency->setModel(adoCurrency);
        // Connected after setModel, which gives the grid a new selection model; a connection to
        // the earlier one would miss the user's clicks. When no row is current the index has row
        // -1, which the mapper ignores.
        connect(dtgCurrency->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { mapper_->setCurrentIndex(current.row()); });
    }
    // Pending inserts, edits and deletions are dropped before the table is read, so the grid and
    // the boxes show what is stored.
    adoCurrency->revertAll();
    adoCurrency->select();
    // Puts the first row in the boxes without selecting it in the grid. An action started now
    // works on that row although no row is highlighted.
    mapper_->toFirst();
    // The resting state: Cancel and Deletecurrency are off, the other five are on.
    SetCurrencyToolbarButtons(true, true, true, false, false, true, true);
}

// Turns a refused write into a VbError, because submitAll reports failure just by its return
// value. The server's own text is preferred; when it is blank the general text of the error is
// used, so the message box is not empty. The caller must reload afterwards, since the refused
// changes are still pending in the model.
void frmCurrencies::submitChanges()
{
    if (!adoCurrency->submitAll()) {
        const QSqlError e = adoCurrency->lastError();
        throw VbError(-2147467259, e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText());
    }
}

void frmCurrencies::tblCurrency_ButtonClick(const QString &key)
{
    // Taken from the box before any action, so it tells whether the row now shown has a name,
    // typed or stored.
    const bool named = !box(QStringLiteral("txtName"))->text().isEmpty();
    try {
        if (key == QLatin1String("Add")) {
            // The row count is the index just past the end: with 5 rows, 0 to 4, the new row
            // becomes 5. The mapper must move there, or the typed text would go into the row shown
            // before.
            const int row = adoCurrency->rowCount();
            adoCurrency->insertRow(row);
            mapper_->setCurrentIndex(row);
            SetCurrencyToolbarButtons(true, false, true, true, true, false, true);
            box(QStringLiteral("txtName"))->setFocus();
        } else if (key == QLatin1String("Edit")) {
            // Leaves just Update and Cancel on, so an edit has to be finished or dropped before
            // anything else in the toolbar. The boxes themselves are not locked in the other
            // states.
            SetCurrencyToolbarButtons(false, false, true, true, false, false, false);
            box(QStringLiteral("txtName"))->setFocus();
        } else if (key == QLatin1String("Update")) {
            if (named) {
                // The order matters: submit() copies the boxes into the model, and submitChanges
                // writes the model to the table. Without the first step the typed text would not
                // be stored. A failure in the second throws, so the success message is skipped.
                mapper_->submit();
                submitChanges();
                Platform::MsgBox(QStringLiteral("Changes successfully made"));
            } else {
                Platform::MsgBox(QStringLiteral("This action is not allowed because you cannot update a blank record. "
                                                "Please enter all details before you click update button."));
            }
            // Runs after a refused blank record too, and so removes the empty row that Add had
            // inserted.
            Form_Load();
        } else if (key == QLatin1String("Cancel")) {
            // Nothing is undone at this point; the reload that follows takes the changes back.
            Platform::MsgBox(QStringLiteral("Action canceled"));
            Form_Load();
        } else if (key == QLatin1String("Deletecurrency")) {
            if (!named) {
                Platform::MsgBox(QStringLiteral("This action is not allowed because you cannot delete a blank record. "
                                                "Please select a record then click update button."));
            } else if (Platform::MsgBox(QStringLiteral("Are you sure You want to Delete this Currency"),
                                        Platform::vbYesNo + Platform::vbQuestion,
                                        QStringLiteral("Deletion confirmation"))
                       == Platform::vbYes) {
                // submitAll writes whatever is pending, so unsaved edits or a new row are dropped
                // first and the deletion goes alone.
                adoCurrency->revertAll();
                // Marks the row in the model; it leaves the table in submitChanges. The row comes
                // from the mapper, so it is the one shown in the boxes.
                adoCurrency->removeRow(mapper_->currentIndex());
                submitChanges();
            } else {
                Platform::MsgBox(QStringLiteral("Deletion cancelled"), Platform::vbInformation,
                                 QStringLiteral("Deletion cancelled"));
            }
            Form_Load();
        } else if (key == QLatin1String("Refresh")) {
            Form_Load();
        }
    } catch (const VbError &e) {
        // A refused write is shown, never announced as made.
        Platform::MsgBox(e.description, Platform::vbInformation);
        // Drops the refused change from the model. If it stayed, the next submitAll would try it
        // again together with the new one.
        Form_Load();
    }
}

// A cancelled chooser gives no font and leaves the name as it was. Of the chosen font the family
// alone is kept, not its size or style. Setting the text raises txtFontName_Change, which redraws
// the preview.
void frmCurrencies::cmdGetFont_Click()
{
    QLineEdit *name = box(QStringLiteral("txtFontName"));
    if (const auto font = Platform::dialogs().chooseFont(QFont(name->text()), QString()))
        name->setText(font->family());
}

// Runs when the user types a font name and also when the mapper fills the box for another row. The
// character is set first and the font after it; a code out of range leaves the old character but
// the font is still applied.
void frmCurrencies::txtFontName_Change()
{
    const double code = VbText::Val(box(QStringLiteral("txtAsciiPosition"))->text());
    QLineEdit *preview = box(QStringLiteral("txtAppearance"));
    // The range is checked before the cast because the code must fit one byte. The byte is then
    // read as Windows-1252: 65 shows "A" and 128 shows the euro sign. A fraction is cut off, so
    // 65.9 also shows "A".
    if (code >= 0 && code <= 255)
        preview->setText(Platform::decodeCp1252(QByteArray(1, char(int(code)))));
    else
        Platform::MsgBox(QStringLiteral("The ASCII position is between 0 and 255. Please use a valid value or goto "
                                        "ASCII reference or consult your administrator."),
                         Platform::vbInformation, QStringLiteral("Invalid ASCII value"));
    const QString fontName = box(QStringLiteral("txtFontName"))->text();
    // With an empty name the preview keeps the font it had.
    if (!fontName.isEmpty())
        preview->setFont(QFont(fontName));
}

// Changes "Euro" to "EURO" in the box; the model gets it at the next Update. eventFilter calls
// this when the box loses the focus.
void frmCurrencies::txtName_LostFocus()
{
    QLineEdit *name = box(QStringLiteral("txtName"));
    name->setText(name->text().toUpper());
}

bool frmCurrencies::eventFilter(QObject *watched, QEvent *event)
{
    // The help table names the grid, while its events come from the viewport, so the two are
    // treated as one control.
    QObject *control = watched == dtgCurrency->viewport() ? dtgCurrency : watched;
    if (control == box(QStringLiteral("txtName")) && event->type() == QEvent::FocusOut)
        txtName_LostFocus();
    // Event type and object name must both match, so one control can show different texts for
    // different events.
    for (const HelpText &h : helpTexts())
        if (event->type() == h.event && control->objectName() == QLatin1String(h.control))
            helpAssistantModule::ShowHelpAssistant(QLatin1String(h.title), h.text, QLatin1String(h.style));
    // The event is passed on and not swallowed, so the controls still react to clicks and focus
    // changes as usual.
    return QWidget::eventFilter(watched, event);
}
