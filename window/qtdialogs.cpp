/*
 * Shows the window's modal boxes through Qt, each titled kTitle, without an icon, parented to the
 * widget given at construction and blocking until answered.
 */
#include "qtdialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace brevora {

namespace {

const QString kTitle = QStringLiteral("Brevora");

}  // namespace

QtDialogs::QtDialogs(QWidget* parent)
    : m_parent(parent)
{
}

void QtDialogs::message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtDialogs::question(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::prompt(const QString& text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_parent, kTitle, text, QLineEdit::Normal, QString(), &ok);
    // Cancelling gives an empty string, as does accepting an empty answer, so callers cannot tell
    // the two apart.
    return ok ? answer : QString();
}

}  // namespace brevora
