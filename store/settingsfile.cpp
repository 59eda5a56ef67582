/*
 * Moves settings between an ini file and the program's global variables, by way of a Profile built
 * anew for each call. Loading sets all the defaults first and then overwrites those whose keys are
 * found and usable. Writing reads the existing file, changes just its own keys and saves the whole
 * again, so other entries survive. It does not change the global variables.
 */
#include "settingsfile.h"

#include "platform/cp1252.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "store/filesaver.h"
#include "store/globals.h"
#include "store/ioerror.h"
#include "store/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>
#include <string>

const QString SettingsFile::FileName = QStringLiteral("QmLaunch.ini");
const char *const SettingsFile::OptionsSection = "Options";
const char *const SettingsFile::HoldConfigKey = "HoldConfig";
const char *const SettingsFile::ResumeByClockKey = "ResumeByClock";
const char *const SettingsFile::CloseGraceKey = "CloseGrace";
const char *const SettingsFile::QuillmoorSection = "Quillmoor";
const char *const SettingsFile::QuarnPathKey = "QuarnPath";
const char *const SettingsFile::HeldSection = "Held";

namespace {

// Loads the file into ini; false when it does not exist.
bool loadInto(Profile &ini, const QString &path)
{
    // A missing file is an ordinary case; one that cannot be opened or read throws.
    if (!regularFileExists(path, QStringLiteral("open the settings file")))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(path, QStringLiteral("open the settings file"), file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure. Without this check a partly read file could
    // be saved back with the rest gone.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(path, QStringLiteral("read the settings file"), file.errorString());
    ini.parse(bytes);
    return true;
}

// The profile functions' integer reading: leading blanks, an optional sign,
// then digits; no digits at all means the key is as good as missing.
std::optional<long> profileInt(const std::optional<QByteArray> &text)
{
    // Text after the digits is ignored: " -12abc" gives -12, while "yes" or a lone "+" gives no
    // number, so the caller keeps its default.
    if (!text)
        return std::nullopt;
    std::string s = text->toStdString();
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::nullopt;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    // A number too long for the value stays at the largest: still not 0.
    constexpr long Largest = std::numeric_limits<long>::max();
    long value = 0;
    size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        const int digit = s[i] - '0';
        // The test comes before the multiplication, which could overflow. With a 64-bit long,
        // 922337203685477580 followed by an 8 would pass the limit by one and becomes Largest,
        // where it stays for all further digits.
        value = value > (Largest - digit) / 10 ? Largest : value * 10 + digit;
    }
    if (digits == 0)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

QString SettingsFile::defaultPath()
{
    // No separator is put in between, so settingsDir() has to end with one.
    return platform::settingsDir() + FileName;
}

// QuarnPath takes the value ExePath has at this moment, so ExePath must be set before anything is
// loaded.
void SettingsFile::setDefaults()
{
    HoldConfig = 0;
    ResumeByClock = 0;
    CloseGrace = int32_t(platform::DefaultCloseGrace.count());
    QuarnPath = ExePath;
}

void SettingsFile::load(const QString &path)
{
    // Done before the file is opened, so the defaults hold even when reading it throws.
    setDefaults();
    Profile ini;
    if (!loadInto(ini, path))
        return;
    apply(ini);
}

void SettingsFile::loadFromText(const QByteArray &text)
{
    setDefaults();
    Profile ini;
    ini.parse(text);
    apply(ini);
}

// Changes only what the file gives, so setDefaults() has to run first.
void SettingsFile::apply(const Profile &ini)
{
    // Any number but 0 switches it on, 2 and -1 included; a value without digits leaves the
    // default.
    if (const auto hold = profileInt(ini.value(OptionsSection, HoldConfigKey)))
        HoldConfig = *hold != 0 ? 1 : 0;
    if (const auto resume = profileInt(ini.value(OptionsSection, ResumeByClockKey)))
        ResumeByClock = *resume != 0 ? 1 : 0;
    if (const auto grace = profileInt(ini.value(OptionsSection, CloseGraceKey))) {
        // 0 and 3600 are both taken. Otherwise CloseGrace still holds its default, and that is
        // what the warning names.
        if (*grace >= 0 && *grace <= MaxCloseGrace)
            CloseGrace = int32_t(*grace);
        else
            qWarning("QmLaunch: [%s] %s=%ld is not a number of seconds from 0 to %d; closes wait %d s.",
                     OptionsSection, CloseGraceKey, *grace, int(MaxCloseGrace), int(CloseGrace));
    }
    // Cut as bytes before decoding; at one byte per character this is the same limit
    // canStorePath() sets.
    if (const auto quarn = ini.value(QuillmoorSection, QuarnPathKey))
        QuarnPath = platform::fromCp1252(quarn->left(TextCapacity));
}

bool SettingsFile::canStorePath(const QString &quarnPath)
{
    // The length can be compared in characters, since each takes one byte in Windows-1252.
    return quarnPath.size() <= TextCapacity && platform::canEncodeCp1252(quarnPath)
        && !quarnPath.contains(QLatin1Char('\n')) && !quarnPath.contains(QLatin1Char('\r'));
}

void SettingsFile::write(const QString &path, bool holdConfig, bool resumeByClock, const QString &quarnPath)
{
    // A line break would end the value and start a line of its own.
    if (!canStorePath(quarnPath))
        throw EInOutError(path, QStringLiteral("write the settings file"),
                          QStringLiteral("the Quarn path \"%1\" cannot be stored in it").arg(quarnPath));
    Profile ini;
    // The result does not matter: without a file the profile starts empty and a new file is made.
    // A file that cannot be read throws here, before anything is saved.
    loadInto(ini, path);
    ini.setValue(OptionsSection, HoldConfigKey, holdConfig ? "1" : "0");
    ini.setValue(OptionsSection, ResumeByClockKey, resumeByClock ? "1" : "0");
    // Nothing is lost in this conversion, because canStorePath() has already refused a path with
    // characters outside the set.
    ini.setValue(QuillmoorSection, QuarnPathKey, platform::toCp1252Lossy(quarnPath));
    save(path, ini);
}

QStringList SettingsFile::heldEvents(const QString &path, const QString &scheduleKey)
{
    Profile ini;
    if (!loadInto(ini, path))
        return {};
    const auto value = ini.value(HeldSection, scheduleKey.toLatin1());
    if (!value)
        return {};
    // Blanks part the identities and empty parts are dropped, so an empty value gives an empty
    // list.
    return QString::fromLatin1(*value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void SettingsFile::writeHeldEvents(const QString &path, const QString &scheduleKey, const QStringList &identities)
{
    Profile ini;
    loadInto(ini, path);
    // An identity must hold no blank, or heldEvents() would read it back as two, and no character
    // outside Latin-1.
    ini.setValue(HeldSection, scheduleKey.toLatin1(), identities.join(QLatin1Char(' ')).toLatin1());
    save(path, ini);
}

void SettingsFile::save(const QString &path, const Profile &ini)
{
    const QByteArray out = ini.serialise();

    // On the first save the directory may not exist yet, and it has to be there before the file is
    // opened in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileSaver file(path, QStringLiteral("settings file"));
    file.open();
    file.write(out.constData(), out.size(), QStringLiteral("write the settings file"));
    // Comes last, once the whole text has been written.
    file.commit();
}
