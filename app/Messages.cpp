/*
 * Implements the standard error report and the real modal boxes behind Messages: each kind of box
 * is a QMessageBox with its own icon, parented to the active window and run with exec, so every
 * call blocks until the operator closes it.
 */
#include "app/Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace orv::app {

QString standardReportText(const QString& message)
{
    // The test compares code points: "Falhou" ends in 'u', above '.', and gains a full stop; text
    // ending in '.', '!' or a space is left unchanged, and empty text stays empty.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void reportError(Messages& messages, const QString& message)
{
    messages.error(standardReportText(message), kApplicationTitle);
}

namespace {

void showBox(QMessageBox::Icon icon, const QString& text, const QString& caption)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace

void MessageBoxes::error(const QString& text, const QString& caption)
{
    showBox(QMessageBox::Critical, text, caption);
}

void MessageBoxes::warning(const QString& text, const QString& caption)
{
    showBox(QMessageBox::Warning, text, caption);
}

void MessageBoxes::info(const QString& text, const QString& caption)
{
    showBox(QMessageBox::Information, text, caption);
}

void MessageBoxes::plain(const QString& text, const QString& caption)
{
    showBox(QMessageBox::NoIcon, text, caption);
}

bool MessageBoxes::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmação"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    // OK is the default button, so Enter confirms.
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace orv::app
