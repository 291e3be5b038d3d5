#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

// Long work's window: done of the total a few times a second, Cancel or
// Escape stops; the window behind it keeps painting meanwhile.
class ProgressBox {
public:
    ProgressBox(QWidget *parent, const QString &name, const QString &title, const QString &label)
        : dialog_(label, QObject::tr("Cancel"), 0, 0, parent)
    {
        dialog_.setObjectName(name);
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(500);
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
        QObject::connect(&dialog_, &QProgressDialog::canceled, [this] { stopped_ = true; });
        QObject::connect(&dialog_, &QDialog::rejected, [this] { stopped_ = true; });
    }
    // False once the user stopped the work.
    bool tell(int done, int total, const QString &label)
    {
        if (!shown_.isValid() || shown_.elapsed() >= 200) {
            shown_.restart();
            dialog_.setMaximum(qMax(total, 1));
            dialog_.setValue(qMin(done, total));
            dialog_.setLabelText(label);
            QCoreApplication::processEvents();
        }
        stopped_ = stopped_ || dialog_.wasCanceled();
        return !stopped_;
    }
    // A label made only when it shows; now shows it whatever the time.
    template <typename Label>
    bool tell(int done, int total, Label label, bool now = false)
    {
        if (now)
            shown_.invalidate();
        if (!shown_.isValid() || shown_.elapsed() >= 200)
            return tell(done, total, QString(label()));
        stopped_ = stopped_ || dialog_.wasCanceled();
        return !stopped_;
    }
    bool stopped() const { return stopped_; }
    void close()
    {
        // Closing the dialog would count as its Cancel.
        QObject::disconnect(&dialog_, nullptr, nullptr, nullptr);
        dialog_.hide();
    }

private:
    QProgressDialog dialog_;
    QElapsedTimer shown_;
    bool stopped_ = false;
};
