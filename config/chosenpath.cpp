/*
 * Checks the characters of a chosen path first and its length second, so a path that fails both is
 * reported for its characters alone.
 */
#include "chosenpath.h"

#include "cp1252validator.h"

#include <QLineEdit>
#include <QMessageBox>

bool takeChosenPath(QWidget *parent, QLineEdit *edit, const QString &path)
{
    QString problem;
    if (const QString refused = TCp1252Validator::firstRefused(path); !refused.isEmpty())
        problem = QStringLiteral("The path \"%1\" cannot be taken. %2")
                      .arg(path, TCp1252Validator::refusalText(refused));
    else if (path.size() > edit->maxLength())
        problem = QStringLiteral("The path \"%1\" is %2 characters long; QmLaunch can store at most %3.")
                      .arg(path)
                      .arg(path.size())
                      .arg(edit->maxLength());
    if (!problem.isEmpty()) {
        QMessageBox::critical(parent, QStringLiteral("Error"), problem);
        return false;
    }
    // QLineEdit cuts text longer than its maxLength, so this must come after the length check
    // above.
    edit->setText(path);
    return true;
}
