#include "chosenpath.h"

#include "platform/cp1252.h"

#include <QLineEdit>
#include <QMessageBox>

bool takeChosenPath(QWidget *parent, QLineEdit *edit, const QString &path)
{
    QString problem;
    if (!platform::canEncodeCp1252(path))
        problem = QStringLiteral("The path \"%1\" contains characters that QmLaunch cannot store. "
                                 "Choose a file whose path uses Western European characters only.")
                      .arg(path);
    else if (path.size() > edit->maxLength())
        problem = QStringLiteral("The path \"%1\" is %2 characters long; QmLaunch can store at most %3.")
                      .arg(path)
                      .arg(path.size())
                      .arg(edit->maxLength());
    if (!problem.isEmpty()) {
        QMessageBox::critical(parent, QStringLiteral("Error"), problem);
        return false;
    }
    edit->setText(path);
    return true;
}
