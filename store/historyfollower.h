#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// The lines added to the history since the last look, as `tail -F` follows a
// file: when the name leads to another file (the history was rotated) the
// rest of the old one is read and the new one from its start; when the file
// shrank, it is read again from its start. A line longer than
// THistoryLine::MaxBytes is cut there and marked.
class THistoryFollower
{
public:
    // From the file's end as it is now.
    explicit THistoryFollower(const QString &path);

    // The complete lines written since, oldest first; a line still being
    // written waits for its break. A file that cannot be read gives nothing
    // until it can.
    QStringList newLines();

private:
    void open(bool atEnd);
    void readOn(QStringList &lines);

    QString m_path;
    QFile m_file;
    quint64 m_device = 0, m_inode = 0;
    QByteArray m_partial; // a line begun, not yet ended
    bool m_cutting = false; // the rest of a cut line is passed over
};
