/*
 * Keeps the outcomes of events in a map ordered by day and mirrors it in a tab-separated text
 * file. load() replaces the map with the lines that pass its checks, note() adds or overwrites one
 * entry, and flush() rewrites the whole file from the map. A dirty flag links them: note() sets
 * it, as does a load() that finds no file or drops future entries, and flush() does nothing
 * without it. Trouble with the file comes back as returned text.
 */
#include "runrecord.h"

#include "store/filesaver.h"
#include "store/ioerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <optional>

namespace {

// flush() writes this line and load() compares it byte for byte, so a changed text makes load()
// refuse every record already on disk.
const QByteArray Header = "qmlaunch-runs 1";

struct KindName
{
    TRunRecord::Kind kind;
    const char *name;
};
// Read in both directions, by nameOf() when writing and kindNamed() when loading; a kind missing
// here would be saved as "ran".
constexpr KindName KindNames[] = {
    {TRunRecord::Kind::Ran, "ran"},
    {TRunRecord::Kind::Passed, "passed"},
    {TRunRecord::Kind::Skipped, "skipped"},
};

const char *nameOf(TRunRecord::Kind kind)
{
    for (const KindName &k : KindNames)
        if (k.kind == kind)
            return k.name;
    return "ran";
}

std::optional<TRunRecord::Kind> kindNamed(const QByteArray &name)
{
    for (const KindName &k : KindNames)
        if (name == k.name)
            return k.kind;
    return std::nullopt;
}

std::optional<QDateTime> momentOf(const QByteArray &field)
{
    bool ok = false;
    const qlonglong seconds = field.toLongLong(&ok);
    // Between 1970 and 2200: anything else is no moment this record wrote.
    if (!ok || seconds < 0 || seconds > 7258118400LL)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// An identity is the history's: hex digits, "#", a number.
bool isIdentity(const QByteArray &field)
{
    if (field.isEmpty() || field.size() > 64)
        return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    for (const char c : field)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '#'))
            return false;
    return true;
}

} // namespace

QString TRunRecord::pathBeside(const QString &historyPath, const QString &scheduleKey)
{
    // A key of a7 gives runs-a7.tsv in the history's directory, so schedules with different keys
    // can share one directory.
    const QString name = scheduleKey.isEmpty() ? QStringLiteral("runs.tsv")
                                               : QStringLiteral("runs-%1.tsv").arg(scheduleKey);
    return QFileInfo(historyPath).dir().filePath(name);
}

TRunRecord::TRunRecord(const QString &path)
    : m_path(path)
{
}

QString TRunRecord::load(const QDateTime &now)
{
    m_entries.clear();
    m_dirty = false;
    m_known = true;
    QFile file(m_path);
    if (!file.exists()) {
        // Written at the first flush, empty or not: from then on a start
        // knows that a record was kept.
        m_dirty = true;
        return {};
    }
    const QFileInfo info(m_path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        m_known = false;
        return QStringLiteral("The run record %1 cannot be read, so what ran before this start is not known: "
                              "no event missed while the launcher was stopped is caught up.")
            .arg(m_path);
    }
    // Checked before readAll(), so an oversized file is never pulled into memory.
    if (file.size() > MaxBytes) {
        m_known = false;
        return QStringLiteral("The run record %1 is larger than any the launcher writes and was not read: "
                              "no event missed while the launcher was stopped is caught up.")
            .arg(m_path);
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    // With now on 2026-12-21 this is 2026-12-13: entries of the 13th stay, those of the 12th are
    // dropped without a message.
    const QDate oldest = now.date().addDays(-DaysKept);
    int damaged = 0, future = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty())
            continue;
        if (i == 0) {
            if (line != Header) {
                m_known = false;
                return QStringLiteral("The run record %1 is not one this launcher wrote and was not read: "
                                      "no event missed while the launcher was stopped is caught up.")
                    .arg(m_path);
            }
            continue;
        }
        const QList<QByteArray> f = line.split('\t');
        // Without exactly six fields nothing is indexed and the values stay invalid, so the check
        // below counts the line as damaged.
        const QDate day = f.size() == 6 ? QDate::fromString(QString::fromLatin1(f[0]), Qt::ISODate) : QDate();
        const auto kind = f.size() == 6 ? kindNamed(f[2]) : std::nullopt;
        const auto due = f.size() == 6 ? momentOf(f[3]) : std::nullopt;
        const auto at = f.size() == 6 ? momentOf(f[4]) : std::nullopt;
        bool reasonOk = false;
        const int reason = f.size() == 6 ? f[5].toInt(&reasonOk) : 0;
        // The day must be tested first: a valid day implies six fields, which is what makes f[1]
        // safe to index.
        if (!day.isValid() || !isIdentity(f[1]) || !kind || !due || !at || !reasonOk) {
            ++damaged;
            continue;
        }
        if (day < oldest)
            continue;
        // The clock was set back since it was written: no entry from the
        // future may stop an event now.
        if (*at > now || day > now.date()) {
            ++future;
            continue;
        }
        // A later line for the same day and identity replaces an earlier one.
        m_entries[{day, QString::fromLatin1(f[1])}] = {*kind, *due, *at, reason};
    }
    QString said;
    if (damaged > 0)
        said = QStringLiteral("The run record %1 has %2 damaged line(s); they were left out.").arg(m_path).arg(damaged);
    if (future > 0) {
        if (!said.isEmpty())
            said += QLatin1Char(' ');
        said += QStringLiteral("The run record %1 has %2 entr%3 from after the present moment (the clock was set "
                               "back); %4 left out.")
                    .arg(m_path)
                    .arg(future)
                    .arg(future == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                    .arg(future == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
        m_dirty = true; // written again without them
    }
    return said;
}

// The pointer leads into the map: it holds until the entry is erased, which note() may do when it
// drops old days, or until load() clears the map.
const TRunRecord::Entry *TRunRecord::find(const QString &identity, const QDate &day) const
{
    const auto it = m_entries.find({day, identity});
    return it == m_entries.end() ? nullptr : &it->second;
}

void TRunRecord::note(const QString &identity, const QDate &day, const Entry &entry)
{
    if (identity.isEmpty() || !day.isValid())
        return;
    m_entries[{day, identity}] = entry;
    m_dirty = true;
    // Measured from the noted day, not the clock, so noting an older day drops nothing that a
    // newer one would have kept.
    dropOldEntries(day);
}

void TRunRecord::dropOldEntries(const QDate &newest)
{
    const QDate oldest = newest.addDays(-DaysKept);
    // The day is the first part of the key, so the oldest entries stand at the front and the loop
    // can stop at the first one recent enough.
    while (!m_entries.empty() && m_entries.begin()->first.first < oldest)
        m_entries.erase(m_entries.begin());
}

QString TRunRecord::flush()
{
    if (!m_dirty)
        return {};
    QByteArray text = Header + '\n';
    for (const auto &[key, e] : m_entries) {
        text += key.first.toString(Qt::ISODate).toLatin1() + '\t' + key.second.toLatin1() + '\t' + nameOf(e.kind)
              + '\t' + QByteArray::number(e.due.toSecsSinceEpoch()) + '\t'
              + QByteArray::number(e.at.toSecsSinceEpoch()) + '\t' + QByteArray::number(e.reason) + '\n';
    }
    try {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        FileSaver saver(m_path, QStringLiteral("run record"));
        saver.refuseInPlace(QStringLiteral("the run record is replaced whole or not at all"));
        saver.open();
        saver.write(text.constData(), text.size(), QStringLiteral("writing the run record"));
        saver.commit();
    } catch (const EInOutError &e) {
        return QString::fromLocal8Bit(e.what());
    }
    // Reached only after commit() succeeded; on an EInOutError the flag stays set and the next
    // flush() tries again.
    m_dirty = false;
    return {};
}
