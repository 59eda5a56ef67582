#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The operator's own text of the schedule, comments and layout included,
// kept in the state folder beside the digest of the data file it produced.
// As long as the data file holds those very bytes, the schedule's text is
// that text, so a schedule kept under version control comes back unchanged;
// any other save of the data file makes it stale, and the text is then
// written afresh from the records. Neither the data file nor the settings
// file changes its format for it.
class KeptSchedule
{
public:
    explicit KeptSchedule(const QString &dataPath);

    // The kept text, when the data file is still the one it produced.
    std::optional<QByteArray> text() const;
    // Keeps text as the one the data file now holds; EInOutError when it
    // cannot be written.
    void keep(const QByteArray &text) const;
    QString path() const { return m_path; }

private:
    std::optional<QByteArray> dataDigest() const;

    QString m_dataPath;
    QString m_path;
};
