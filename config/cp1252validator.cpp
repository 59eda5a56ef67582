/*
 * Checks text in a line edit against what CP1252 can encode and tells the operator why an entry
 * was refused. Each validate() call records the first character it could not accept together with
 * the whole text. When the line edit then emits inputRejected, the handler set up by attach()
 * reads that record to choose between an error box and a tooltip about the length. The error box
 * is queued, so what it needs is copied first.
 */
#include "cp1252validator.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QToolTip>

#include "platform/cp1252.h"

TCp1252Validator::TCp1252Validator(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State TCp1252Validator::validate(QString &input, int &) const
{
    m_refused = firstRefused(input);
    m_refusedInput = m_refused.isEmpty() ? QString() : input;
    return m_refused.isEmpty() ? Acceptable : Invalid;
}

QString TCp1252Validator::firstRefused(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate with another unit after it is tested as a pair, so a character beyond
        // U+FFFF is reported whole; at the very end of the text it is tested alone.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (!platform::canEncodeCp1252(character))
            return character;
        // The loop adds the other one: a pair at 3 moves on to 5.
        i += length - 1;
    }
    return {};
}

QString TCp1252Validator::refusalText(const QString &character)
{
    // The code point comes from UCS-4, so a pair gives one number: 1F600 stays as it is, 142 is
    // padded to 0142.
    return QStringLiteral("QmLaunch cannot store the character \"%1\" (U+%2): the schedule and the settings "
                          "hold Western European characters only.")
        .arg(character, QString::number(character.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
}

void TCp1252Validator::attach(QLineEdit *edit)
{
    // The edit box is the parent because setValidator() takes no ownership; the validator goes
    // when the box goes.
    auto *validator = new TCp1252Validator(edit);
    edit->setValidator(validator);
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [edit, validator] {
        if (!validator->m_refused.isEmpty()) {
            validator->tellRefusal(edit);
            return;
        }
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           QStringLiteral("QmLaunch can store at most %1 characters here.").arg(edit->maxLength()),
                           edit);
    });
}

void TCp1252Validator::tellRefusal(QLineEdit *edit)
{
    // One box however many keys are refused before it shows, opened after the
    // key's own handling is done.
    if (m_telling)
        return;
    m_telling = true;
    const QString text = refusalText(m_refused) + QStringLiteral(" The text stays as it was.");
    // Copied now, since a further key may run validate() and overwrite the members before the
    // queued call runs.
    const QString refusedInput = m_refusedInput;
    QMetaObject::invokeMethod(
        this,
        [this, edit, text, refusedInput] {
            // Refused typing has put the old text back by now; a text the
            // program set is kept as it is, and no doing of the operator's.
            if (edit->text() != refusedInput)
                QMessageBox::critical(edit->window(), QStringLiteral("Error"), text);
            // critical() returns only when the box is closed, so refusals made while it is open
            // add no second box.
            m_telling = false;
        },
        Qt::QueuedConnection);
}
